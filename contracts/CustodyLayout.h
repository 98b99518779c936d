// The layouts of Bradesco's check-custody files as data: each record type is
// a table of fields (name, 1-based position, width, kind), in the order the
// fields follow each other on the line.
//
// What may use it: the remittance writer and the return importer of custody/,
// the host's bank simulator (orbex-host bank-return), the custody tests and the
// custody benchmark. It is header-only and needs nothing but the standard
// library, so the host can build its bank from the same tables without linking
// the plug-in's code.
//
//   kind A  text, blank-padded on the right (cut to the width)
//   kind N  digits, zero-padded on the left (cut to the width)
//   kind F  a fixed text of the layout (`fixed`)
//   kind D  a date "YYYYMMDD", kind T a time "HHMMSS"
//   kind B  blanks
//
// The remittance records (header, detail, trailer) cover their 250 characters
// with no gap; the static_asserts below hold the tables to that. The return
// records list only the fields the importer reads and the simulator writes;
// the rest of their 250 characters is blank.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace custody::layout {

enum class Kind : char { A = 'A', N = 'N', Fixed = 'F', Date = 'D', Time = 'T', Blank = 'B' };

struct Field {
    std::string_view name;
    size_t pos;   // 1-based
    size_t width; // characters
    Kind kind;
    std::string_view fixed = {};

    constexpr size_t end() const { return pos + width; } // the position after the field
};

inline constexpr size_t kLineWidth = 250;

// ---------------------------------------------------------------------------
// The magnetic (CMC-7) code of a check as ORBEX_FIN.CHEQUE_PRE.CODIGO_BARRA
// keeps it: 30 characters.
namespace cmc7 {
inline constexpr Field kBanco{"BANCO", 1, 3, Kind::A};
inline constexpr Field kAgencia{"AGENCIA", 4, 4, Kind::A};
inline constexpr Field kC2{"C2", 8, 1, Kind::A};
inline constexpr Field kCompensacao{"COMPENSACAO", 9, 3, Kind::A};
inline constexpr Field kNumero{"NUMERO_CHEQUE", 12, 6, Kind::A};
inline constexpr Field kTipo{"TIPO_CHEQUE", 18, 1, Kind::A};
inline constexpr Field kC1{"C1", 19, 1, Kind::A};
inline constexpr Field kConta{"CONTA", 20, 10, Kind::A};
inline constexpr Field kC3{"C3", 30, 1, Kind::A};
inline constexpr Field kFields[] = {kBanco, kAgencia, kC2, kCompensacao, kNumero, kTipo, kC1, kConta, kC3};
inline constexpr size_t kWidth = 30;
} // namespace cmc7

// ---------------------------------------------------------------------------
// Remittance, header (record type "0").
namespace remessa::header {
inline constexpr Field kTipo{"TIPO_REGISTRO", 1, 1, Kind::Fixed, "0"};
inline constexpr Field kData{"DATA_ENVIO", 2, 8, Kind::Date};
inline constexpr Field kServico{"SERVICO", 10, 8, Kind::Fixed, "CUSTODIA"};
inline constexpr Field kZeros{"ZEROS", 18, 5, Kind::Fixed, "00000"};
inline constexpr Field kEmpresa{"CODIGO_EMPRESA_CUSTODIA", 23, 6, Kind::N};
inline constexpr Field kHora{"HORA_ENVIO", 29, 6, Kind::Time};
inline constexpr Field kBanco{"BANCO", 35, 3, Kind::Fixed, "237"};
inline constexpr Field kAgencia{"CODIGO_AGENCIA", 38, 5, Kind::N};
inline constexpr Field kConta{"NUMERO_CONTA", 43, 13, Kind::N};
inline constexpr Field kDigito{"DIGITO", 56, 1, Kind::A};
inline constexpr Field kBranco1{"BRANCO", 57, 1, Kind::Blank};
inline constexpr Field kFilial{"CODIGO_FILIAL_CUSTODIA", 58, 5, Kind::N};
inline constexpr Field kBranco2{"BRANCOS", 63, 118, Kind::Blank};
inline constexpr Field kLinha{"NUMERO_LINHA", 181, 10, Kind::Fixed, "0000000001"};
inline constexpr Field kBranco3{"BRANCOS", 191, 60, Kind::Blank};
inline constexpr Field kFields[] = {kTipo,  kData,   kServico, kZeros,  kEmpresa, kHora,  kBanco,  kAgencia,
                                    kConta, kDigito, kBranco1, kFilial, kBranco2, kLinha, kBranco3};
} // namespace remessa::header

