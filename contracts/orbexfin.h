/*
 * orbexfin.h - the contract between a host and the plug-in liborbexfin.so.
 *
 * The plug-in exports five functions with C linkage. A host loads the library
 * (dlopen), calls DBSync once its own database session is open (again whenever
 * that session changes), calls the other entry points as the user asks for
 * them, and calls LibExit before unloading the library (dlclose).
 *
 * The entry points return nothing. A failure inside one of them is raised as a
 * C++ exception of the platform (orbex::Exception and its descendants, db::Error)
 * and travels back to the caller; orbex::EAbort is the silent abort: the
 * plug-in has already shown its own message.
 *
 * The two custody entry points receive the address of a host variable that
 * refers to one of the host's screen objects, and read members of that object
 * at fixed byte offsets. The structures below give those places; the rest of a
 * host's screen object is the host's own business. Dataset members are
 * pointers to the database engine's query objects (db::Query); the output path
 * is a NUL-terminated UTF-8 text.
 */
#ifndef ORBEXFIN_H
#define ORBEXFIN_H

#include <stddef.h>

#ifdef __cplusplus
namespace db {
class Query;
}
typedef db::Query orbex_query;
#define ORBEXFIN_STATIC_ASSERT static_assert
extern "C" {
#else
typedef struct orbex_query orbex_query;
#define ORBEXFIN_STATIC_ASSERT _Static_assert
#endif

/* Byte offsets of the members the plug-in reads. */
#define ORBEXFIN_REMESSA_Q_MAINTABLE 1072
#define ORBEXFIN_REMESSA_Q_REMESSACHEQUESCUSTODIA 1084
#define ORBEXFIN_REMESSA_OUTPUT_PATH 1092
#define ORBEXFIN_RETORNO_MAINTABLE 25688
#define ORBEXFIN_RETORNO_Q_RETORNOCUSTODIA 25736

#pragma pack(push, 1)

/* The host's remittance screen (TF_RemessaCustodiaCheque).
 *   Q_MainTable               the list of custody batches; its current record is
 *                             the batch being sent (column DATA_ENVIO)
 *   Q_RemessaChequesCustodia  the checks of that batch, open
 *   remessaPath               full path of the file to write */
typedef struct orbex_remessa_screen {
    unsigned char host_reserved0[ORBEXFIN_REMESSA_Q_MAINTABLE];
    orbex_query* Q_MainTable;
    unsigned char
        host_reserved1[ORBEXFIN_REMESSA_Q_REMESSACHEQUESCUSTODIA - ORBEXFIN_REMESSA_Q_MAINTABLE - sizeof(orbex_query*)];
    orbex_query* Q_RemessaChequesCustodia;
    const char* remessaPath;
} orbex_remessa_screen;

/* The host's return screen (TF_RetornoCustodiaChequeDetalhe).
 *   MainTable          the return-file record being edited
 *                      (NOME_ARQUIVO, CODIGO_AGENCIA, NUMERO_CONTA, ID_CUSTODIA_CHEQUE_RETORNO)
 *   Q_RetornoCustodia  the return items, a query with cached updates */
typedef struct orbex_retorno_screen {
    unsigned char host_reserved0[ORBEXFIN_RETORNO_MAINTABLE];
    orbex_query* MainTable;
    unsigned char
        host_reserved1[ORBEXFIN_RETORNO_Q_RETORNOCUSTODIA - ORBEXFIN_RETORNO_MAINTABLE - sizeof(orbex_query*)];
    orbex_query* Q_RetornoCustodia;
} orbex_retorno_screen;

#pragma pack(pop)

ORBEXFIN_STATIC_ASSERT(sizeof(void*) == 8, "the screen layouts assume 64-bit pointers");
ORBEXFIN_STATIC_ASSERT(offsetof(orbex_remessa_screen, Q_MainTable) == 1072, "Q_MainTable at 1072");
ORBEXFIN_STATIC_ASSERT(offsetof(orbex_remessa_screen, Q_RemessaChequesCustodia) == 1084,
                       "Q_RemessaChequesCustodia at 1084");
ORBEXFIN_STATIC_ASSERT(offsetof(orbex_remessa_screen, remessaPath) == 1092, "output path at 1092");
ORBEXFIN_STATIC_ASSERT(offsetof(orbex_retorno_screen, MainTable) == 25688, "MainTable at 25688");
ORBEXFIN_STATIC_ASSERT(offsetof(orbex_retorno_screen, Q_RetornoCustodia) == 25736, "Q_RetornoCustodia at 25736");

/* Binds the plug-in's database connection to the host's open session.
 * handle: the host's db::Session*. The other two arguments are not used. */
void DBSync(void* unused1, void* handle, void* unused2);

/* Releases the plug-in's shared objects. The last call before dlclose. */
void LibExit(void);

/* Opens the document species screen; modal != 0 waits until it is closed
 * (after checking the server's clock against the local one). */
void ex_especie_titulo(void* unused, unsigned char modal);

/* Writes the custody remittance file for the batch of the host's remittance
 * screen. hostVar: address of a variable holding an orbex_remessa_screen*. */
void ex_remessa_custodia_cheque_bradesco(void* hostVar);

/* Imports the custody return file of the host's return screen.
 * hostVar: address of a variable holding an orbex_retorno_screen*. */
void ex_retorno_custodia_cheque_bradesco(void* hostVar);

/* Function pointer types for dlsym. */
typedef void (*orbexfin_DBSync_fn)(void*, void*, void*);
typedef void (*orbexfin_LibExit_fn)(void);
typedef void (*orbexfin_ex_especie_titulo_fn)(void*, unsigned char);
typedef void (*orbexfin_ex_custodia_fn)(void*);

#ifdef __cplusplus
}
#endif

#endif /* ORBEXFIN_H */
