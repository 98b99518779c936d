// The remittance file of Bradesco's check-custody service (bank 237) for one
// custody batch: a header, one detail line per check and a trailer, each line
// 250 characters ended by CR LF, in the custody files' code page.
//
// The host's remittance screen supplies the batch list (its current row's
// DATA_ENVIO), the open query of the batch's checks and the output path.
// Recording that the batch was sent is the host's business.
//
// What may use it: the export ex_remessa_custodia_cheque_bradesco, tests and
// the benchmark. It needs the library (its message box) and platform/db; the
// fields come from contracts/CustodyLayout.h.
#pragma once

#include <string>

namespace db {
class Dataset;
}

// Writes the remittance of the host remittance screen that the host variable at
// `hostVariable` refers to. A file name (without folder) that is empty, blank or
// longer than 21 characters is refused with a message and the silent abort,
// before any file is touched. The file appears at the output path only once it
// is complete; a failure half-way (input/output, dataset) propagates and leaves
// any earlier file of that name as it was.
void GeraArquivoRemessa(void* hostVariable);

// The same on the two datasets and the output path directly.
void GeraArquivoRemessa(db::Dataset* mainTable, db::Dataset* cheques, const std::string& outputPath);

// `text` trimmed of blanks and control characters at both ends (those inside it
// written as blanks), then for kind 'A'
// blank-padded on the right and for kind 'N' zero-padded on the left up to `width`
// characters (another kind adds no padding); with `cut`, only the first `width`
// characters are kept.
std::string FormataCampo(const std::string& text, char kind, int width, bool cut);

// True when `name` is not blank and has at most 21 characters (untrimmed).
bool NomeArquivoValido(const std::string& name);

// `n` blanks (none for n <= 0).
std::string Espacos(int n);
