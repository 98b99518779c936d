// Import of the Bradesco check-custody return file: checks that the file is a
// custody return of the return record's agency and account, finds the custody
// item each check line answers (by the item key the remittance wrote, or by the
// check's magnetic code), refuses items already imported, and appends one return
// item per check to the host's return-items dataset, applying them at the end.
// Nothing reaches the database unless the whole file passes; the transaction
// is the host's.
//
// What may use it: the export ex_retorno_custodia_cheque_bradesco, tests and
// the benchmark. The import itself is the widget-free core of
// custody/RetornoCustodia.h; this unit shows the core's verdict as the user
// sees it (message box, MainTable to edit state, silent abort).
#pragma once

#include "custody/RetornoCustodia.h"

#include <string>

namespace db {
class Dataset;
}

// Imports the file named by the return record of the host return screen that the
// host variable at `hostVariable` refers to. A refusal shows its message and ends
// with the silent abort (orbex::EAbort); an unreadable file, a closed dataset or a
// database error propagates as it is.
void ImportaArquivoRetorno(void* hostVariable);

// The same on the return record (`mainTable`: NOME_ARQUIVO, CODIGO_AGENCIA,
// NUMERO_CONTA, ID_CUSTODIA_CHEQUE_RETORNO) and the return items (`retorno`, with
// cached updates and an update object that inserts) directly.
void ImportaArquivoRetorno(db::Dataset* mainTable, db::Dataset* retorno);

// Reports a refused import: shows "Não foi possível importar os dados do arquivo
// selecionado! " followed by `detail` (error icon, OK), discards every cached change
// of `retorno` and puts `mainTable` into edit state. The caller then aborts.
void CancelaImportacao(const std::string& detail, db::Dataset& retorno, db::Dataset& mainTable);
