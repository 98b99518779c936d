// The core of the Bradesco check-custody return import, without windows: it
// reads the return file, checks its header against the return record, finds
// the custody item each check line answers, appends one return item per check
// to the return-items dataset and applies them when the whole file passes. It
// shows nothing: it returns its verdict (done, or refused with the kind of
// refusal, the text and the line), and the caller tells the user.
//
// What may use it: the export's routine ImportaArquivoRetorno, which shows the
// verdict (U_RetornoCustodiaChequeBradesco), and tests. It needs only the
// library's database routines and platform/db.
#pragma once

#include <string>

namespace db {
class Dataset;
}

// `text` from its first character that is not "0"; empty for an empty text or zeros only.
std::string RemoveZerosEsquerda(const std::string& text);

namespace custody {

struct VereditoRetorno {
    enum class Resultado {
        Importado,    // every check line passed and the items were applied
        RecusaLayout, // the header (or the file's shape) refused: a warning, nothing appended
        RecusaItem    // a check line refused: an error; rows appended so far are still cached
    };
    Resultado resultado = Resultado::Importado;
    std::string texto;   // the warning (RecusaLayout) or the detail of the refusal (RecusaItem)
    long long linha = 0; // the line refused (1 for the header)
    int itens = 0;       // return items appended (and, when imported, applied)

    bool importado() const { return resultado == Resultado::Importado; }
};

// Imports the file named by NOME_ARQUIVO of the return record `mainTable`
// (with CODIGO_AGENCIA, NUMERO_CONTA, ID_CUSTODIA_CHEQUE_RETORNO) into
// `retorno` (cached updates, an update object that inserts). An unreadable
// file, a closed dataset or a database error propagates as it is and leaves
// the cache as it was.
//
// A job watcher installed by the caller (platform/base/job_watch.h) hears of
// the lines read every few thousand lines (its progress() may throw to cancel:
// the exception travels and nothing is applied), of each line matched to its
// item, and of the verdict; a watcher asking for a preview gets every check
// and the items applied with keys below zero, without a value drawn from the
// items' sequence (the caller rolls the preview back).
VereditoRetorno ImportaRetorno(db::Dataset& mainTable, db::Dataset* retorno);

} // namespace custody