// Remittance, detail (record type "1"), one per check.
namespace remessa::detalhe {
inline constexpr Field kTipo{"TIPO_REGISTRO", 1, 1, Kind::Fixed, "1"};
inline constexpr Field kCompensacao{"COMPENSACAO", 2, 3, Kind::A};
inline constexpr Field kBanco{"BANCO", 5, 3, Kind::A};
inline constexpr Field kAgencia{"AGENCIA", 8, 4, Kind::A};
inline constexpr Field kC1{"C1", 12, 1, Kind::A};
inline constexpr Field kConta{"CONTA", 13, 12, Kind::N};
inline constexpr Field kC2{"C2", 25, 1, Kind::A};
inline constexpr Field kNumero{"NUMERO_CHEQUE", 26, 6, Kind::A};
inline constexpr Field kC3{"C3", 32, 1, Kind::A};
inline constexpr Field kValor{"VALOR_CHEQUE", 33, 17, Kind::N};
inline constexpr Field kTipoCheque{"TIPO_CHEQUE", 50, 1, Kind::A};
inline constexpr Field kData{"DATA", 51, 8, Kind::Date};
inline constexpr Field kVencimento{"VENCIMENTO", 59, 8, Kind::Date};
inline constexpr Field kCgc1{"CGC_1", 67, 9, Kind::N};
inline constexpr Field kCgc2{"CGC_2", 76, 5, Kind::N};
inline constexpr Field kCgc3{"CGC_3", 81, 2, Kind::N};
inline constexpr Field kZeros1{"ZEROS", 83, 3, Kind::Fixed, "000"};
inline constexpr Field kZeros2{"ZEROS", 86, 20, Kind::Fixed, "00000000000000000000"};
inline constexpr Field kLote{"ID_CUSTODIA_CHEQUE", 106, 7, Kind::N};
inline constexpr Field kZeros3{"ZEROS", 113, 3, Kind::Fixed, "000"};
inline constexpr Field kEmitente{"TIPO_EMITENTE", 116, 4, Kind::Fixed}; // "0004" registered, "0006" not
inline constexpr Field kLote2{"ID_CUSTODIA_CHEQUE", 120, 12, Kind::N};
inline constexpr Field kItem{"ID_CUSTODIA_CHEQUE_ITEM", 132, 13, Kind::N};
inline constexpr Field kBranco1{"BRANCOS", 145, 36, Kind::Blank};
inline constexpr Field kLinha{"SEQUENCIAL_LINHA", 181, 10, Kind::N};
inline constexpr Field kBranco2{"BRANCOS", 191, 60, Kind::Blank};
inline constexpr Field kFields[] = {kTipo,   kCompensacao, kBanco,   kAgencia,    kC1,     kConta,      kC2,
                                    kNumero, kC3,          kValor,   kTipoCheque, kData,   kVencimento, kCgc1,
                                    kCgc2,   kCgc3,        kZeros1,  kZeros2,     kLote,   kZeros3,     kEmitente,
                                    kLote2,  kItem,        kBranco1, kLinha,      kBranco2};
inline constexpr std::string_view kEmitenteCadastrado = "0004";
inline constexpr std::string_view kEmitenteAvulso = "0006";
} // namespace remessa::detalhe

// Remittance, trailer (record type "9").
namespace remessa::trailer {
inline constexpr Field kTipo{"TIPO_REGISTRO", 1, 1, Kind::Fixed, "9"};
inline constexpr Field kData{"DATA_ENVIO", 2, 8, Kind::Date};
inline constexpr Field kServico{"SERVICO", 10, 8, Kind::Fixed, "CUSTODIA"};
inline constexpr Field kQuantidade{"QTDE_REGISTROS", 18, 9, Kind::N};
inline constexpr Field kValor{"VALOR_TOTAL", 27, 17, Kind::N};
inline constexpr Field kBranco1{"BRANCOS", 44, 137, Kind::Blank};
inline constexpr Field kLinhas{"TOTAL_LINHAS", 181, 10, Kind::N};
inline constexpr Field kBranco2{"BRANCOS", 191, 60, Kind::Blank};
inline constexpr Field kFields[] = {kTipo, kData, kServico, kQuantidade, kValor, kBranco1, kLinhas, kBranco2};
} // namespace remessa::trailer

// ---------------------------------------------------------------------------
// Return, header (line 1). The importer reads the agency, the account and
// "COMPE"; the rest is what the simulated bank writes.
namespace retorno::header {
inline constexpr Field kTipo{"TIPO_REGISTRO", 1, 1, Kind::Fixed, "0"};
inline constexpr Field kRetorno{"RETORNO", 2, 7, Kind::Fixed, "RETORNO"};
inline constexpr Field kData{"DATA_REMESSA", 10, 8, Kind::A};
inline constexpr Field kAgencia{"AGENCIA", 48, 4, Kind::N};
inline constexpr Field kConta{"CONTA", 56, 10, Kind::N};
inline constexpr Field kCompe{"COMPE", 78, 5, Kind::Fixed, "COMPE"};
inline constexpr Field kLinha{"NUMERO_LINHA", 181, 10, Kind::Fixed, "0000000001"};
} // namespace retorno::header

