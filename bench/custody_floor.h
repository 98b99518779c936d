// What the custody benchmarks' floors share on both backends (bench_custody on
// the embedded database, bench_pg_custody on the server): the host's
// statements, the remittance's lines formatted by hand from the rows of the
// item query, and the return file of a batch.
#pragma once

#include "contracts/CustodyLayout.h"
#include "host/custody_queries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace bench::custody {

inline std::string Join(const std::vector<std::string>& lines)
{
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
    return s;
}

// The host's statements.
inline const std::vector<std::string>& kItensRemessa = host::kChequesSql;

inline const std::vector<std::string>& kInsereRetornoItem = host::kInsereRetornoItemSql;

inline const char* const kItemPorChave =
    "SELECT /*PRG #8804*/       ID_CUSTODIA_CHEQUE_ITEM  FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I "
    "WHERE I.ID_CUSTODIA_CHEQUE_ITEM = :ID";
inline const char* const kJaImportado =
    "SELECT /*PRG #8804*/       COUNT(1) QUANTIDADE  FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM "
    "WHERE ID_CUSTODIA_CHEQUE_ITEM = :ID";
inline const char* const kSequencia = "SELECT ORBEX_FIN.SQ_CUSTODIA_RETORNO_ITEM.NEXTVAL SEQUENCIAL FROM DUAL";
inline const char* const kItensEnviados =
    "SELECT I.ID_CUSTODIA_CHEQUE_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I, ORBEX_FIN.CUSTODIA_CHEQUE CH "
    "WHERE CH.ID_CUSTODIA_CHEQUE = I.ID_CUSTODIA_CHEQUE AND CH.SEQUENCIAL_CONTA_CORRENTE = :CONTA "
    "AND CH.SITUACAO = 'E'";

// The floor's formatting of the remittance: fixed-width pieces into a line buffer.

struct Line {
    char buf[256];
    size_t n = 0;
    void lit(const char* s)
    {
        size_t k = std::strlen(s);
        std::memcpy(buf + n, s, k);
        n += k;
    }
    void fill(char c, size_t k)
    {
        std::memset(buf + n, c, k);
        n += k;
    }
    // Trims blanks and control characters from both ends; a text of `w` or
    // more is cut to `w` and written (true), a shorter one left to the caller.
    bool cut(const char*& s, size_t& len, size_t w)
    {
        while (len && static_cast<unsigned char>(*s) <= ' ') {
            ++s;
            --len;
        }
        while (len && static_cast<unsigned char>(s[len - 1]) <= ' ') --len;
        if (len < w) return false;
        std::memcpy(buf + n, s, w);
        n += w;
        return true;
    }
    void num(const char* s, size_t len, size_t w) // kind N, cut
    {
        if (cut(s, len, w)) return;
        fill('0', w - len);
        std::memcpy(buf + n, s, len);
        n += len;
    }
    void alpha(const char* s, size_t len, size_t w) // kind A, cut
    {
        if (cut(s, len, w)) return;
        std::memcpy(buf + n, s, len);
        n += len;
        fill(' ', w - len);
    }
    void num(const char* s, size_t w) { num(s, s ? std::strlen(s) : 0, w); }
    void date(const char* iso) // "YYYY-MM-DD ..." -> YYYYMMDD
    {
        if (!iso || std::strlen(iso) < 10) {
            lit("18991230");
            return;
        }
        std::memcpy(buf + n, iso, 4);
        std::memcpy(buf + n + 4, iso + 5, 2);
        std::memcpy(buf + n + 6, iso + 8, 2);
        n += 8;
    }
    void time(const char* iso) // "... HH:MM:SS" -> HHMMSS
    {
        if (!iso || std::strlen(iso) < 19) {
            lit("000000");
            return;
        }
        std::memcpy(buf + n, iso + 11, 2);
        std::memcpy(buf + n + 2, iso + 14, 2);
        std::memcpy(buf + n + 4, iso + 17, 2);
        n += 6;
    }
};

// Piece of a text by 1-based position (what exists of it).
inline std::pair<const char*, size_t> Piece(const char* s, size_t pos, size_t count)
{
    const size_t len = s ? std::strlen(s) : 0;
    if (pos - 1 >= len) return {"", 0};
    return {s + pos - 1, std::min(count, len - (pos - 1))};
}

