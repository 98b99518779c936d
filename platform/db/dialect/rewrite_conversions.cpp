// Oracle's implicit conversions in conditions, part of pass 5 of the Oracle
// rewrites (see rewrite_passes.h).
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect::rewriting {

// Implicit conversion as Oracle does it, in the WHERE of a query block and the
// ON conditions of its joins:
//   NUMBER column <op> 'text' or :param   ->  column <op> COMPARE_NUMBER(...)
//     (text that is not a number fails with ORA-01722 instead of matching nothing)
//   text column <op> number literal       ->  COMPARE_NUMBER(column) <op> number
//     ('010' = 10 holds; a row whose text is not a number fails)
//   CHAR column <op> 'text'                ->  RTRIM(column) <op> 'text' without trailing blanks
//   CHAR column <op> :param                ->  CHAR_VALUE(column) <op> :param (with its blanks)
// Columns are looked up in the tables of the block's FROM list; a column of a
// sub-query, or one the look-up does not know, stays as it is.
using TableList = std::vector<std::tuple<std::string, std::string, std::string>>; // alias, schema, table

bool IsNumberType(const std::string& t)
{
    return t.compare(0, 6, "NUMBER") == 0 || t.compare(0, 7, "INTEGER") == 0 || t.compare(0, 7, "DECIMAL") == 0 ||
           t.compare(0, 5, "FLOAT") == 0 || t.compare(0, 7, "NUMERIC") == 0;
}

bool IsFixedCharType(const std::string& t)
{
    return (t.compare(0, 4, "CHAR") == 0 && t.compare(0, 9, "CHARACTER") != 0) || t.compare(0, 5, "NCHAR") == 0;
}

bool IsTextType(const std::string& t)
{
    return t.compare(0, 7, "VARCHAR") == 0 || t.compare(0, 4, "CHAR") == 0 || t.compare(0, 8, "NVARCHAR") == 0 ||
           t.compare(0, 5, "NCHAR") == 0;
}

// A table of a FROM list, [schema.]table [[AS] alias], from `p`; the index
// just after it, npos when something else stands there.
size_t ReadTable(const Nodes& item, size_t p, TableList& tables)
{
    if (p >= item.size() || item[p].kind != Node::Kind::Word || IsReserved(item[p].text)) return npos;
    size_t e = ChainEnd(item, p);
    if (e != p + 1 && e != p + 3) return npos;
    std::string schema = e == p + 3 ? item[p].text : "", table = item[e - 1].text, alias = table;
    if (e < item.size() && item[e].isWord("AS") && e + 1 < item.size() && IsName(item[e + 1])) {
        alias = item[e + 1].text;
        e += 2;
    } else if (e < item.size() && IsName(item[e])) {
        alias = item[e].text;
        ++e;
    }
    tables.emplace_back(alias, schema, table);
    return e;
}

std::optional<std::string> Rewriter::typeOf(const std::string& schema, const std::string& table,
                                            const std::string& column)
{
    if (schema != "\x01") return columns_(schema, table, column);
    auto d = derived_.find(table);
    if (d == derived_.end()) return std::nullopt;
    auto c = d->second.find(column);
    if (c == d->second.end()) return std::nullopt;
    return c->second;
}

// The types of the columns a sub-query gives: an item that is a plain column
// of one of its FROM tables (with or without an alias) has that column's type.
void Rewriter::deriveColumns(const Nodes& query, const std::string& alias)
{
    auto blocks = FindBlocks(query);
    if (blocks.empty()) return;
    Nodes blk = Slice(query, blocks[0].first, blocks[0].second);
    Clauses c = FindClauses(blk);
    if (c.from == npos) return;
    TableList tables;
    for (const Nodes& item : SplitOn(Slice(blk, c.from + 1, c.fromEnd), ",")) ReadTable(item, 0, tables);
    std::map<std::string, std::string> types;
    for (const Nodes& item : SplitOn(Slice(blk, c.listBegin, c.listEnd), ",")) {
        if (item.empty()) continue;
        Nodes expr = item;
        std::string name;
        if (HasAlias(item)) {
            name = item.back().text;
            expr.resize(item.size() - (item[item.size() - 2].isWord("AS") ? 2 : 1));
        }
        std::optional<std::string> type;
        if (expr.size() == 1 && expr[0].kind == Node::Kind::Word && !IsReserved(expr[0].text)) {
            int hits = 0;
            for (const auto& [a, schema, table] : tables)
                if (auto t = columns_(schema, table, expr[0].text)) {
                    type = t;
                    ++hits;
                }
            if (hits != 1) type.reset();
        } else if (expr.size() == 3 && IsName(expr[0]) && expr[1].isOp(".") && expr[2].kind == Node::Kind::Word) {
            for (const auto& [a, schema, table] : tables)
                if (a == expr[0].text) type = columns_(schema, table, expr[2].text);
        } else {
            continue;
        }
        if (name.empty()) name = expr.back().text;
        if (type) types[name] = *type;
    }
    derived_[alias] = std::move(types);
}

void Rewriter::implicitConversions(Nodes& blk)
{
    Clauses c = FindClauses(blk);
    if (c.from == npos) return;
    TableList tables;
    // ON conditions of ANSI joins: [begin, end) within the FROM list.
    std::vector<std::pair<size_t, size_t>> ons;
    size_t itemStart = c.from + 1;
    derived_.clear();
    for (const Nodes& item : SplitOn(Slice(blk, c.from + 1, c.fromEnd), ",")) {
        // (sub-query) [AS] alias: its plain columns keep their tables' types.
        if (!item.empty() && item[0].kind == Node::Kind::Group && StartsQuery(item[0].kids)) {
            size_t a = item.size() > 2 && item[1].isWord("AS") ? 2 : 1;
            std::string alias = a + 1 == item.size() && IsName(item[a]) ? item[a].text : "";
            if (item.size() == 1 || !alias.empty()) {
                deriveColumns(item[0].kids, alias);
                tables.emplace_back(alias, "\x01", alias);
            }
            itemStart += item.size() + 1;
            continue;
        }
        size_t p = ReadTable(item, 0, tables);
        while (p != npos && p < item.size()) {
            // [INNER | LEFT [OUTER] | RIGHT [OUTER] | FULL [OUTER]] JOIN table ON condition
            size_t j = p;
            while (j < item.size() && IsWordIn(item[j], {"INNER", "LEFT", "RIGHT", "FULL", "OUTER"})) ++j;
            if (j >= item.size() || !item[j].isWord("JOIN")) break;
            p = ReadTable(item, j + 1, tables);
            if (p == npos || p >= item.size() || !item[p].isWord("ON")) break;
            size_t e = p + 1;
            while (e < item.size() &&
                   !IsWordIn(item[e], {"INNER", "LEFT", "RIGHT", "FULL", "JOIN", "CROSS", "NATURAL"}))
                ++e;
            ons.emplace_back(itemStart + p + 1, itemStart + e);
            p = e;
        }
        itemStart += item.size() + 1;
    }
    if (tables.empty()) return;
    Nodes rebuilt;
    size_t at = 0;
    auto convertRange = [&](size_t b, size_t e) {
        rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(at), blk.begin() + static_cast<long>(b));
        Nodes cond = Slice(blk, b, e);
        convertComparisons(cond, tables);
        rebuilt.insert(rebuilt.end(), cond.begin(), cond.end());
        at = e;
    };
    for (auto [b, e] : ons) convertRange(b, e);
    if (c.where != npos) convertRange(c.where + 1, c.whereEnd);
    rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(at), blk.end());
    blk = std::move(rebuilt);
}