// Return, check line (line 2 on): the check's magnetic code as the bank lays
// it out at 1-53, the custody item key the remittance wrote at 132-144.
namespace retorno::detalhe {
inline constexpr Field kCompensacao{"COMPENSACAO", 1, 3, Kind::A};
inline constexpr Field kBanco{"BANCO", 4, 3, Kind::A};
inline constexpr Field kAgencia{"AGENCIA", 7, 4, Kind::A};
inline constexpr Field kC2{"C2", 11, 1, Kind::A};
inline constexpr Field kConta{"CONTA", 12, 12, Kind::N}; // the last ten digits (14-23) are the account
inline constexpr Field kC1{"C1", 24, 1, Kind::A};
inline constexpr Field kNumero{"NUMERO_CHEQUE", 25, 6, Kind::A};
inline constexpr Field kC3{"C3", 31, 1, Kind::A};
inline constexpr Field kValor{"VALOR", 32, 19, Kind::N};
inline constexpr Field kTipoCheque{"TIPO_CHEQUE", 51, 1, Kind::A};
inline constexpr Field kVencimento{"VENCIMENTO", 54, 8, Kind::A};
inline constexpr Field kItem{"ID_CUSTODIA_CHEQUE_ITEM", 132, 13, Kind::N};
inline constexpr Field kLinha{"NUMERO_LINHA", 181, 10, Kind::N};
// A line whose piece here is empty or all "9" is not a check: the trailer or a blank line.
inline constexpr Field kMarca{"MARCA", 1, 47, Kind::A};
// The magnetic code as the importer hands it to the look-up by code.
inline constexpr Field kCodigo{"CODIGO_BARRA_TXT", 1, 53, Kind::A};
} // namespace retorno::detalhe

// Return, trailer: 47 "9" characters at 1-47.
namespace retorno::trailer {
inline constexpr Field kNoves{"NOVES", 1, 47, Kind::Fixed, "99999999999999999999999999999999999999999999999"};
inline constexpr Field kLinhas{"TOTAL_LINHAS", 181, 10, Kind::N};
} // namespace retorno::trailer

// Where each piece of the magnetic code goes in the remittance detail and in
// the bank's return line (the simulator copies one to the other).
struct Cmc7Piece {
    Field codigo;  // in CODIGO_BARRA
    Field remessa; // in the remittance detail
    Field retorno; // in the return check line
};
inline constexpr Cmc7Piece kCmc7Pieces[] = {
    {cmc7::kCompensacao, remessa::detalhe::kCompensacao, retorno::detalhe::kCompensacao},
    {cmc7::kBanco, remessa::detalhe::kBanco, retorno::detalhe::kBanco},
    {cmc7::kAgencia, remessa::detalhe::kAgencia, retorno::detalhe::kAgencia},
    {cmc7::kC2, remessa::detalhe::kC2, retorno::detalhe::kC2},
    {cmc7::kConta, remessa::detalhe::kConta, retorno::detalhe::kConta},
    {cmc7::kC1, remessa::detalhe::kC1, retorno::detalhe::kC1},
    {cmc7::kNumero, remessa::detalhe::kNumero, retorno::detalhe::kNumero},
    {cmc7::kC3, remessa::detalhe::kC3, retorno::detalhe::kC3},
    {cmc7::kTipo, remessa::detalhe::kTipoCheque, retorno::detalhe::kTipoCheque},
};

// True when the fields follow each other from position 1 to the end of the line.
template <size_t N>
constexpr bool CoversLine(const Field (&fields)[N])
{
    size_t next = 1;
    for (const Field& f : fields) {
        if (f.pos != next) return false;
        if (!f.fixed.empty() && f.fixed.size() != f.width) return false;
        next = f.end();
    }
    return next == kLineWidth + 1;
}

static_assert(CoversLine(remessa::header::kFields));
static_assert(CoversLine(remessa::detalhe::kFields));
static_assert(CoversLine(remessa::trailer::kFields));

constexpr bool Cmc7Covers()
{
    size_t next = 1;
    for (const Field& f : cmc7::kFields) {
        if (f.pos != next) return false;
        next = f.end();
    }
    return next == cmc7::kWidth + 1;
}
static_assert(Cmc7Covers());

// ---------------------------------------------------------------------------
// Byte-wise helpers for the ASCII lines of the simulated bank and the tests
// (the system's writer formats with FormataCampo and counts characters).

// A line of blanks.
inline std::string BlankLine() { return std::string(kLineWidth, ' '); }

// What the line holds of the field (possibly less than its width, or nothing).
inline std::string_view Take(std::string_view line, const Field& f)
{
    return f.pos - 1 < line.size() ? line.substr(f.pos - 1, f.width) : std::string_view();
}

// Writes `text` over the field: kind N right-aligned (its last `width`
// characters, zeros in front), any other kind left-aligned (its first `width`
// characters, blanks after). The line grows to the field's end if needed.
inline void Place(std::string& line, const Field& f, std::string_view text)
{
    if (line.size() < f.end() - 1) line.resize(f.end() - 1, ' ');
    std::string value;
    if (f.kind == Kind::N) {
        if (text.size() > f.width) text = text.substr(text.size() - f.width);
        value.assign(f.width - text.size(), '0');
        value.append(text);
    } else {
        value.assign(text.substr(0, f.width));
        value.resize(f.width, ' ');
    }
    line.replace(f.pos - 1, f.width, value);
}

// Writes the field's fixed text (blanks for a blank field).
inline void Place(std::string& line, const Field& f) { Place(line, f, f.fixed); }

} // namespace custody::layout