// Writes the remittance file from the rows of the item query (kItensRemessa).
// `rows` steps through them: next() moves to the next row (false at the end),
// text(i) is a column as text (null for NULL), isNull(i).
template <class Rows> void WriteRemessa(Rows& rows, const std::string& dataEnvio, FILE* f)
{
    Line l;
    bool row = rows.next();
    std::string qtde, total, linhas;
    { // header, from the first row
        l.n = 0;
        l.lit("0");
        l.date(dataEnvio.c_str());
        l.lit("CUSTODIA00000");
        l.num(row ? rows.text(0) : nullptr, 6);
        l.time(dataEnvio.c_str());
        l.lit("237");
        l.num(row ? rows.text(4) : nullptr, 5);
        l.num(row ? rows.text(1) : nullptr, 13);
        const char* dig = row ? rows.text(2) : nullptr;
        l.alpha(dig ? dig : "", dig ? std::strlen(dig) : 0, 1);
        l.lit(" ");
        l.num(row ? rows.text(3) : nullptr, 5);
        l.fill(' ', 118);
        l.lit("0000000001");
        l.fill(' ', 60);
        l.lit("\r\n");
        std::fwrite(l.buf, 1, l.n, f);
    }
    for (; row; row = rows.next()) {
        const char* cb = rows.text(5);
        auto a = [&](size_t pos, size_t cnt, size_t w) {
            auto p = Piece(cb, pos, cnt);
            l.alpha(p.first, p.second, w);
        };
        l.n = 0;
        l.lit("1");
        a(9, 3, 3);
        a(1, 3, 3);
        a(4, 4, 4);
        a(19, 1, 1);
        {
            auto p = Piece(cb, 20, 10);
            l.num(p.first, p.second, 12);
        }
        a(8, 1, 1);
        a(12, 6, 6);
        a(30, 1, 1);
        l.num(rows.text(6), 17);
        a(18, 1, 1);
        l.date(rows.text(7));
        l.date(rows.text(8));
        const bool semEmitente = rows.isNull(9);
        if (semEmitente) {
            l.lit("0000000000000000");
        } else {
            const char* cgc = rows.text(10);
            const char* tipo = rows.text(11);
            if (tipo && std::strcmp(tipo, "J") == 0) {
                auto p1 = Piece(cgc, 1, 8), p2 = Piece(cgc, 9, 4), p3 = Piece(cgc, 13, 2);
                l.num(p1.first, p1.second, 9);
                l.num(p2.first, p2.second, 5);
                l.num(p3.first, p3.second, 2);
            } else {
                auto p1 = Piece(cgc, 1, 9), p3 = Piece(cgc, 10, 2);
                l.num(p1.first, p1.second, 9);
                l.lit("00000");
                l.num(p3.first, p3.second, 2);
            }
        }
        l.lit("000");
        l.fill('0', 20);
        const char* idLote = rows.text(12);
        l.num(idLote, 7);
        l.lit("000");
        l.lit(semEmitente ? "0006" : "0004");
        l.num(idLote, 12);
        l.num(rows.text(13), 13);
        l.fill(' ', 36);
        l.num(rows.text(14), 10);
        l.fill(' ', 60);
        l.lit("\r\n");
        std::fwrite(l.buf, 1, l.n, f);
        linhas = rows.text(15);
        qtde = rows.text(16);
        total = rows.text(17);
    }
    l.n = 0;
    l.lit("9");
    l.date(dataEnvio.c_str());
    l.lit("CUSTODIA");
    l.num(qtde.c_str(), 9);
    l.num(total.c_str(), 17);
    l.fill(' ', 137);
    l.num(linhas.c_str(), 10);
    l.fill(' ', 60);
    l.lit("\r\n");
    std::fwrite(l.buf, 1, l.n, f);
}

// The bank's return file for a batch of `count` checks (items 100001...).
inline void WriteRetorno(const std::string& path, int count)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    namespace L = ::custody::layout;
    std::string h = L::BlankLine();
    L::Place(h, L::retorno::header::kTipo);
    L::Place(h, L::retorno::header::kAgencia, "12");
    L::Place(h, L::retorno::header::kConta, "98765");
    L::Place(h, L::retorno::header::kCompe);
    std::fprintf(f, "%s\r\n", h.c_str());
    for (int i = 1; i <= count; ++i) {
        std::string l = L::BlankLine();
        L::Place(l, L::retorno::detalhe::kCodigo, std::string(53, '1'));
        L::Place(l, L::retorno::detalhe::kItem, std::to_string(100000 + i));
        std::fprintf(f, "%s\r\n", l.c_str());
    }
    std::string t = L::BlankLine();
    L::Place(t, L::retorno::trailer::kNoves);
    std::fprintf(f, "%s\r\n", t.c_str());
    std::fclose(f);
}

} // namespace bench::custody
