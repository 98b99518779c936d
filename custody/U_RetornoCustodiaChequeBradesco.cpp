// Bradesco check-custody return importer, as the export runs it (see
// U_RetornoCustodiaChequeBradesco.h): the core (RetornoCustodia.h) imports,
// this unit shows its verdict as the system words it.
//
// Verdicts: a layout refusal is a warning, then MainTable back to edit state
// and the silent abort; a check line refused goes through CancelaImportacao
// (the message, the cache discarded, MainTable to edit state), then the silent
// abort. Any other failure propagates from the core as it is.
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "custody/HostScreen.h"
#include "custody/RetornoCustodia.h"

#include "routines/U_Mensagem.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

namespace {

void PutInEditState(db::Dataset& mainTable)
{
    if (mainTable.state() == db::DataSetState::Browse) mainTable.edit();
}

} // namespace

void CancelaImportacao(const std::string& detail, db::Dataset& retorno, db::Dataset& mainTable)
{
    MostraMensagem("Não foi possível importar os dados do arquivo selecionado! " + detail, TipoMensagem::Erro);
    if (retorno.active()) retorno.cancelUpdates();
    PutInEditState(mainTable);
}

void ImportaArquivoRetorno(db::Dataset* mainTablePtr, db::Dataset* retorno)
{
    db::Dataset& mainTable = custody::RequireDataset(mainTablePtr, "MainTable");
    const custody::VereditoRetorno v = custody::ImportaRetorno(mainTable, retorno);
    switch (v.resultado) {
    case custody::VereditoRetorno::Resultado::Importado:
        return;
    case custody::VereditoRetorno::Resultado::RecusaLayout:
        MostraMensagem(v.texto, TipoMensagem::Aviso);
        // A file found cut short after its check lines: what was appended goes.
        if (v.itens > 0 && retorno && retorno->active()) retorno->cancelUpdates();
        PutInEditState(mainTable);
        break;
    case custody::VereditoRetorno::Resultado::RecusaItem:
        if (!retorno) throw db::Error("Q_RetornoCustodia: no dataset");
        CancelaImportacao(v.texto, *retorno, mainTable);
        break;
    }
    orbex::Abort();
}
void ImportaArquivoRetorno(void* hostVariable)
{
    if (!hostVariable || !*static_cast<void**>(hostVariable))
        throw orbex::Exception("ImportaArquivoRetorno: no host return screen");
    ImportaArquivoRetorno(custody::MemberAt<db::Dataset*>(hostVariable, custody::kRetornoMainTable),
                          custody::MemberAt<db::Dataset*>(hostVariable, custody::kRetornoItens));
}
