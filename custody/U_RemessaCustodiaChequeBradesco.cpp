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
#include "contracts/CustodyLayout.h"
#include "custody/HostScreen.h"
#include "custody/LineFile.h"

#include "routines/U_Mensagem.h"
#include "platform/base/datetime.h"
#include "platform/base/exceptions.h"
#include "platform/base/job_watch.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>

namespace {

constexpr size_t kLineWidth = custody::layout::kLineWidth;
constexpr size_t kMaxFileName = 21;

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b])) ++b;
    while (e > b && IsBlankOrControl(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool IsControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < ' ' || u == 0x7F;
}

// Appends FormataCampo(text, kind, width, cut) to `out`. A control character
// inside the value (a line break typed into a column) is written as a blank:
// the line keeps its width and the file its lines.
void AppendField(std::string& out, std::string_view text, char kind, int width, bool cut = true)
{
    text = TrimView(text);
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t len = custody::Utf8Length(text);
    if (cut && len > w) text = custody::Utf8Left(text, w);
    const size_t shown = cut && len > w ? w : len;
    const size_t pad = shown < w && (kind == 'A' || kind == 'N') ? w - shown : 0;
    if (kind == 'N') out.append(pad, '0');
    const size_t start = out.size();
    out.append(text);
    if (std::any_of(text.begin(), text.end(), IsControl))
        std::replace_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), IsControl, ' ');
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

