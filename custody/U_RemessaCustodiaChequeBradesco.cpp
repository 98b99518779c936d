// Bradesco check-custody remittance writer (see U_RemessaCustodiaChequeBradesco.h).
//
// Layout, 250 characters a line (positions 1-based):
//   header  "0", send date, "CUSTODIA", "00000", company code, send time, "237",
//           agency, account, digit, branch code, blanks, line number 1, blanks
//   detail  "1", the pieces of the check's magnetic (CMC-7) code, amount, dates,
//           issuer's tax number, batch and item keys, line number, blanks
//   trailer "9", send date, "CUSTODIA", count, total, blanks, line count, blanks
// The header takes the item columns of the first check row, the trailer those of
// the last (the row that is current once the details are written).
//
// Lines are built in UTF-8 and converted to the file's code page on the way
// out; widths count characters. Over-long values are cut, missing ones become
// zeros or blanks: no value stops the routine.
#include "custody/U_RemessaCustodiaChequeBradesco.h"

#include "custody/CodePage.h"
#include "custody/HostScreen.h"
#include "custody/LineFile.h"

#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr int kLineWidth = 250;
constexpr size_t kMaxFileName = 21;

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b])) ++b;
    while (e > b && IsBlankOrControl(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Appends FormataCampo(text, kind, width, cut) to `out`.
void AppendField(std::string& out, std::string_view text, char kind, int width, bool cut = true)
{
    text = TrimView(text);
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t len = custody::Utf8Length(text);
    if (cut && len > w) text = custody::Utf8Left(text, w);
    const size_t shown = cut && len > w ? w : len;
    const size_t pad = shown < w && (kind == 'A' || kind == 'N') ? w - shown : 0;
    if (kind == 'N') out.append(pad, '0');
    out.append(text);
    if (kind == 'A') out.append(pad, ' ');
}

// Fixed texts and numbers the routine writes itself, kept to their width so
// that no value can move the fields after it.
void AppendFixed(std::string& out, std::string_view text, size_t width)
{
    if (text.size() >= width)
        out.append(text.substr(0, width));
    else
        out.append(text).append(width - text.size(), ' ');
}

void AppendDate(std::string& out, double value) // "YYYYMMDD"
{
    const orbex::DateParts p = orbex::DecodeDateTime(value);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
    AppendFixed(out, buf, 8);
}

void AppendTime(std::string& out, double value) // "HHMMSS"
{
    const orbex::DateParts p = orbex::DecodeDateTime(value);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", p.hour, p.minute, p.second);
    AppendFixed(out, buf, 6);
}

db::Dataset& Require(db::Dataset* ds, const char* member)
{
    if (!ds) throw db::Error(std::string(member) + ": no dataset");
    if (!ds->active())
        throw db::Error((ds->name.empty() ? std::string(member) : ds->name) +
                        ": Cannot perform this operation on a closed dataset");
    return *ds;
}

// The file name part of a path: what follows the last folder separator or drive colon.
std::string FileNamePart(const std::string& path)
{
    const size_t sep = path.find_last_of("/\\:");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Writes the file, line by line, converting each to the file's code page.
class RemessaWriter {
public:
    RemessaWriter(const std::string& path) : codePage_(custody::CodePage::fromSetting()), file_(path)
    {
        line_.reserve(kLineWidth * 2);
        bytes_.reserve(kLineWidth * 2);
    }

    std::string& line()
    {
        line_.clear();
        return line_;
    }

    void endLine()
    {
        bytes_.clear();
        codePage_.encodeAppend(line_, bytes_);
        file_.writeLine(bytes_);
    }

    void commit() { file_.commit(); }

private:
    const custody::CodePage& codePage_;
    custody::LineFileWriter file_;
    std::string line_;
    std::string bytes_;
};

// The columns of the check rows, looked up once each, when first needed.
struct ChequeColumns {
    db::Field* codigoEmpresaCustodia = nullptr;
    db::Field* codigoAgencia = nullptr;
    db::Field* numeroConta = nullptr;
    db::Field* digito = nullptr;
    db::Field* codigoFilialCustodia = nullptr;

    db::Field* codigoBarra = nullptr;
    db::Field* valorCheque = nullptr;
    db::Field* data = nullptr;
    db::Field* vencimento = nullptr;
    db::Field* codigoClienteEmitente = nullptr;
    db::Field* cgc = nullptr;
    db::Field* tipoPessoa = nullptr;
    db::Field* idCustodiaCheque = nullptr;
    db::Field* idCustodiaChequeItem = nullptr;
    db::Field* sequencialLinha = nullptr;

    db::Field* qtdeRegistros = nullptr;
    db::Field* valorTotal = nullptr;
    db::Field* totalLinhas = nullptr;
};

void WriteHeader(RemessaWriter& w, db::Dataset& mainTable, db::Dataset& cheques, ChequeColumns& c)
{
    const double dataEnvio = mainTable.fieldByName("DATA_ENVIO").asDateTime();
    c.codigoEmpresaCustodia = &cheques.fieldByName("CODIGO_EMPRESA_CUSTODIA");
    c.codigoAgencia = &cheques.fieldByName("CODIGO_AGENCIA");
    c.numeroConta = &cheques.fieldByName("NUMERO_CONTA");
    c.digito = &cheques.fieldByName("DIGITO");
    c.codigoFilialCustodia = &cheques.fieldByName("CODIGO_FILIAL_CUSTODIA");

    std::string& l = w.line();
    l += '0';
    AppendDate(l, dataEnvio);
    l += "CUSTODIA";
    l += "00000";
    AppendField(l, c.codigoEmpresaCustodia->asString(), 'N', 6);
    AppendTime(l, dataEnvio);
    l += "237";
    AppendField(l, c.codigoAgencia->asString(), 'N', 5);
    AppendField(l, c.numeroConta->asString(), 'N', 13);
    AppendField(l, c.digito->asString(), 'A', 1);
    l += ' ';
    AppendField(l, c.codigoFilialCustodia->asString(), 'N', 5);
    l.append(118, ' ');
    l += "0000000001";
    l.append(60, ' ');
    w.endLine();
}

void ResolveDetailColumns(db::Dataset& cheques, ChequeColumns& c)
{
    if (c.codigoBarra) return;
    c.codigoBarra = &cheques.fieldByName("CODIGO_BARRA");
    c.valorCheque = &cheques.fieldByName("VALOR_CHEQUE");
    c.data = &cheques.fieldByName("DATA");
    c.vencimento = &cheques.fieldByName("VENCIMENTO");
    c.codigoClienteEmitente = &cheques.fieldByName("CODIGO_CLIENTE_EMITENTE");
    c.cgc = &cheques.fieldByName("CGC");
    c.tipoPessoa = &cheques.fieldByName("TIPO_PESSOA");
    c.idCustodiaCheque = &cheques.fieldByName("ID_CUSTODIA_CHEQUE");
    c.idCustodiaChequeItem = &cheques.fieldByName("ID_CUSTODIA_CHEQUE_ITEM");
    c.sequencialLinha = &cheques.fieldByName("SEQUENCIAL_LINHA");
}

void WriteDetail(RemessaWriter& w, ChequeColumns& c)
{
    const std::string codigoBarra = c.codigoBarra->asString();
    const std::string_view cb(codigoBarra);
    const auto piece = [&](size_t pos, size_t count) { return custody::Utf8Mid(cb, pos, count); };

    std::string& l = w.line();
    l += '1';
    AppendField(l, piece(9, 3), 'A', 3);    // clearing-house code
    AppendField(l, piece(1, 3), 'A', 3);    // bank
    AppendField(l, piece(4, 4), 'A', 4);    // agency
    AppendField(l, piece(19, 1), 'A', 1);   // C1
    AppendField(l, piece(20, 10), 'N', 12); // account
    AppendField(l, piece(8, 1), 'A', 1);    // C2
    AppendField(l, piece(12, 6), 'A', 6);   // check number
    AppendField(l, piece(30, 1), 'A', 1);   // C3
    AppendField(l, c.valorCheque->asString(), 'N', 17);
    AppendField(l, piece(18, 1), 'A', 1); // check type
    AppendDate(l, c.data->asDateTime());
    AppendDate(l, c.vencimento->asDateTime());

    const bool semEmitente = c.codigoClienteEmitente->isNull();
    if (semEmitente) {
        l += "000000000"
             "00000"
             "00";
    } else {
        const std::string cgc = c.cgc->asString();
        const std::string_view v(cgc);
        if (c.tipoPessoa->asString() == "J") {
            AppendField(l, custody::Utf8Mid(v, 1, 8), 'N', 9);
            AppendField(l, custody::Utf8Mid(v, 9, 4), 'N', 5);
            AppendField(l, custody::Utf8Mid(v, 13, 2), 'N', 2);
        } else {
            AppendField(l, custody::Utf8Mid(v, 1, 9), 'N', 9);
            l += "00000";
            AppendField(l, custody::Utf8Mid(v, 10, 2), 'N', 2);
        }
    }
    l += "000";
    l.append(20, '0');
    const std::string idCustodiaCheque = c.idCustodiaCheque->asString();
    AppendField(l, idCustodiaCheque, 'N', 7);
    l += "000";
    l += semEmitente ? "0006" : "0004";
    AppendField(l, idCustodiaCheque, 'N', 12);
    AppendField(l, c.idCustodiaChequeItem->asString(), 'N', 13);
    l.append(36, ' ');
    AppendField(l, c.sequencialLinha->asString(), 'N', 10);
    l.append(60, ' ');
    w.endLine();
}

void WriteTrailer(RemessaWriter& w, db::Dataset& mainTable, db::Dataset& cheques, ChequeColumns& c)
{
    const double dataEnvio = mainTable.fieldByName("DATA_ENVIO").asDateTime();
    c.qtdeRegistros = &cheques.fieldByName("QTDE_REGISTROS");
    c.valorTotal = &cheques.fieldByName("VALOR_TOTAL");
    c.totalLinhas = &cheques.fieldByName("TOTAL_LINHAS");

    std::string& l = w.line();
    l += '9';
    AppendDate(l, dataEnvio);
    l += "CUSTODIA";
    AppendField(l, c.qtdeRegistros->asString(), 'N', 9);
    AppendField(l, c.valorTotal->asString(), 'N', 17);
    l.append(137, ' ');
    AppendField(l, c.totalLinhas->asString(), 'N', 10);
    l.append(60, ' ');
    w.endLine();
}

} // namespace

std::string FormataCampo(const std::string& text, char kind, int width, bool cut)
{
    std::string out;
    AppendField(out, text, kind, width, cut);
    return out;
}

bool NomeArquivoValido(const std::string& name)
{
    return !TrimView(name).empty() && custody::Utf8Length(name) <= kMaxFileName;
}

std::string Espacos(int n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

void GeraArquivoRemessa(db::Dataset* mainTable, db::Dataset* cheques, const std::string& outputPath)
{
    if (!NomeArquivoValido(FileNamePart(outputPath))) {
        ui::MessageDlg("O nome do arquivo não pode exceder 21 caracteres", ui::MsgKind::Error, ui::MsgButtons::OK);
        orbex::Abort();
    }

    // The file is written beside the output path and put in place only when
    // complete; on any failure below the partial file is removed.
    RemessaWriter writer(outputPath);

    db::Dataset& itens = Require(cheques, "Q_RemessaChequesCustodia");
    // The checks are read once, forward: the rows behind are released as the
    // file grows, so a batch of any size is written in flat memory. The
    // caller's dataset gets its own mode back.
    struct ForwardOnly {
        db::Dataset& ds;
        bool was;
        explicit ForwardOnly(db::Dataset& d) : ds(d), was(d.uniDirectional()) { ds.setUniDirectional(true); }
        ~ForwardOnly() { ds.setUniDirectional(was); }
    } forwardOnly(itens);
    itens.first();
    ChequeColumns columns;
    WriteHeader(writer, Require(mainTable, "Q_MainTable"), itens, columns);
    while (!itens.eof()) {
        ResolveDetailColumns(itens, columns);
        WriteDetail(writer, columns);
        itens.next();
    }
    WriteTrailer(writer, Require(mainTable, "Q_MainTable"), itens, columns);
    writer.commit();
}

void GeraArquivoRemessa(void* hostVariable)
{
    if (!hostVariable || !*static_cast<void**>(hostVariable))
        throw orbex::Exception("GeraArquivoRemessa: no host remittance screen");
    const char* path = custody::MemberAt<const char*>(hostVariable, custody::kRemessaOutputPath);
    GeraArquivoRemessa(custody::MemberAt<db::Dataset*>(hostVariable, custody::kRemessaMainTable),
                       custody::MemberAt<db::Dataset*>(hostVariable, custody::kRemessaCheques),
                       path ? std::string(path) : std::string());
}