void Rewriter::convertComparisons(Nodes& cond, const TableList& tables)
{
    auto columnType = [&](const Nodes& unit) -> std::optional<std::string> {
        if (unit.empty() || !std::all_of(unit.begin(), unit.end(), [](const Node& n) {
                return (n.kind == Node::Kind::Word && !IsReserved(n.text)) || n.isOp(".");
            }))
            return std::nullopt;
        if (unit.size() == 1) {
            std::optional<std::string> found;
            int hits = 0;
            for (const auto& [alias, schema, table] : tables)
                if (auto t = typeOf(schema, table, unit[0].text)) {
                    found = t;
                    ++hits;
                }
            return hits == 1 ? found : std::nullopt;
        }
        if (unit.size() == 3)
            for (const auto& [alias, schema, table] : tables)
                if (alias == unit[0].text) return typeOf(schema, table, unit[2].text);
        return std::nullopt;
    };
    auto isNumberLiteral = [](const Nodes& u) {
        return (u.size() == 1 && u[0].kind == Node::Kind::Number) ||
               (u.size() == 2 && (u[0].isOp("-") || u[0].isOp("+")) && u[1].kind == Node::Kind::Number);
    };
    auto isTextConstant = [](const Nodes& u) {
        return u.size() == 1 && (u[0].kind == Node::Kind::String || u[0].kind == Node::Kind::Param);
    };
    for (Node& n : cond)
        if (n.kind == Node::Kind::Group && !StartsQuery(n.kids)) convertComparisons(n.kids, tables);
    static const char* const ops[] = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    for (size_t k = 1; k + 1 < cond.size(); ++k) {
        if (cond[k].kind != Node::Kind::Op ||
            std::none_of(std::begin(ops), std::end(ops), [&](const char* o) { return cond[k].text == o; }))
            continue;
        size_t l = UnitStartBackward(cond, k);
        size_t rs = k + 1, r = npos;
        if (cond[rs].isOp("-") || cond[rs].isOp("+"))
            r = UnitEndForward(cond, rs + 1);
        else
            r = UnitEndForward(cond, rs);
        if (l == npos || r == npos) continue;
        Nodes left = Slice(cond, l, k), right = Slice(cond, rs, r);
        auto convert = [&](size_t b, size_t e) {
            Node f = Spanning(MakeFunc("COMPARE_NUMBER", {Slice(cond, b, e)}), cond[b], cond[e - 1]);
            cond.erase(cond.begin() + static_cast<long>(b), cond.begin() + static_cast<long>(e));
            cond.insert(cond.begin() + static_cast<long>(b), f);
        };
        // A CHAR column against a text literal compares blank-padded: the
        // trailing blanks of both sides do not count.
        auto blankPadded = [&](size_t cb, size_t ce, size_t lit) {
            auto t = columnType(Slice(cond, cb, ce));
            if (!t || !IsFixedCharType(*t)) return false;
            std::string& text = cond[lit].text;
            text.erase(text.find_last_not_of(' ') + 1);
            if (text.empty()) return false;
            Node f = Spanning(MakeFunc("RTRIM", {Slice(cond, cb, ce)}), cond[cb], cond[ce - 1]);
            cond.erase(cond.begin() + static_cast<long>(cb), cond.begin() + static_cast<long>(ce));
            cond.insert(cond.begin() + static_cast<long>(cb), f);
            return true;
        };
        if (right.size() == 1 && right[0].kind == Node::Kind::String && blankPadded(l, k, rs)) {
            k = l + 1;
            continue;
        }
        if (left.size() == 1 && left[0].kind == Node::Kind::String && blankPadded(rs, r, l)) continue;
        // A CHAR column against a bind variable compares as it is stored,
        // with its trailing blanks (CHAR_VALUE): 'AB' does not match 'AB '.
        auto charValue = [&](size_t cb, size_t ce) {
            auto t = columnType(Slice(cond, cb, ce));
            if (!t || !IsFixedCharType(*t)) return false;
            Node f = Spanning(MakeFunc("CHAR_VALUE", {Slice(cond, cb, ce)}), cond[cb], cond[ce - 1]);
            cond.erase(cond.begin() + static_cast<long>(cb), cond.begin() + static_cast<long>(ce));
            cond.insert(cond.begin() + static_cast<long>(cb), f);
            return true;
        };
        if (right.size() == 1 && right[0].kind == Node::Kind::Param && charValue(l, k)) {
            k = l + 1;
            continue;
        }
        if (left.size() == 1 && left[0].kind == Node::Kind::Param && charValue(rs, r)) continue;
        if (isTextConstant(right) || isNumberLiteral(right)) {
            auto t = columnType(left);
            if (!t) continue;
            if (IsNumberType(*t) && isTextConstant(right))
                convert(rs, r);
            else if (IsTextType(*t) && isNumberLiteral(right)) {
                convert(l, k);
                k = l + 1;
            }
        } else if (isTextConstant(left) || isNumberLiteral(left)) {
            auto t = columnType(right);
            if (!t) continue;
            if (IsNumberType(*t) && isTextConstant(left)) {
                convert(l, k);
                k = l + 1;
            } else if (IsTextType(*t) && isNumberLiteral(left))
                convert(rs, r);
        }
    }
}

} // namespace db::dialect::rewriting