// Appends `v` in `digits` digits with leading zeros when it fits them
// (0 <= v < 10^digits); returns false, appending nothing, when it does not.
bool AppendDigits(std::string& out, int v, int digits)
{
    static const int kLimit[] = {1, 10, 100, 1000, 10000};
    if (v < 0 || v >= kLimit[digits]) return false;
    char buf[4];
    for (int i = digits - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
    out.append(buf, static_cast<size_t>(digits));
    return true;
}

// Appends three numbers as printf's "%0Nd%02d%02d" would (N = firstDigits),
// kept to `width`: digit by digit when each fits its digits (every real date
// and time), else through snprintf.
void AppendParts(std::string& out, int a, int firstDigits, int b, int c, size_t width)
{
    const size_t start = out.size();
    if (AppendDigits(out, a, firstDigits) && AppendDigits(out, b, 2) && AppendDigits(out, c, 2)) return;
    out.resize(start);
    char buf[48];
    std::snprintf(buf, sizeof buf, firstDigits == 4 ? "%04d%02d%02d" : "%02d%02d%02d", a, b, c);
    AppendFixed(out, buf, width);
}

void AppendDate(std::string& out, double value) // "YYYYMMDD"
{
    const orbex::DateParts p = orbex::DecodeDateTime(value);
    AppendParts(out, p.year, 4, p.month, p.day, 8);
}

void AppendTime(std::string& out, double value) // "HHMMSS"
{
    const orbex::DateParts p = orbex::DecodeDateTime(value);
    AppendParts(out, p.hour, 2, p.minute, p.second, 6);
}

// The file name part of a path: what follows the last folder separator. Only
// "/" separates folders here; a backslash or a colon is part of the name the
// file is created under, so it counts in the name's length.
std::string FileNamePart(const std::string& path)
{
    const size_t sep = path.find_last_of('/');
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

namespace L = custody::layout;

// Appends a field of the layout at its place: a value of kind A or N formatted
// to the field's width, a fixed text or blanks.
void Put(std::string& l, const L::Field& f, std::string_view text)
{
    assert(custody::Utf8Length(l) == f.pos - 1);
    AppendField(l, text, static_cast<char>(f.kind), static_cast<int>(f.width));
}

void PutFixed(std::string& l, const L::Field& f, std::string_view text)
{
    assert(custody::Utf8Length(l) == f.pos - 1);
    AppendFixed(l, text, f.width);
}

void PutFixed(std::string& l, const L::Field& f) { PutFixed(l, f, f.fixed); }

void PutDate(std::string& l, [[maybe_unused]] const L::Field& f, double value)
{
    assert(custody::Utf8Length(l) == f.pos - 1 && f.width == 8);
    AppendDate(l, value);
}

void PutTime(std::string& l, [[maybe_unused]] const L::Field& f, double value)
{
    assert(custody::Utf8Length(l) == f.pos - 1 && f.width == 6);
    AppendTime(l, value);
}

void WriteHeader(RemessaWriter& w, db::Dataset& mainTable, db::Dataset& cheques, ChequeColumns& c)
{
    namespace H = L::remessa::header;
    const double dataEnvio = mainTable.fieldByName("DATA_ENVIO").asDateTime();
    c.codigoEmpresaCustodia = &cheques.fieldByName("CODIGO_EMPRESA_CUSTODIA");
    c.codigoAgencia = &cheques.fieldByName("CODIGO_AGENCIA");
    c.numeroConta = &cheques.fieldByName("NUMERO_CONTA");
    c.digito = &cheques.fieldByName("DIGITO");
    c.codigoFilialCustodia = &cheques.fieldByName("CODIGO_FILIAL_CUSTODIA");

    std::string& l = w.line();
    PutFixed(l, H::kTipo);
    PutDate(l, H::kData, dataEnvio);
    PutFixed(l, H::kServico);
    PutFixed(l, H::kZeros);
    Put(l, H::kEmpresa, c.codigoEmpresaCustodia->asString());
    PutTime(l, H::kHora, dataEnvio);
    PutFixed(l, H::kBanco);
    Put(l, H::kAgencia, c.codigoAgencia->asString());
    Put(l, H::kConta, c.numeroConta->asString());
    Put(l, H::kDigito, c.digito->asString());
    PutFixed(l, H::kBranco1);
    Put(l, H::kFilial, c.codigoFilialCustodia->asString());
    PutFixed(l, H::kBranco2);
    PutFixed(l, H::kLinha);
    PutFixed(l, H::kBranco3);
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
    namespace D = L::remessa::detalhe;
    namespace C = L::cmc7;
    const std::string codigoBarra = c.codigoBarra->asString();
    const std::string_view cb(codigoBarra);
    const auto piece = [&](const L::Field& f) { return custody::Utf8Mid(cb, f.pos, f.width); };

    std::string& l = w.line();
    PutFixed(l, D::kTipo);
    Put(l, D::kCompensacao, piece(C::kCompensacao));
    Put(l, D::kBanco, piece(C::kBanco));
    Put(l, D::kAgencia, piece(C::kAgencia));
    Put(l, D::kC1, piece(C::kC1));
    Put(l, D::kConta, piece(C::kConta));
    Put(l, D::kC2, piece(C::kC2));
    Put(l, D::kNumero, piece(C::kNumero));
    Put(l, D::kC3, piece(C::kC3));
    Put(l, D::kValor, c.valorCheque->asString());
    Put(l, D::kTipoCheque, piece(C::kTipo));
    PutDate(l, D::kData, c.data->asDateTime());
    PutDate(l, D::kVencimento, c.vencimento->asDateTime());

    // The issuer's tax number in three parts: a company's root, branch and
    // digits; a person's number and digits; zeros for an unregistered issuer.
    const bool semEmitente = c.codigoClienteEmitente->isNull();
    if (semEmitente) {
        Put(l, D::kCgc1, "");
        Put(l, D::kCgc2, "");
        Put(l, D::kCgc3, "");
    } else {
        const std::string cgc = c.cgc->asString();
        const std::string_view v(cgc);
        if (c.tipoPessoa->asString() == "J") {
            Put(l, D::kCgc1, custody::Utf8Mid(v, 1, 8));
            Put(l, D::kCgc2, custody::Utf8Mid(v, 9, 4));
            Put(l, D::kCgc3, custody::Utf8Mid(v, 13, 2));
        } else {
            Put(l, D::kCgc1, custody::Utf8Mid(v, 1, 9));
            Put(l, D::kCgc2, "");
            Put(l, D::kCgc3, custody::Utf8Mid(v, 10, 2));
        }
    }
    PutFixed(l, D::kZeros1);
    PutFixed(l, D::kZeros2);
    const std::string idCustodiaCheque = c.idCustodiaCheque->asString();
    Put(l, D::kLote, idCustodiaCheque);
    PutFixed(l, D::kZeros3);
    PutFixed(l, D::kEmitente, semEmitente ? D::kEmitenteAvulso : D::kEmitenteCadastrado);
    Put(l, D::kLote2, idCustodiaCheque);
    Put(l, D::kItem, c.idCustodiaChequeItem->asString());
    PutFixed(l, D::kBranco1);
    Put(l, D::kLinha, c.sequencialLinha->asString());
    PutFixed(l, D::kBranco2);
    w.endLine();
}

void WriteTrailer(RemessaWriter& w, db::Dataset& mainTable, db::Dataset& cheques, ChequeColumns& c)
{
    namespace T = L::remessa::trailer;
    const double dataEnvio = mainTable.fieldByName("DATA_ENVIO").asDateTime();
    c.qtdeRegistros = &cheques.fieldByName("QTDE_REGISTROS");
    c.valorTotal = &cheques.fieldByName("VALOR_TOTAL");
    c.totalLinhas = &cheques.fieldByName("TOTAL_LINHAS");

    std::string& l = w.line();
    PutFixed(l, T::kTipo);
    PutDate(l, T::kData, dataEnvio);
    PutFixed(l, T::kServico);
    Put(l, T::kQuantidade, c.qtdeRegistros->asString());
    Put(l, T::kValor, c.valorTotal->asString());
    PutFixed(l, T::kBranco1);
    Put(l, T::kLinhas, c.totalLinhas->asString());
    PutFixed(l, T::kBranco2);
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
        MostraMensagem("O nome do arquivo não pode exceder 21 caracteres", TipoMensagem::Erro);
        orbex::Abort();
    }

    // The file is written beside the output path and put in place only when
    // complete; on any failure below the partial file is removed.
    RemessaWriter writer(outputPath);

    db::Dataset& itens = custody::RequireDataset(cheques, "Q_RemessaChequesCustodia");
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
    WriteHeader(writer, custody::RequireDataset(mainTable, "Q_MainTable"), itens, columns);
    // A watcher installed by the host hears of the lines written every few
    // thousand lines; its progress() may throw to cancel (the file is removed).
    orbex::JobWatch* watch = orbex::CurrentJobWatch();
    const long long passo = watch ? std::max(1LL, watch->step()) : 0;
    long long linha = 1, proximoAviso = passo;
    while (!itens.eof()) {
        ResolveDetailColumns(itens, columns);
        WriteDetail(writer, columns);
        itens.next();
        if (watch && ++linha >= proximoAviso) {
            watch->progress(linha);
            proximoAviso = linha + passo;
        }
    }
    WriteTrailer(writer, custody::RequireDataset(mainTable, "Q_MainTable"), itens, columns);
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
