// The Oracle rewrites (see rewrite.h).
//
// Each bracket level of a statement is rewritten in passes, innermost level
// first:
//   1. headings: select items without an alias get Oracle's column heading
//      (read from the source text before anything changes);
//   2. the levels inside (sub-queries, arguments, CASE) are rewritten;
//   3. built-ins: '' -> NULL, SYSDATE, USER, ROWNUM, sequences, NVL, DECODE,
//      TO_CHAR..., package functions expanded from the catalog;
//   4. operators: || chains -> CONCAT, date arithmetic, every other binary
//      + - * / -> ADD/SUBTRACT/MULTIPLY/DIVIDE (exact decimals on a backend
//      that lacks them), two text literals compared blank-padded;
//   5. query blocks: CONNECT BY -> a recursive query, implicit conversions,
//      (+) conditions -> LEFT JOIN ... ON, ROWNUM limits -> LIMIT, FOR UPDATE
//      dropped.
// INSERT and UPDATE round the values they store into NUMBER(p,s) columns
// (STORE_NUMBER); MERGE becomes an UPDATE and an INSERT run together.
#include "platform/db/dialect/rewrite.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect {

namespace {

const int kMaxDepth = 16;
const size_t npos = static_cast<size_t>(-1);

bool IsReserved(const std::string& w)
{
    static const std::set<std::string> words = {
        "SELECT", "FROM",    "WHERE",     "AND",    "OR",     "NOT",       "AS",      "ON",     "IN",       "IS",
        "LIKE",   "BETWEEN", "WHEN",      "THEN",   "ELSE",   "END",       "CASE",    "SET",    "VALUES",   "INTO",
        "BY",     "GROUP",   "ORDER",     "HAVING", "UNION",  "INTERSECT", "MINUS",   "EXCEPT", "ALL",      "DISTINCT",
        "UNIQUE", "JOIN",    "LEFT",      "RIGHT",  "FULL",   "INNER",     "OUTER",   "CROSS",  "USING",    "EXISTS",
        "ANY",    "SOME",    "PRIOR",     "ESCAPE", "WITH",   "START",     "CONNECT", "FOR",    "ASC",      "DESC",
        "NULLS",  "OVER",    "PARTITION", "INSERT", "UPDATE", "DELETE",    "MERGE",   "LIMIT",  "RETURNING"};
    return words.count(w) > 0;
}

bool IsValueEnd(const Node& n)
{
    switch (n.kind) {
    case Node::Kind::Word:
        return !IsReserved(n.text);
    case Node::Kind::Quoted:
    case Node::Kind::Number:
    case Node::Kind::String:
    case Node::Kind::Param:
    case Node::Kind::Group:
    case Node::Kind::Case:
    case Node::Kind::Func:
    case Node::Kind::Raw:
    case Node::Kind::OuterMark:
        return true;
    default:
        return false;
    }
}

bool IsName(const Node& n)
{
    return (n.kind == Node::Kind::Word && !IsReserved(n.text)) || n.kind == Node::Kind::Quoted;
}
bool IsArith(const Node& n)
{
    return n.kind == Node::Kind::Op &&
           (n.text == "+" || n.text == "-" || n.text == "*" || n.text == "/" || n.text == "||");
}
bool IsWordIn(const Node& n, std::initializer_list<const char*> words)
{
    if (n.kind != Node::Kind::Word) return false;
    for (const char* w : words)
        if (n.text == w) return true;
    return false;
}

std::string RoutineName(const std::string& o, const std::string& p, const std::string& n)
{
    return p.empty() ? o + "." + n : o + "." + p + "." + n;
}

Node Spanning(Node n, const Node& first, const Node& last)
{
    n.pos = first.pos;
    n.end = last.end;
    n.space = first.space;
    return n;
}

Nodes Slice(const Nodes& v, size_t b, size_t e)
{
    return Nodes(v.begin() + static_cast<long>(b), v.begin() + static_cast<long>(e));
}

// Appends `part` to `out` with a blank before its first node.
void AppendSpaced(Nodes& out, Nodes part)
{
    if (!part.empty()) part.front().space = true;
    out.insert(out.end(), part.begin(), part.end());
}

std::vector<Nodes> Arguments(const Node& group)
{
    if (group.kids.empty()) return {};
    std::vector<Nodes> args = SplitOn(group.kids, ",");
    for (const Nodes& a : args)
        if (a.empty()) throw Error("SQL error: missing expression in an argument list");
    return args;
}

// The dotted name that starts at `i`: parts (Word or Quoted) separated by ".".
// Returns the index just after it.
size_t ChainEnd(const Nodes& seq, size_t i)
{
    size_t j = i + 1;
    while (j + 1 < seq.size() && seq[j].isOp(".") &&
           (seq[j + 1].kind == Node::Kind::Word || seq[j + 1].kind == Node::Kind::Quoted))
        j += 2;
    return j;
}

// Splits a WHERE condition into its top-level AND terms. A condition with a
// top-level OR is one term (AND binds tighter). BETWEEN's AND is not a split.
std::vector<Nodes> Conjuncts(const Nodes& cond)
{
    for (const Node& n : cond)
        if (n.isWord("OR")) return {cond};
    std::vector<Nodes> parts(1);
    int between = 0;
    for (const Node& n : cond) {
        if (n.isWord("BETWEEN")) ++between;
        if (n.isWord("AND")) {
            if (between > 0)
                --between;
            else {
                parts.emplace_back();
                continue;
            }
        }
        parts.back().push_back(n);
    }
    for (const Nodes& p : parts)
        if (p.empty()) throw Error("SQL error: missing condition around AND");
    return parts;
}

template <class F>
void VisitLists(Nodes& nodes, F&& f)
{
    f(nodes);
    for (Node& n : nodes) {
        VisitLists(n.kids, f);
        for (Nodes& a : n.args) VisitLists(a, f);
    }
}

template <class F>
void VisitListsConst(const Nodes& nodes, F&& f)
{
    f(nodes);
    for (const Node& n : nodes) {
        VisitListsConst(n.kids, f);
        for (const Nodes& a : n.args) VisitListsConst(a, f);
    }
}

bool Contains(const Nodes& nodes, Node::Kind kind, const char* text = nullptr)
{
    bool found = false;
    VisitListsConst(nodes, [&](const Nodes& list) {
        for (const Node& n : list)
            if (n.kind == kind && (!text || n.text == text)) found = true;
    });
    return found;
}

// Table qualifiers used in a condition: A in A.COL, B in S.B.COL.
std::set<std::string> Qualifiers(const Nodes& nodes)
{
    std::set<std::string> q;
    VisitListsConst(nodes, [&](const Nodes& list) {
        for (size_t i = 0; i + 2 < list.size(); ++i) {
            if (!IsName(list[i]) || !list[i + 1].isOp(".")) continue;
            if (i > 0 && list[i - 1].isOp(".")) continue;
            if (i + 4 < list.size() && list[i + 3].isOp("."))
                q.insert(list[i + 2].text);
            else
                q.insert(list[i].text);
        }
    });
    return q;
}

// The tables marked with (+) in a condition; the markers are removed.
std::set<std::string> TakeOuterMarks(Nodes& nodes)
{
    std::set<std::string> tables;
    VisitLists(nodes, [&](Nodes& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].kind != Node::Kind::OuterMark) continue;
            if (i < 1 || !IsName(list[i - 1])) throw Error("SQL error: the outer-join marker (+) must follow a column");
            if (i < 3 || !list[i - 2].isOp(".") || !IsName(list[i - 3]))
                throw Error("SQL error: the column before (+) must name its table (TABLE.COLUMN(+)): " +
                            list[i - 1].text);
            tables.insert(list[i - 3].text);
            list.erase(list.begin() + static_cast<long>(i));
            --i;
        }
    });
    return tables;
}

// Replaces the routine's argument references (:NAME) by the caller's argument
// expressions, without looking into what was put in.
void Substitute(Nodes& nodes, const Routine& r, const std::vector<Nodes>& args, const std::string& full)
{
    for (Node& n : nodes) {
        if (n.kind == Node::Kind::Param) {
            auto it = std::find(r.params.begin(), r.params.end(), n.text);
            if (it == r.params.end()) throw Error("Routine " + full + ": unknown argument :" + n.text);
            bool space = n.space;
            n = MakeGroup(args[static_cast<size_t>(it - r.params.begin())]);
            n.space = space;
            continue;
        }
        Substitute(n.kids, r, args, full);
        for (Nodes& a : n.args) Substitute(a, r, args, full);
    }
}

struct Clauses {
    size_t listBegin = 1, listEnd = 0;
    size_t from = npos, fromEnd = npos;
    size_t where = npos, whereEnd = npos;
};

Clauses FindClauses(const Nodes& blk)
{
    Clauses c;
    c.listBegin = 1;
    if (blk.size() > 1 && IsWordIn(blk[1], {"DISTINCT", "UNIQUE", "ALL"})) c.listBegin = 2;
    size_t i = c.listBegin;
    while (i < blk.size() &&
           !IsWordIn(blk[i], {"FROM", "WHERE", "GROUP", "HAVING", "START", "CONNECT", "ORDER", "FOR", "LIMIT", "INTO"}))
        ++i;
    c.listEnd = i;
    if (i < blk.size() && blk[i].isWord("FROM")) {
        c.from = i;
        ++i;
        while (i < blk.size() &&
               !IsWordIn(blk[i], {"WHERE", "GROUP", "HAVING", "START", "CONNECT", "ORDER", "FOR", "LIMIT"}))
            ++i;
        c.fromEnd = i;
    }
    if (i < blk.size() && blk[i].isWord("WHERE")) {
        c.where = i;
        ++i;
        while (i < blk.size() && !IsWordIn(blk[i], {"GROUP", "HAVING", "START", "CONNECT", "ORDER", "FOR", "LIMIT"}))
            ++i;
        c.whereEnd = i;
    }
    return c;
}

// Query blocks at one level: [SELECT ... ) up to a set operator or the end.
std::vector<std::pair<size_t, size_t>> FindBlocks(const Nodes& seq)
{
    std::vector<std::pair<size_t, size_t>> blocks;
    for (size_t i = 0; i < seq.size(); ++i) {
        if (!seq[i].isWord("SELECT")) continue;
        size_t j = i + 1;
        while (j < seq.size() && !IsWordIn(seq[j], {"UNION", "INTERSECT", "MINUS", "EXCEPT"}) && !seq[j].isOp(";")) ++j;
        blocks.emplace_back(i, j);
        i = j;
    }
    return blocks;
}

bool HasAlias(const Nodes& item)
{
    if (item.size() < 2) return false;
    const Node& last = item.back();
    if (!(last.kind == Node::Kind::Quoted || (last.kind == Node::Kind::Word && !IsReserved(last.text)))) return false;
    const Node& prev = item[item.size() - 2];
    return prev.isWord("AS") || IsValueEnd(prev);
}

bool IsDateExpression(const Nodes& item)
{
    if (item.size() == 1 && IsWordIn(item[0], {"SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "LOCALTIMESTAMP"}))
        return true;
    return item.size() == 2 && item[1].kind == Node::Kind::Group &&
           IsWordIn(item[0], {"TO_DATE", "ADD_MONTHS", "LAST_DAY"});
}

class Rewriter {
public:
    Rewriter(const std::string& source, const RoutineLookup& routines, int depth, const ColumnLookup& columns)
        : src_(source), routines_(routines), depth_(depth), columns_(columns)
    {}

    std::vector<RewrittenStep> statement(Nodes nodes);
    // Rewrites one bracket level; `expression`: the level is an argument list
    // or an expression in brackets (not a statement or a sub-query).
    void sequence(Nodes& seq, bool expression = false);
    std::vector<RewrittenStep> blockStatements(const Nodes& kids, bool lenientEnd);

private:
    const std::string& src_;
    const RoutineLookup& routines_;
    int depth_;
    const ColumnLookup& columns_;
    bool ddl_ = false;
    // Column types of the sub-queries in the FROM list being converted, by alias.
    std::map<std::string, std::map<std::string, std::string>> derived_;
    std::optional<std::string> typeOf(const std::string& schema, const std::string& table, const std::string& column);
    void deriveColumns(const Nodes& query, const std::string& alias);

    std::optional<Routine> lookup(const std::string& o, const std::string& p, const std::string& n)
    {
        return routines_ ? routines_(o, p, n) : std::nullopt;
    }

    void headings(Nodes& seq);
    void builtins(Nodes& seq);
    bool builtinCall(const std::string& name, const Node& nameNode, const Node& group, Nodes& out);
    void operators(Nodes& seq);
    void queryBlocks(Nodes& seq);
    void implicitConversions(Nodes& blk);
    void convertComparisons(Nodes& cond, const std::vector<std::tuple<std::string, std::string, std::string>>& tables);
    void outerJoins(Nodes& blk);
    bool rownumLimit(Nodes& blk);
    Node expandFunction(const Routine& r, std::vector<Nodes> args, const Node& first, const Node& last);
    std::vector<RewrittenStep> callProcedure(const Nodes& stmt);
    RewrittenStep dml(Nodes nodes);
    std::vector<RewrittenStep> merge(const Nodes& nodes);
    void roundInsertedNumbers(Nodes& nodes);
    void roundUpdatedNumbers(Nodes& nodes);
    RewrittenStep setRole(const Nodes& nodes);
};

void CheckNoBlock(const Nodes& seq)
{
    for (const Node& n : seq)
        if (n.kind == Node::Kind::Block)
            throw Error("SQL error: BEGIN ... END may only stand alone as an anonymous block");
}

bool StartsQuery(const Nodes& kids) { return !kids.empty() && IsWordIn(kids[0], {"SELECT", "WITH"}); }

bool IsSetOperator(const Node& n) { return IsWordIn(n, {"UNION", "INTERSECT", "MINUS", "EXCEPT"}); }

// The FROM clauses of the query blocks at one level, as [begin, end) ranges.
std::vector<std::pair<size_t, size_t>> FromRanges(const Nodes& seq)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    for (auto [b, e] : FindBlocks(seq)) {
        Clauses c = FindClauses(Slice(seq, b, e));
        if (c.from != npos) ranges.emplace_back(b + c.from, b + c.fromEnd);
    }
    return ranges;
}

// Marks the sub-queries of one level that Oracle reads as a single value: in
// a select list, a condition, an argument, SET or VALUES; not in FROM, after
// IN/EXISTS/ANY/ALL, as a named query of WITH or as an operand of UNION & co.
void MarkScalarQueries(Nodes& seq, bool expression)
{
    std::vector<bool> inFrom(seq.size(), false);
    for (auto [b, e] : FromRanges(seq))
        for (size_t i = b; i < e; ++i) inFrom[i] = true;
    for (size_t i = 0; i < seq.size(); ++i) {
        Node& g = seq[i];
        if (g.kind != Node::Kind::Group || !StartsQuery(g.kids) || inFrom[i]) continue;
        if (i + 1 < seq.size() && IsSetOperator(seq[i + 1])) continue;
        if (i == 0) {
            g.scalarQuery = expression;
            continue;
        }
        const Node& p = seq[i - 1];
        if (IsWordIn(p, {"IN", "EXISTS", "ANY", "ALL", "SOME", "FROM", "JOIN", "AS", "UNION", "INTERSECT", "MINUS",
                         "EXCEPT", "TABLE", "INTO", "USING"}))
            continue;
        if (IsName(p)) continue; // INSERT INTO T (SELECT ...)
        g.scalarQuery = true;
    }
}

bool ArithmeticName(const std::string& name)
{
    return name == "ADD" || name == "SUBTRACT" || name == "MULTIPLY" || name == "DIVIDE";
}

bool IsAggregateCall(const Nodes& item)
{
    static const std::set<std::string> names = {"COUNT",    "SUM",     "MAX",    "MIN",       "AVG",   "STDDEV",
                                                "VARIANCE", "LISTAGG", "MEDIAN", "ORBEX_SUM", "TOTAL", "GROUP_CONCAT"};
    for (size_t i = 0; i + 1 < item.size(); ++i)
        if (item[i].kind == Node::Kind::Word && names.count(item[i].text) && item[i + 1].kind == Node::Kind::Group)
            return true;
    for (const Node& n : item) {
        if (n.kind == Node::Kind::Func && (n.text == "SUM" || n.text == "LISTAGG" || n.text == "MEDIAN")) return true;
        // An aggregate inside arithmetic: SUM(X) * 2.
        if (n.kind == Node::Kind::Func && ArithmeticName(n.text))
            for (const Nodes& a : n.args)
                if (IsAggregateCall(a)) return true;
    }
    return false;
}

// At most one row for sure: LIMIT 0 or LIMIT 1.
bool LimitedToOneRow(const Nodes& blk)
{
    auto oneOrNone = [](const Nodes& n, size_t i) {
        return i < n.size() && n[i].kind == Node::Kind::Number && (n[i].text == "1" || n[i].text == "0") &&
               i + 1 == n.size();
    };
    for (size_t i = 0; i < blk.size(); ++i) {
        if (blk[i].kind == Node::Kind::Limit && oneOrNone(blk[i].kids, 0)) return true;
        if (blk[i].isWord("LIMIT") && oneOrNone(blk, i + 1)) return true;
    }
    return false;
}

// A scalar sub-query gives its one value, null without rows and fails with
// ORA-01427 for more than one row (SQLite would take the first row):
//   (SELECT x FROM ...)  ->  (SELECT ORBEX_SCALAR(x) FROM (SELECT x ... ))
// Sub-queries that cannot give two rows (an aggregate without GROUP BY,
// LIMIT 1) and row sub-queries (several columns) stay as they are.
void CheckScalarQuery(Node& g)
{
    Nodes& q = g.kids;
    auto blocks = FindBlocks(q);
    if (blocks.empty()) return;
    auto [b, e] = blocks[0];
    Nodes blk = Slice(q, b, e);
    Clauses c = FindClauses(blk);
    std::vector<Nodes> items = SplitOn(Slice(blk, c.listBegin, c.listEnd), ",");
    if (items.size() != 1 || items[0].empty() || items[0].back().isOp("*")) return;
    if (blocks.size() == 1) {
        bool grouped = std::any_of(blk.begin(), blk.end(), [](const Node& n) { return n.isWord("GROUP"); });
        if (IsAggregateCall(items[0]) && !grouped) return;
        if (LimitedToOneRow(blk)) return;
    }
    Nodes item = items[0];
    Node alias;
    if (HasAlias(item)) {
        alias = item.back();
    } else {
        alias = MakeQuoted("ORBEX$SCALAR");
        item.push_back(MakeWord("AS"));
        item.push_back(alias);
        Nodes rebuilt = Slice(q, 0, b + c.listBegin);
        rebuilt.insert(rebuilt.end(), item.begin(), item.end());
        rebuilt.insert(rebuilt.end(), q.begin() + static_cast<long>(b + c.listEnd), q.end());
        q = std::move(rebuilt);
    }
    alias.space = false;
    Node inner = MakeGroup(std::move(q));
    inner.space = true;
    Node from = MakeWord("FROM");
    from.space = true;
    Node fn = MakeFunc("SCALAR", {{alias}});
    fn.space = true;
    g.kids = {MakeWord("SELECT"), fn, from, inner};
}

// Oracle sorts nulls after every value in ascending order and before them in
// descending order; SQLite the other way round. Every ORDER BY term without
// NULLS FIRST/LAST gets Oracle's choice written out.
void OrderNulls(Nodes& seq)
{
    for (size_t i = 0; i + 1 < seq.size(); ++i) {
        if (!seq[i].isWord("ORDER")) continue;
        size_t by = i + 1;
        if (by < seq.size() && seq[by].isWord("SIBLINGS")) ++by;
        if (by >= seq.size() || !seq[by].isWord("BY")) continue;
        size_t end = by + 1;
        while (end < seq.size() && seq[end].kind != Node::Kind::Limit && !seq[end].isOp(";") &&
               !IsSetOperator(seq[end]) &&
               !IsWordIn(seq[end], {"FOR", "LIMIT", "OFFSET", "FETCH", "ROWS", "RANGE", "GROUPS"}))
            ++end;
        std::vector<Nodes> terms = SplitOn(Slice(seq, by + 1, end), ",");
        Nodes list;
        for (size_t k = 0; k < terms.size(); ++k) {
            Nodes& t = terms[k];
            if (t.empty()) throw Error("ORA-00936: missing expression in ORDER BY");
            if (k) list.push_back(MakeOp(","));
            bool explicitNulls = t.size() >= 2 && t[t.size() - 2].isWord("NULLS");
            list.insert(list.end(), t.begin(), t.end());
            if (explicitNulls) continue;
            Node nulls = MakeWord("NULLS");
            nulls.space = true;
            Node which = MakeWord(t.back().isWord("DESC") ? "FIRST" : "LAST");
            which.space = true;
            list.push_back(nulls);
            list.push_back(which);
        }
        seq.erase(seq.begin() + static_cast<long>(by + 1), seq.begin() + static_cast<long>(end));
        seq.insert(seq.begin() + static_cast<long>(by + 1), list.begin(), list.end());
        i = by + list.size();
    }
}

void Rewriter::sequence(Nodes& seq, bool expression)
{
    CheckNoBlock(seq);
    MarkScalarQueries(seq, expression);
    headings(seq);
    std::vector<bool> inFrom(seq.size(), false);
    for (auto [b, e] : FromRanges(seq))
        for (size_t i = b; i < e; ++i) inFrom[i] = true;
    for (size_t i = 0; i < seq.size(); ++i) {
        Node& n = seq[i];
        if (n.kind == Node::Kind::Case)
            sequence(n.kids, true);
        else if (n.kind == Node::Kind::Group) {
            sequence(n.kids, !StartsQuery(n.kids) && !inFrom[i]);
            if (n.scalarQuery) CheckScalarQuery(n);
        }
    }
    builtins(seq);
    operators(seq);
    queryBlocks(seq);
    OrderNulls(seq);
}

// 1. Column headings of select items without an alias.
void Rewriter::headings(Nodes& seq)
{
    auto blocks = FindBlocks(seq);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        Nodes blk = Slice(seq, it->first, it->second);
        Clauses c = FindClauses(blk);
        std::vector<Nodes> items = SplitOn(Slice(blk, c.listBegin, c.listEnd), ",");
        Nodes list;
        for (size_t k = 0; k < items.size(); ++k) {
            Nodes& item = items[k];
            if (item.empty()) throw Error("SQL error: missing expression in a select list");
            if (k) list.push_back(MakeOp(","));
            bool star = item.back().isOp("*");
            if (!star && !HasAlias(item)) {
                bool plainColumn = false;
                if (IsName(item[0]) && ChainEnd(item, 0) == item.size()) {
                    size_t parts = (item.size() + 1) / 2;
                    const std::string last = item.back().text;
                    plainColumn = item.back().kind == Node::Kind::Quoted ||
                                  (last != "NEXTVAL" && last != "CURRVAL" && last != "ROWID" &&
                                   !(parts == 1 && IsWordIn(item[0], {"SYSDATE", "SYSTIMESTAMP", "USER", "ROWNUM",
                                                                      "UID", "CURRENT_DATE", "LOCALTIMESTAMP"})) &&
                                   !(parts == 3 && lookup(item[0].text, item[2].text, item[4].text)));
                    if (!plainColumn && (last == "NEXTVAL" || last == "CURRVAL" || last == "ROWID")) {
                        item.push_back(MakeWord("AS"));
                        item.push_back(MakeQuoted(last));
                        plainColumn = true; // headed already
                    }
                }
                if (!plainColumn) {
                    std::string heading = HeadingText(src_, item);
                    if (!heading.empty()) {
                        item.push_back(MakeWord("AS"));
                        item.push_back(MakeQuoted(heading));
                    }
                }
            }
            list.insert(list.end(), item.begin(), item.end());
        }
        Nodes rebuilt = Slice(blk, 0, c.listBegin);
        rebuilt.insert(rebuilt.end(), list.begin(), list.end());
        rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(c.listEnd), blk.end());
        seq.erase(seq.begin() + static_cast<long>(it->first), seq.begin() + static_cast<long>(it->second));
        seq.insert(seq.begin() + static_cast<long>(it->first), rebuilt.begin(), rebuilt.end());
    }
}

Node Listagg(const Node& call, const Node& within);

// 3. Built-ins, sequences and package functions.
void Rewriter::builtins(Nodes& seq)
{
    Nodes out;
    out.reserve(seq.size());
    for (size_t i = 0; i < seq.size(); ++i) {
        const Node& n = seq[i];
        if (n.kind == Node::Kind::String && n.text.empty()) {
            Node null = n;
            null.kind = Node::Kind::Word;
            null.text = "NULL";
            out.push_back(null);
            continue;
        }
        bool chainStart =
            (n.kind == Node::Kind::Word || n.kind == Node::Kind::Quoted) && !(i > 0 && seq[i - 1].isOp("."));
        if (!chainStart) {
            out.push_back(n);
            continue;
        }
        size_t end = ChainEnd(seq, i);
        std::vector<const Node*> parts;
        for (size_t j = i; j < end; j += 2) parts.push_back(&seq[j]);
        bool allWords =
            std::all_of(parts.begin(), parts.end(), [](const Node* p) { return p->kind == Node::Kind::Word; });
        bool hasCall = end < seq.size() && seq[end].kind == Node::Kind::Group;
        const Node* prev = out.empty() ? nullptr : &out.back();
        bool tableContext =
            ddl_ ||
            (prev &&
             IsWordIn(*prev, {"INTO", "TABLE", "REFERENCES", "VIEW", "INDEX", "FROM", "JOIN", "UPDATE", "ON"}) &&
             parts.size() <= 2);
        const Node& lastNode = seq[end - 1];

        if (allWords && parts.size() == 2 && parts[0]->text == "SYS" && parts[1]->text == "DUAL" && tableContext) {
            // SYS.DUAL is the DUAL every schema sees.
            out.push_back(Spanning(MakeWord("DUAL"), n, lastNode));
            i = end - 1;
            continue;
        }
        if (allWords && parts.size() >= 2 && parts.size() <= 3 &&
            (parts.back()->text == "NEXTVAL" || parts.back()->text == "CURRVAL")) {
            std::string name = parts[0]->text + (parts.size() == 3 ? "." + parts[1]->text : "");
            Node f = MakeFunc(parts.back()->text, {{MakeString(name)}});
            out.push_back(Spanning(f, n, lastNode));
            i = end - 1;
            continue;
        }
        if (allWords && (parts.size() == 3 || (parts.size() == 2 && hasCall)) && !tableContext) {
            std::string o = parts[0]->text, p = parts.size() == 3 ? parts[1]->text : "", r = parts.back()->text;
            std::optional<Routine> routine = lookup(o, p, r);
            if (routine) {
                std::vector<Nodes> args = hasCall ? Arguments(seq[end]) : std::vector<Nodes>{};
                const Node& last = hasCall ? seq[end] : lastNode;
                out.push_back(expandFunction(*routine, std::move(args), n, last));
                i = hasCall ? end : end - 1;
                continue;
            }
            if (hasCall)
                throw Error("PLS-00201: identifier '" + RoutineName(o, p, r) + "' must be declared (unknown routine)");
        }
        if (allWords && parts.size() == 1) {
            const std::string& w = n.text;
            if (hasCall && !tableContext && w == "LISTAGG" && end + 3 < seq.size() && seq[end + 1].isWord("WITHIN") &&
                seq[end + 2].isWord("GROUP") && seq[end + 3].kind == Node::Kind::Group) {
                out.push_back(Spanning(Listagg(seq[end], seq[end + 3]), n, seq[end + 3]));
                i = end + 3;
                continue;
            }
            if (hasCall && !tableContext) {
                if (builtinCall(w, n, seq[end], out)) {
                    i = end;
                    continue;
                }
            } else if (!hasCall) {
                if (w == "SYSDATE" || w == "SYSTIMESTAMP" || w == "CURRENT_DATE" || w == "LOCALTIMESTAMP") {
                    out.push_back(Spanning(MakeFunc("SYSDATE", {}), n, n));
                    continue;
                }
                if (w == "USER") {
                    out.push_back(Spanning(MakeFunc("USER", {}), n, n));
                    continue;
                }
                if (w == "ROWNUM") {
                    out.push_back(Spanning(MakeFunc("ROWNUM", {}), n, n));
                    continue;
                }
                if (w == "MINUS") {
                    Node e = n;
                    e.text = "EXCEPT";
                    out.push_back(e);
                    continue;
                }
            }
        }
        for (size_t j = i; j < end; ++j) out.push_back(seq[j]);
        i = end - 1;
    }
    seq = std::move(out);
}

// LISTAGG(x[, delimiter]) WITHIN GROUP (ORDER BY k [ASC|DESC] [NULLS FIRST|LAST], ...)
//   -> LISTAGG(x, delimiter, k, order, ...), order 0 ascending with nulls
//      last, 1 descending with nulls first, 2 ascending with nulls first,
//      3 descending with nulls last.
Node Listagg(const Node& call, const Node& within)
{
    std::vector<Nodes> args = Arguments(call);
    if (args.empty() || args.size() > 2) throw Error("ORA-00909: invalid number of arguments in LISTAGG");
    if (args.size() == 1) args.push_back({MakeString("")});
    const Nodes& k = within.kids;
    if (k.size() < 3 || !k[0].isWord("ORDER") || !k[1].isWord("BY"))
        throw Error("ORA-30491: missing ORDER BY clause in LISTAGG ... WITHIN GROUP");
    for (Nodes term : SplitOn(Slice(k, 2, k.size()), ",")) {
        bool descending = false, nullsFirst = false, nullsGiven = false;
        if (term.size() > 2 && term[term.size() - 2].isWord("NULLS")) {
            nullsGiven = true;
            nullsFirst = term.back().isWord("FIRST");
            term.resize(term.size() - 2);
        }
        if (term.size() > 1 && IsWordIn(term.back(), {"ASC", "DESC"})) {
            descending = term.back().isWord("DESC");
            term.pop_back();
        }
        if (term.empty()) throw Error("ORA-00936: missing expression in LISTAGG's ORDER BY");
        if (!nullsGiven) nullsFirst = descending;
        int order = descending ? (nullsFirst ? 1 : 3) : (nullsFirst ? 2 : 0);
        args.push_back(term);
        args.push_back({MakeNumber(std::to_string(order))});
    }
    return MakeFunc("LISTAGG", args);
}

bool Rewriter::builtinCall(const std::string& name, const Node& nameNode, const Node& group, Nodes& out)
{
    static const std::set<std::string> mapped = {
        "TO_CHAR",  "TO_DATE",        "TO_NUMBER", "SUBSTR", "INSTR",    "LPAD",     "RPAD",  "UPPER",
        "LOWER",    "INITCAP",        "TRUNC",     "ROUND",  "MOD",      "LTRIM",    "RTRIM", "ADD_MONTHS",
        "LAST_DAY", "MONTHS_BETWEEN", "CONCAT",    "CHR",    "ASCII",    "GREATEST", "LEAST", "REPLACE",
        "CEIL",     "FLOOR",          "POWER",     "SQRT",   "TRANSLATE", "NEXT_DAY", "BITAND", "NANVL",
        "REMAINDER", "LENGTHB", "SUBSTRB", "REGEXP_LIKE", "REGEXP_SUBSTR", "REGEXP_INSTR", "REGEXP_REPLACE",
        "REGEXP_COUNT", "MEDIAN"};
    auto wrongCount = [&]() -> Error { return Error("ORA-00909: invalid number of arguments in " + name); };
    if (name == "DECODE") {
        std::vector<Nodes> args = Arguments(group);
        if (args.size() < 3) throw wrongCount();
        // Oracle compares in the type of the first search value: a number
        // there makes the expression a number ('0' matches 0).
        auto isNumber = [](const Nodes& n) {
            return (n.size() == 1 && n[0].kind == Node::Kind::Number) ||
                   (n.size() == 2 && (n[0].isOp("-") || n[0].isOp("+")) && n[1].kind == Node::Kind::Number);
        };
        Nodes expr = args[0];
        if (isNumber(args[1]) && !isNumber(expr)) expr = {MakeFunc("TO_NUMBER", {args[0]})};
        Node c;
        c.kind = Node::Kind::Case;
        size_t k = 1;
        for (; k + 1 < args.size(); k += 2) {
            c.kids.push_back(MakeWord("WHEN"));
            c.kids.push_back(MakeGroup(expr));
            c.kids.push_back(MakeOp("<=>"));
            c.kids.push_back(MakeGroup(args[k]));
            c.kids.push_back(MakeWord("THEN"));
            AppendSpaced(c.kids, args[k + 1]);
        }
        if (k < args.size()) {
            c.kids.push_back(MakeWord("ELSE"));
            AppendSpaced(c.kids, args[k]);
        }
        out.push_back(Spanning(c, nameNode, group));
        return true;
    }
    if (name == "CAST") {
        // CAST(x AS CHAR(n)) pads to n characters (ORA-25137 when x is longer).
        const Nodes& k = group.kids;
        if (k.size() == 4 && k[1].isWord("AS") && IsWordIn(k[2], {"CHAR", "NCHAR"}) && k[3].kind == Node::Kind::Group &&
            k[3].kids.size() == 1 && k[3].kids[0].kind == Node::Kind::Number) {
            out.push_back(Spanning(MakeFunc("CAST_CHAR", {{k[0]}, {k[3].kids[0]}}), nameNode, group));
            return true;
        }
        if (k.size() > 4 && k[k.size() - 3].isWord("AS") && IsWordIn(k[k.size() - 2], {"CHAR", "NCHAR"}) &&
            k.back().kind == Node::Kind::Group && k.back().kids.size() == 1 &&
            k.back().kids[0].kind == Node::Kind::Number) {
            Nodes value = Slice(k, 0, k.size() - 3);
            out.push_back(Spanning(MakeFunc("CAST_CHAR", {value, {k.back().kids[0]}}), nameNode, group));
            return true;
        }
        // CAST(x AS INTEGER) and CAST(x AS NUMBER(p[, s])) round half away
        // from zero to the scale (text that is not a number fails with
        // ORA-01722); CAST(x AS VARCHAR2(n)) fails with ORA-25137 when x is
        // longer than n; CAST(x AS NUMBER) reads x as TO_NUMBER does;
        // BINARY_DOUBLE and BINARY_FLOAT are floating point.
        const bool sized = k.size() >= 4 && k.back().kind == Node::Kind::Group;
        const size_t as = k.size() - (sized ? 3 : 2);
        if (k.size() < 3 || as == 0 || !k[as].isWord("AS") || k[as + 1].kind != Node::Kind::Word) return false;
        const std::string& type = k[as + 1].text;
        Nodes value = Slice(k, 0, as);
        std::vector<std::string> size;
        if (sized) {
            for (const Nodes& a : Arguments(k.back())) {
                if (a.size() != 1 || a[0].kind != Node::Kind::Number) return false;
                size.push_back(a[0].text);
            }
        }
        if (!sized && IsWordIn(k[as + 1], {"INTEGER", "INT", "SMALLINT"})) {
            out.push_back(Spanning(MakeFunc("CAST_NUMBER", {value, {MakeNumber("0")}}), nameNode, group));
            return true;
        }
        if (sized && (type == "NUMBER" || type == "NUMERIC" || type == "DECIMAL" || type == "DEC") &&
            (size.size() == 1 || size.size() == 2)) {
            Node scale = MakeNumber(size.size() == 2 ? size[1] : "0");
            out.push_back(Spanning(MakeFunc("CAST_NUMBER", {value, {scale}}), nameNode, group));
            return true;
        }
        if (sized && (type == "VARCHAR2" || type == "NVARCHAR2" || type == "VARCHAR") && size.size() == 1) {
            out.push_back(Spanning(MakeFunc("CAST_VARCHAR", {value, {MakeNumber(size[0])}}), nameNode, group));
            return true;
        }
        if (!sized && (type == "NUMBER" || type == "NUMERIC" || type == "DECIMAL")) {
            out.push_back(Spanning(MakeFunc("TO_NUMBER", {value}), nameNode, group));
            return true;
        }
        if (!sized && (type == "BINARY_DOUBLE" || type == "BINARY_FLOAT")) {
            out.push_back(Spanning(MakeFunc("CAST_DOUBLE", {value}), nameNode, group));
            return true;
        }
        return false;
    }
    if (name == "LNNVL") {
        // True when the condition is false or unknown.
        std::vector<Nodes> args = Arguments(group);
        if (args.size() != 1) throw wrongCount();
        Node c;
        c.kind = Node::Kind::Case;
        c.kids = {MakeWord("WHEN"), MakeGroup(args[0]), MakeWord("THEN"), MakeWord("FALSE"),
                  MakeWord("ELSE"), MakeWord("TRUE")};
        for (Node& k : c.kids) k.space = true;
        out.push_back(Spanning(MakeGroup({c}), nameNode, group));
        return true;
    }
    if (name == "NVL") {
        if (Arguments(group).size() != 2) throw wrongCount();
        Node w = nameNode;
        w.text = "COALESCE";
        out.push_back(w);
        out.push_back(group);
        return true;
    }
    if (name == "NVL2") {
        std::vector<Nodes> args = Arguments(group);
        if (args.size() != 3) throw wrongCount();
        Node c;
        c.kind = Node::Kind::Case;
        c.kids = {MakeWord("WHEN"), MakeGroup(args[0]), MakeWord("IS"),
                  MakeWord("NOT"),  MakeWord("NULL"),   MakeWord("THEN")};
        AppendSpaced(c.kids, args[1]);
        c.kids.push_back(MakeWord("ELSE"));
        AppendSpaced(c.kids, args[2]);
        out.push_back(Spanning(c, nameNode, group));
        return true;
    }
    if (name == "TRIM") {
        // TRIM(x) or TRIM([LEADING|TRAILING|BOTH] [c] FROM x)
        const Nodes& k = group.kids;
        auto from = std::find_if(k.begin(), k.end(), [](const Node& n) { return n.isWord("FROM"); });
        if (from == k.end()) {
            std::vector<Nodes> args = Arguments(group);
            if (args.size() != 1) throw wrongCount();
            out.push_back(Spanning(MakeFunc("TRIM", args), nameNode, group));
            return true;
        }
        Nodes head(k.begin(), from), source(from + 1, k.end());
        if (source.empty()) throw wrongCount();
        std::string fn = "TRIM";
        if (!head.empty() && IsWordIn(head[0], {"LEADING", "TRAILING", "BOTH"})) {
            fn = head[0].text == "LEADING" ? "LTRIM" : head[0].text == "TRAILING" ? "RTRIM" : "TRIM";
            head.erase(head.begin());
        }
        std::vector<Nodes> args{source};
        if (!head.empty()) args.push_back(head);
        out.push_back(Spanning(MakeFunc(fn, args), nameNode, group));
        return true;
    }
    if (mapped.count(name)) {
        out.push_back(Spanning(MakeFunc(name, Arguments(group)), nameNode, group));
        return true;
    }
    return false;
}

Node Rewriter::expandFunction(const Routine& r, std::vector<Nodes> args, const Node& first, const Node& last)
{
    std::string full = RoutineName(r.owner, r.package, r.name);
    if (r.kind != Routine::Kind::Function)
        throw Error("PLS-00222: '" + full + "' is a procedure and cannot be used in an expression");
    if (args.size() != r.params.size())
        throw Error("PLS-00306: wrong number or types of arguments in call to '" + full + "'");
    if (depth_ + 1 > kMaxDepth)
        throw Error("Routine " + full + ": calls nested too deeply (a routine that calls itself?)");
    Nodes body;
    try {
        body = ParseSql(r.body);
        Rewriter child(r.body, routines_, depth_ + 1, columns_);
        child.sequence(body);
    } catch (const Error& e) {
        throw Error("Routine " + full + ": " + e.what());
    }
    if (body.empty()) throw Error("Routine " + full + ": empty body");
    Substitute(body, r, args, full);
    return Spanning(MakeGroup(std::move(body)), first, last);
}

// 4. Operators: || chains and divisions.
size_t UnitStartBackward(const Nodes& seq, size_t j)
{
    if (j == 0) return npos;
    size_t e = j - 1;
    const Node& n = seq[e];
    if (!IsValueEnd(n)) return npos;
    size_t s = e;
    if (n.kind == Node::Kind::Group) {
        if (s > 0 && IsName(seq[s - 1]))
            --s;
        else if (s > 0 && seq[s - 1].isWord("OVER"))
            return UnitStartBackward(seq, s - 1);
    }
    if (IsName(seq[s]))
        while (s >= 2 && seq[s - 1].isOp(".") && IsName(seq[s - 2])) s -= 2;
    return s;
}

size_t UnitEndForward(const Nodes& seq, size_t s)
{
    if (s >= seq.size()) return npos;
    const Node& n = seq[s];
    if (IsName(n)) {
        size_t e = ChainEnd(seq, s);
        if (e < seq.size() && seq[e].kind == Node::Kind::Group) ++e;
        if (e + 1 < seq.size() && seq[e].isWord("OVER") && seq[e + 1].kind == Node::Kind::Group) e += 2;
        return e;
    }
    if (n.isWord("NULL") || (IsValueEnd(n) && n.kind != Node::Kind::OuterMark)) {
        size_t e = s + 1;
        if (n.kind == Node::Kind::Func && e + 1 < seq.size() && seq[e].isWord("OVER") &&
            seq[e + 1].kind == Node::Kind::Group)
            e += 2;
        return e;
    }
    return npos;
}

bool IsDateFunc(const Node& n)
{
    static const std::set<std::string> names = {"SYSDATE", "TO_DATE", "ADD_MONTHS", "LAST_DAY",
                                                "TRUNC",   "ROUND",   "DATE_PLUS",  "DATE_MINUS"};
    return n.kind == Node::Kind::Func && names.count(n.text) > 0;
}

// Date arithmetic: a date function plus or minus a number of days, or minus
// another date. The types are only known when the statement runs, so the
// canonical DATE_PLUS/DATE_MINUS decide by the values (numbers stay numbers).
void DateArithmetic(Nodes& seq)
{
    for (size_t k = 1; k < seq.size(); ++k) {
        if (!(seq[k].isOp("+") || seq[k].isOp("-"))) continue;
        if (!IsValueEnd(seq[k - 1]) || seq[k - 1].kind == Node::Kind::OuterMark) continue; // a sign, not an operator
        size_t left = UnitStartBackward(seq, k);
        size_t right = UnitEndForward(seq, k + 1);
        if (left == npos || right == npos) continue;
        // The right operand takes the multiplications and divisions after it (SYSDATE + 1/24).
        while (right + 1 < seq.size() && (seq[right].isOp("*") || seq[right].isOp("/"))) {
            size_t next = UnitEndForward(seq, right + 1);
            if (next == npos) break;
            right = next;
        }
        bool leftDate = right > k + 1 && k - left == 1 && IsDateFunc(seq[left]);
        bool rightDate = right == k + 2 && IsDateFunc(seq[k + 1]);
        if (!leftDate && !rightDate) continue;
        Node f = Spanning(
            MakeFunc(seq[k].isOp("+") ? "DATE_PLUS" : "DATE_MINUS", {Slice(seq, left, k), Slice(seq, k + 1, right)}),
            seq[left], seq[right - 1]);
        seq.erase(seq.begin() + static_cast<long>(left), seq.begin() + static_cast<long>(right));
        seq.insert(seq.begin() + static_cast<long>(left), f);
        k = left;
    }
}

// A divisor other than a literal that is not zero is checked when the
// statement runs: Oracle fails with ORA-01476 where SQLite gives null.
void CheckDivisors(Nodes& seq)
{
    for (size_t k = 0; k + 1 < seq.size(); ++k) {
        if (!seq[k].isOp("/")) continue;
        size_t s = k + 1;
        while (s < seq.size() && (seq[s].isOp("+") || seq[s].isOp("-"))) ++s;
        size_t e = UnitEndForward(seq, s);
        if (e == npos) throw Error("ORA-00936: missing expression after /");
        if (e == s + 1 && seq[s].kind == Node::Kind::Number &&
            seq[s].text.substr(0, seq[s].text.find_first_of("eE")).find_first_of("123456789") != npos)
            continue;
        Node f = Spanning(MakeFunc("DIVISOR", {Slice(seq, k + 1, e)}), seq[k + 1], seq[e - 1]);
        seq.erase(seq.begin() + static_cast<long>(k + 1), seq.begin() + static_cast<long>(e));
        seq.insert(seq.begin() + static_cast<long>(k + 1), f);
    }
}

// Arithmetic: every binary + - * / of an expression becomes a canonical call
// (ADD, SUBTRACT, MULTIPLY, DIVIDE), with Oracle's precedence (* and / before
// + and -, left to right), so that the backend computes on decimals: 0.1 + 0.2
// is 0.3, integers stay exact, text operands are read as numbers and a date
// plus or minus days stays a date. Signs stay where they are.
bool IsBinaryArithmetic(const Node& n)
{
    return n.kind == Node::Kind::Op && (n.text == "+" || n.text == "-" || n.text == "*" || n.text == "/");
}

// The end of the operand that starts at `s` (signs, then one unit), npos if
// none starts there.
size_t OperandEnd(const Nodes& seq, size_t s)
{
    size_t i = s;
    while (i < seq.size() && (seq[i].isOp("+") || seq[i].isOp("-"))) ++i;
    if (i >= seq.size()) return npos;
    // DATE '...', TIMESTAMP '...', INTERVAL '...': left to the backend as written.
    if (IsWordIn(seq[i], {"DATE", "TIMESTAMP", "INTERVAL"}) && i + 1 < seq.size() &&
        seq[i + 1].kind == Node::Kind::String)
        return npos;
    return UnitEndForward(seq, i);
}

Node MakeArithmetic(const std::string& op, Nodes left, Nodes right)
{
    const char* name = op == "+" ? "ADD" : op == "-" ? "SUBTRACT" : op == "*" ? "MULTIPLY" : "DIVIDE";
    const Node first = left.front(), last = right.back();
    Node f = MakeFunc(name, {std::move(left), std::move(right)});
    f.pos = first.pos;
    f.end = last.end;
    return f;
}

void Arithmetic(Nodes& seq)
{
    for (Node& n : seq)
        for (Nodes& a : n.args) Arithmetic(a);
    size_t i = 0;
    while (i < seq.size()) {
        bool start = i == 0 || !IsValueEnd(seq[i - 1]);
        size_t e = start ? OperandEnd(seq, i) : npos;
        if (e == npos) {
            ++i;
            continue;
        }
        std::vector<std::pair<size_t, size_t>> operands{{i, e}};
        std::vector<std::string> ops;
        while (e < seq.size() && IsBinaryArithmetic(seq[e])) {
            size_t next = OperandEnd(seq, e + 1);
            if (next == npos) break;
            ops.push_back(seq[e].text);
            operands.emplace_back(e + 1, next);
            e = next;
        }
        if (ops.empty()) {
            i = e;
            continue;
        }
        std::vector<Nodes> terms{Slice(seq, operands[0].first, operands[0].second)};
        std::vector<std::string> termOps;
        for (size_t k = 0; k < ops.size(); ++k) {
            Nodes operand = Slice(seq, operands[k + 1].first, operands[k + 1].second);
            if (ops[k] == "*" || ops[k] == "/") {
                Node f = MakeArithmetic(ops[k], std::move(terms.back()), std::move(operand));
                terms.back() = {f};
            } else {
                termOps.push_back(ops[k]);
                terms.push_back(std::move(operand));
            }
        }
        Nodes acc = terms[0];
        for (size_t k = 0; k < termOps.size(); ++k) acc = {MakeArithmetic(termOps[k], acc, terms[k + 1])};
        Node result = acc[0];
        result.space = seq[i].space;
        seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(e));
        seq.insert(seq.begin() + static_cast<long>(i), result);
        ++i;
    }
}

// Two text literals compare blank-padded, as Oracle compares them: 'A ' = 'A';
// so does CAST(x AS CHAR(n)) with a literal or another such cast: the blanks
// it was padded with do not count (CHAR_TRIM).
bool IsCharCast(const Node& n) { return n.kind == Node::Kind::Func && n.text == "CAST_CHAR"; }

void BlankPaddedLiterals(Nodes& seq)
{
    static const char* const ops[] = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    for (size_t k = 1; k + 1 < seq.size(); ++k) {
        if (seq[k].kind != Node::Kind::Op ||
            std::none_of(std::begin(ops), std::end(ops), [&](const char* o) { return seq[k].text == o; }))
            continue;
        Node& a = seq[k - 1];
        Node& b = seq[k + 1];
        if (k >= 2 && IsValueEnd(seq[k - 2])) continue;
        if (k + 2 < seq.size() && IsBinaryArithmetic(seq[k + 2])) continue;
        if ((IsCharCast(a) || IsCharCast(b)) && (IsCharCast(a) || a.kind == Node::Kind::String) &&
            (IsCharCast(b) || b.kind == Node::Kind::String)) {
            for (Node* side : {&a, &b}) {
                if (side->kind == Node::Kind::String) {
                    side->text.erase(side->text.find_last_not_of(' ') + 1);
                } else {
                    Node trimmed = MakeFunc("CHAR_TRIM", {{*side}});
                    trimmed.pos = side->pos;
                    trimmed.end = side->end;
                    trimmed.space = side->space;
                    *side = trimmed;
                }
            }
            continue;
        }
        if (a.kind != Node::Kind::String || b.kind != Node::Kind::String) continue;
        std::string x = a.text.substr(0, a.text.find_last_not_of(' ') + 1);
        std::string y = b.text.substr(0, b.text.find_last_not_of(' ') + 1);
        if (x.empty() || y.empty()) continue;
        a.text = x;
        b.text = y;
    }
}

void Rewriter::operators(Nodes& seq)
{
    CheckDivisors(seq);
    for (Node& n : seq)
        if (n.isOp("/")) n.marked = true;
    for (size_t k = 0; k < seq.size(); ++k) {
        if (!seq[k].isOp("||")) continue;
        // Left end of the chain.
        size_t j = k;
        for (;;) {
            size_t u = UnitStartBackward(seq, j);
            if (u == npos) throw Error("SQL error: missing expression before ||");
            j = u;
            if (j > 0 && IsArith(seq[j - 1])) {
                const Node& op = seq[j - 1];
                bool binary = j >= 2 && IsValueEnd(seq[j - 2]) && seq[j - 2].kind != Node::Kind::OuterMark;
                if ((op.text == "+" || op.text == "-") && !binary) {
                    // A run of signs before the operand belongs to it.
                    --j;
                    while (j > 0 && (seq[j - 1].isOp("+") || seq[j - 1].isOp("-")) &&
                           !(j >= 2 && IsValueEnd(seq[j - 2]) && seq[j - 2].kind != Node::Kind::OuterMark))
                        --j;
                    break;
                }
                --j;
                continue;
            }
            break;
        }
        size_t left = j;
        // Right end of the chain.
        j = k + 1;
        for (;;) {
            while (j < seq.size() && (seq[j].isOp("+") || seq[j].isOp("-"))) ++j;
            size_t u = UnitEndForward(seq, j);
            if (u == npos) throw Error("SQL error: missing expression after ||");
            j = u;
            if (j < seq.size() && IsArith(seq[j])) {
                ++j;
                continue;
            }
            break;
        }
        size_t right = j;
        Nodes chain = Slice(seq, left, right);
        Node f = Spanning(MakeFunc("CONCAT", SplitOn(chain, "||")), seq[left], seq[right - 1]);
        seq.erase(seq.begin() + static_cast<long>(left), seq.begin() + static_cast<long>(right));
        seq.insert(seq.begin() + static_cast<long>(left), f);
        k = left;
    }
    DateArithmetic(seq);
    if (!ddl_) Arithmetic(seq);
    BlankPaddedLiterals(seq);
}

// Hierarchical queries as recursive queries:
//   SELECT list FROM t [alias] [WHERE w] [START WITH s] CONNECT BY c [ORDER SIBLINGS BY o]
// becomes
//   SELECT list FROM (WITH RECURSIVE ORBEX_TREE AS (
//       SELECT ORBEX_C.*, 1 ORBEX_LEVEL, <rank> ORBEX_PATH, <seen> FROM <rows> ORBEX_C WHERE s
//       UNION ALL
//       SELECT ORBEX_C.*, ORBEX_P.ORBEX_LEVEL + 1, ORBEX_P.ORBEX_PATH || <rank>, ...
//       FROM ORBEX_TREE ORBEX_P JOIN <rows> ORBEX_C ON c [AND no loop])
//     SELECT * FROM ORBEX_TREE) alias [WHERE w] ORDER BY ORBEX_PATH
// where <rows> numbers the rows of t in sibling order, PRIOR x reads the
// parent's x (ORBEX_P) and the other columns the child's (ORBEX_C). Rows come
// depth first, siblings in ORDER SIBLINGS BY order; WHERE filters the built
// tree; a row that is its own ancestor fails with ORA-01436; LEVEL is the depth.
void QualifyHierarchy(Nodes& nodes, const std::string& alias, bool prior)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        if (n.isWord("PRIOR")) {
            size_t e = UnitEndForward(nodes, i + 1);
            if (e == npos) throw Error("ORA-00936: missing expression after PRIOR");
            Nodes unit = Slice(nodes, i + 1, e);
            QualifyHierarchy(unit, alias, true);
            nodes.erase(nodes.begin() + static_cast<long>(i), nodes.begin() + static_cast<long>(e));
            nodes.insert(nodes.begin() + static_cast<long>(i), unit.begin(), unit.end());
            i += unit.size() - 1;
            continue;
        }
        if (n.kind == Node::Kind::Group && !StartsQuery(n.kids)) {
            QualifyHierarchy(n.kids, alias, prior);
            continue;
        }
        if (n.kind == Node::Kind::Case) {
            QualifyHierarchy(n.kids, alias, prior);
            continue;
        }
        if (n.kind == Node::Kind::Func) {
            for (Nodes& a : n.args) QualifyHierarchy(a, alias, prior);
            continue;
        }
        const std::string side = prior ? "ORBEX_P" : "ORBEX_C";
        if (n.isWord("LEVEL")) {
            n = MakeRaw(prior ? "ORBEX_P.ORBEX_LEVEL" : "(ORBEX_P.ORBEX_LEVEL + 1)");
            n.space = true;
            continue;
        }
        if (!IsName(n) || (i > 0 && nodes[i - 1].isOp("."))) continue;
        if (n.kind == Node::Kind::Word && (n.text == "NULL" || IsWordIn(n, {"TRUE", "FALSE"}))) continue;
        if (i + 1 < nodes.size() && nodes[i + 1].kind == Node::Kind::Group) continue; // a function
        if (i + 2 < nodes.size() && nodes[i + 1].isOp(".")) {
            if (n.text == alias) {
                bool sp = n.space;
                n = MakeWord(side);
                n.space = sp;
            }
            i += 2;
            continue;
        }
        Node q = MakeWord(side);
        q.space = n.space;
        n.space = false;
        Node dot = MakeOp(".");
        dot.space = false;
        nodes.insert(nodes.begin() + static_cast<long>(i), {q, dot});
        i += 2;
    }
}

void Hierarchical(Nodes& blk)
{
    size_t start = npos, connect = npos;
    for (size_t i = 0; i + 1 < blk.size(); ++i) {
        if (blk[i].isWord("START") && blk[i + 1].isWord("WITH") && start == npos) start = i;
        if (blk[i].isWord("CONNECT") && blk[i + 1].isWord("BY") && connect == npos) connect = i;
    }
    if (connect == npos) {
        if (start != npos) throw Error("ORA-01788: START WITH without CONNECT BY");
        return;
    }
    auto unsupported = [](const std::string& what) {
        return Error("ORA-00900: " + what + " is not supported by the database engine");
    };
    VisitListsConst(blk, [&](const Nodes& list) {
        for (const Node& n : list)
            if (IsWordIn(n, {"CONNECT_BY_ROOT", "SYS_CONNECT_BY_PATH", "CONNECT_BY_ISLEAF", "CONNECT_BY_ISCYCLE"}))
                throw unsupported(n.text + " in a CONNECT BY query");
    });
    if (connect + 2 < blk.size() && blk[connect + 2].isWord("NOCYCLE")) throw unsupported("CONNECT BY NOCYCLE");
    Clauses c = FindClauses(blk);
    if (c.from == npos) throw Error("ORA-00923: FROM keyword not found where expected");
    // Where the hierarchical clauses end.
    size_t first = std::min(start, connect), tail = first;
    while (tail < blk.size() && !IsWordIn(blk[tail], {"GROUP", "HAVING", "ORDER", "LIMIT"}) &&
           blk[tail].kind != Node::Kind::Limit)
        ++tail;
    if (c.where != npos && c.whereEnd > first) c.whereEnd = first;
    if (c.fromEnd > first) c.fromEnd = first;
    auto clauseEnd = [&](size_t b) {
        size_t e = b + 2;
        while (e < tail && !(blk[e].isWord("START") && e + 1 < tail && blk[e + 1].isWord("WITH")) &&
               !(blk[e].isWord("CONNECT") && e + 1 < tail && blk[e + 1].isWord("BY")))
            ++e;
        return e;
    };
    Nodes startCond = start == npos ? Nodes{} : Slice(blk, start + 2, clauseEnd(start));
    Nodes connectCond = Slice(blk, connect + 2, clauseEnd(connect));
    if (connectCond.empty() || (start != npos && startCond.empty()))
        throw Error("ORA-00936: missing expression in CONNECT BY");

    // One table or sub-query with an alias.
    Nodes from = Slice(blk, c.from + 1, c.fromEnd);
    for (const Node& n : from)
        if (n.isOp(",") || n.isWord("JOIN")) throw unsupported("CONNECT BY over a join");
    std::string alias;
    if (from.empty()) throw Error("ORA-00903: invalid table name");
    if (from[0].kind == Node::Kind::Group) {
        if (from.size() != 2 || !IsName(from[1])) throw unsupported("CONNECT BY over a sub-query without an alias");
        alias = from[1].text;
    } else {
        size_t e = ChainEnd(from, 0);
        if (e == from.size())
            alias = from[e - 1].text;
        else if (e + 1 == from.size() && IsName(from[e]))
            alias = from[e].text;
        else if (e + 2 == from.size() && from[e].isWord("AS") && IsName(from[e + 1]))
            alias = from[e + 1].text;
        else
            throw unsupported("CONNECT BY over this FROM clause");
        if (e == from.size()) {
            Node a = from[e - 1];
            a.space = true;
            from.push_back(a);
        }
    }
    bool hasPrior = false;
    VisitListsConst(connectCond, [&](const Nodes& list) {
        for (const Node& n : list)
            if (n.isWord("PRIOR")) hasPrior = true;
    });

    // ORDER SIBLINGS BY: the sibling order; ORDER BY stays an ORDER BY.
    Nodes siblings, order;
    size_t rest = tail;
    while (rest < blk.size() && !blk[rest].isWord("ORDER")) ++rest;
    if (rest + 2 < blk.size() && blk[rest + 1].isWord("SIBLINGS") && blk[rest + 2].isWord("BY")) {
        size_t e = rest + 3;
        while (e < blk.size() && blk[e].kind != Node::Kind::Limit && !blk[e].isWord("LIMIT")) ++e;
        siblings = Slice(blk, rest + 3, e);
        blk.erase(blk.begin() + static_cast<long>(rest), blk.begin() + static_cast<long>(e));
    }

    // The rows, numbered in sibling order.
    Nodes over;
    if (!siblings.empty()) {
        over = {MakeWord("ORDER"), MakeWord("BY")};
        AppendSpaced(over, siblings);
        OrderNulls(over);
    }
    Nodes rows = {MakeWord("SELECT"), MakeRaw(alias + ".*"), MakeOp(","),     MakeRaw("ROW_NUMBER() OVER"),
                  MakeGroup(over),    MakeRaw("ORBEX_RANK"), MakeWord("FROM")};
    AppendSpaced(rows, from);
    Node rowsGroup = MakeGroup(rows);

    // A row's place among its siblings as a fixed-width key (SIBLING_KEY):
    // the path of keys from the root sorts the tree depth first.
    const Node childKey = MakeFunc("SIBLING_KEY", {{MakeRaw("ORBEX_C.ORBEX_RANK")}});
    Nodes anchor = {MakeRaw("SELECT ORBEX_C.*, 1 ORBEX_LEVEL,"), childKey,
                    MakeRaw("ORBEX_PATH, ',' || ORBEX_C.ORBEX_RANK || ',' ORBEX_SEEN FROM"), rowsGroup,
                    MakeWord("ORBEX_C")};
    if (!startCond.empty()) {
        QualifyHierarchy(startCond, alias, false);
        // LEVEL in START WITH is 1.
        VisitLists(startCond, [](Nodes& list) {
            for (Node& n : list)
                if (n.kind == Node::Kind::Raw && n.text == "(ORBEX_P.ORBEX_LEVEL + 1)") n.text = "1";
        });
        anchor.push_back(MakeWord("WHERE"));
        anchor.push_back(MakeGroup(startCond));
    }
    QualifyHierarchy(connectCond, alias, false);
    Nodes step = {MakeRaw("SELECT ORBEX_C.*, ORBEX_P.ORBEX_LEVEL + 1, ORBEX_P.ORBEX_PATH ||"), childKey,
                  MakeRaw(", ORBEX_P.ORBEX_SEEN || ORBEX_C.ORBEX_RANK || ',' FROM ORBEX_TREE ORBEX_P JOIN"),
                  rowsGroup, MakeWord("ORBEX_C"), MakeWord("ON"), MakeGroup(connectCond)};
    if (hasPrior) {
        step.push_back(MakeWord("AND"));
        step.push_back(MakeFunc("CONNECT_CHECK", {{MakeRaw("ORBEX_P.ORBEX_SEEN")}, {MakeRaw("ORBEX_C.ORBEX_RANK")}}));
    }
    Nodes tree = {MakeRaw("WITH RECURSIVE ORBEX_TREE AS")};
    Nodes body = anchor;
    body.push_back(MakeWord("UNION"));
    body.push_back(MakeWord("ALL"));
    body.insert(body.end(), step.begin(), step.end());
    tree.push_back(MakeGroup(body));
    tree.push_back(MakeRaw("SELECT * FROM ORBEX_TREE"));
    Node treeGroup = MakeGroup(tree);
    treeGroup.space = true;
    Node aliasNode = MakeWord(alias);

    // LEVEL elsewhere in the block is the depth column.
    auto levels = [](Nodes& part) {
        VisitLists(part, [](Nodes& list) {
            for (Node& n : list)
                if (n.isWord("LEVEL")) {
                    bool sp = n.space;
                    n = MakeRaw("ORBEX_LEVEL");
                    n.space = sp;
                }
        });
    };
    Nodes head = Slice(blk, 0, c.from + 1);
    levels(head);
    Nodes where = c.where == npos ? Nodes{} : Slice(blk, c.where, c.whereEnd);
    levels(where);
    Nodes after = Slice(blk, tail, blk.size());
    levels(after);
    Nodes rebuilt = head;
    rebuilt.push_back(treeGroup);
    rebuilt.push_back(aliasNode);
    rebuilt.insert(rebuilt.end(), where.begin(), where.end());
    bool ordered = std::any_of(after.begin(), after.end(), [](const Node& n) { return n.isWord("ORDER"); });
    // Grouped rows and aggregates of the whole tree have no tree order (and a
    // server refuses to sort them by a column that is not grouped).
    if (std::any_of(after.begin(), after.end(), [](const Node& n) { return n.isWord("GROUP"); })) ordered = true;
    for (const Nodes& item : SplitOn(Slice(blk, c.listBegin, c.listEnd), ","))
        if (IsAggregateCall(item) && std::none_of(item.begin(), item.end(), [](const Node& n) { return n.isWord("OVER"); }))
            ordered = true;
    size_t limitAt = after.size();
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].kind == Node::Kind::Limit || after[i].isWord("LIMIT")) {
            limitAt = i;
            break;
        }
    rebuilt.insert(rebuilt.end(), after.begin(), after.begin() + static_cast<long>(limitAt));
    if (!ordered) rebuilt.push_back(MakeRaw("ORDER BY ORBEX_PATH"));
    rebuilt.insert(rebuilt.end(), after.begin() + static_cast<long>(limitAt), after.end());
    blk = std::move(rebuilt);
}

// 5. Query blocks.
void Rewriter::queryBlocks(Nodes& seq)
{
    auto blocks = FindBlocks(seq);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        Nodes blk = Slice(seq, it->first, it->second);
        Hierarchical(blk);
        // FOR UPDATE [OF ...] [NOWAIT | WAIT n | SKIP LOCKED]: rows are not locked here.
        for (size_t i = 0; i + 1 < blk.size(); ++i)
            if (blk[i].isWord("FOR") && blk[i + 1].isWord("UPDATE")) {
                blk.resize(i);
                break;
            }
        if (columns_) implicitConversions(blk);
        outerJoins(blk);
        if (rownumLimit(blk)) {
            bool compound =
                (it->second < seq.size() && IsWordIn(seq[it->second], {"UNION", "INTERSECT", "MINUS", "EXCEPT"})) ||
                (it->first > 0 && IsWordIn(seq[it->first - 1], {"UNION", "INTERSECT", "MINUS", "EXCEPT", "ALL"}));
            if (compound) {
                Node g = MakeGroup(blk);
                blk = {MakeWord("SELECT"), MakeOp("*"), MakeWord("FROM"), g};
            }
        }
        seq.erase(seq.begin() + static_cast<long>(it->first), seq.begin() + static_cast<long>(it->second));
        seq.insert(seq.begin() + static_cast<long>(it->first), blk.begin(), blk.end());
    }
}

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

Nodes JoinAnd(const std::vector<Nodes>& terms, bool wrap)
{
    Nodes out;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i) out.push_back(MakeWord("AND"));
        if (wrap)
            out.push_back(MakeGroup(terms[i]));
        else
            out.insert(out.end(), terms[i].begin(), terms[i].end());
    }
    return out;
}

void Rewriter::outerJoins(Nodes& blk)
{
    Clauses c = FindClauses(blk);
    if (c.where == npos) return;
    Nodes whereNodes = Slice(blk, c.where + 1, c.whereEnd);
    if (!Contains(whereNodes, Node::Kind::OuterMark)) return;
    if (c.from == npos) throw Error("SQL error: outer-join marker (+) in a query without FROM");

    std::vector<Nodes> items = SplitOn(Slice(blk, c.from + 1, c.fromEnd), ",");
    std::vector<std::string> names;
    for (const Nodes& item : items) {
        if (item.empty()) throw Error("SQL error: missing table in FROM");
        for (const Node& n : item)
            if (IsWordIn(n, {"JOIN", "ON", "USING"}))
                throw Error("ORA-25156: old style outer join (+) cannot be used with ANSI joins");
        std::string name;
        if (item[0].kind == Node::Kind::Group) {
            if (item.size() < 2 || !IsName(item.back()))
                throw Error("SQL error: a sub-query in FROM needs an alias when (+) is used");
            name = item.back().text;
        } else {
            size_t e = ChainEnd(item, 0);
            name = e < item.size() && IsName(item.back()) ? item.back().text : item[e - 1].text;
        }
        names.push_back(name);
    }
    auto indexOf = [&](const std::string& name) -> size_t {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return npos;
    };

    std::vector<Nodes> kept;
    std::vector<std::vector<Nodes>> onConds(items.size());
    std::vector<std::set<size_t>> deps(items.size());
    for (Nodes& term : Conjuncts(whereNodes)) {
        if (!Contains(term, Node::Kind::OuterMark)) {
            kept.push_back(term);
            continue;
        }
        for (const Node& n : term)
            if (n.isWord("OR")) throw Error("ORA-01719: outer join operator (+) not allowed in operand of OR or IN");
        std::set<std::string> marked = TakeOuterMarks(term);
        if (marked.size() != 1) throw Error("ORA-01468: a predicate may reference only one outer-joined table");
        size_t opt = indexOf(*marked.begin());
        if (opt == npos)
            throw Error("SQL error: outer-join marker (+) on " + *marked.begin() + ", which is not in FROM");
        for (const std::string& q : Qualifiers(term)) {
            size_t d = indexOf(q);
            if (d != npos && d != opt) deps[opt].insert(d);
        }
        onConds[opt].push_back(std::move(term));
    }

    std::vector<size_t> order;
    std::vector<bool> placed(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i)
        if (onConds[i].empty()) {
            order.push_back(i);
            placed[i] = true;
        }
    if (order.empty()) throw Error("ORA-01416: two tables cannot be outer-joined to each other");
    size_t fixedCount = order.size();
    while (order.size() < items.size()) {
        bool progress = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (placed[i]) continue;
            bool ready = std::all_of(deps[i].begin(), deps[i].end(), [&](size_t d) { return placed[d]; });
            if (!ready) continue;
            order.push_back(i);
            placed[i] = true;
            progress = true;
            break;
        }
        if (!progress) throw Error("ORA-01416: two tables cannot be outer-joined to each other");
    }

    Nodes from;
    for (size_t k = 0; k < order.size(); ++k) {
        const Nodes& item = items[order[k]];
        if (k < fixedCount) {
            if (k) {
                Node comma = MakeOp(",");
                comma.marked = true;
                comma.space = false;
                from.push_back(comma);
            }
        } else {
            from.push_back(MakeWord("LEFT"));
            from.push_back(MakeWord("JOIN"));
        }
        from.insert(from.end(), item.begin(), item.end());
        if (k >= fixedCount) {
            from.push_back(MakeWord("ON"));
            Nodes on = JoinAnd(onConds[order[k]], true);
            from.insert(from.end(), on.begin(), on.end());
        }
    }

    Nodes rebuilt = Slice(blk, 0, c.from + 1);
    // A bare * keeps Oracle's column order (the FROM order as written).
    bool reordered = false;
    for (size_t k = 0; k < order.size(); ++k) reordered = reordered || order[k] != k;
    if (reordered) {
        Nodes list;
        for (size_t i = c.listBegin; i < c.listEnd; ++i) {
            bool bareStar = blk[i].isOp("*") && (i == c.listBegin || blk[i - 1].isOp(","));
            if (!bareStar) {
                list.push_back(blk[i]);
                continue;
            }
            for (size_t t = 0; t < names.size(); ++t) {
                if (t) list.push_back(MakeOp(","));
                Node q = items[t][0].kind == Node::Kind::Group || IsName(items[t].back())
                             ? items[t].back()
                             : items[t][ChainEnd(items[t], 0) - 1];
                list.push_back(q);
                list.push_back(MakeOp("."));
                list.back().space = false;
                list.push_back(MakeOp("*"));
                list.back().space = false;
            }
        }
        rebuilt = Slice(blk, 0, c.listBegin);
        rebuilt.insert(rebuilt.end(), list.begin(), list.end());
        rebuilt.push_back(blk[c.from]);
    }
    rebuilt.insert(rebuilt.end(), from.begin(), from.end());
    if (!kept.empty()) {
        rebuilt.push_back(blk[c.where]);
        Nodes w = JoinAnd(kept, false);
        rebuilt.insert(rebuilt.end(), w.begin(), w.end());
    }
    rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(c.whereEnd), blk.end());
    blk = std::move(rebuilt);
}

bool Rewriter::rownumLimit(Nodes& blk)
{
    Clauses c = FindClauses(blk);
    if (c.where == npos) return false;
    Nodes whereNodes = Slice(blk, c.where + 1, c.whereEnd);
    if (!Contains(whereNodes, Node::Kind::Func, "ROWNUM")) return false;
    auto isRownum = [](const Node& n) { return n.kind == Node::Kind::Func && n.text == "ROWNUM"; };
    std::vector<Nodes> kept;
    Nodes limit;
    for (Nodes& term : Conjuncts(whereNodes)) {
        if (!Contains(term, Node::Kind::Func, "ROWNUM")) {
            kept.push_back(term);
            continue;
        }
        // ROWNUM <op> n  or  n <op> ROWNUM
        if (term.size() >= 3 && limit.empty()) {
            std::string op;
            Nodes value;
            if (isRownum(term[0]) && term[1].kind == Node::Kind::Op) {
                op = term[1].text;
                value = Slice(term, 2, term.size());
            } else if (isRownum(term.back()) && term[term.size() - 2].kind == Node::Kind::Op) {
                op = term[term.size() - 2].text;
                value = Slice(term, 0, term.size() - 2);
                if (op == ">=")
                    op = "<=";
                else if (op == ">")
                    op = "<";
                else if (op != "=")
                    op.clear();
            }
            bool simple = !value.empty() && !Contains(value, Node::Kind::Func, "ROWNUM");
            if (simple && (op == "<=" || op == "<" || op == "=")) {
                if (op == "<=")
                    limit = value;
                else if (op == "<") {
                    if (value.size() == 1 && value[0].kind == Node::Kind::Number &&
                        value[0].text.find_first_of(".eE") == std::string::npos)
                        limit = {MakeNumber(std::to_string(std::max(0LL, std::stoll(value[0].text) - 1)))};
                    else {
                        Nodes expr = {MakeGroup(value), MakeOp("-"), MakeNumber("1")};
                        limit = {MakeGroup(expr)};
                    }
                } else {
                    // ROWNUM = 1 gives the first row; ROWNUM = k > 1 gives none.
                    bool one = value.size() == 1 && value[0].kind == Node::Kind::Number && value[0].text == "1";
                    limit = {MakeNumber(one ? "1" : "0")};
                }
                continue;
            }
        }
        throw Error("SQL error: ROWNUM in WHERE is supported only as ROWNUM <= n, ROWNUM < n or ROWNUM = 1");
    }
    Nodes rebuilt = Slice(blk, 0, c.where);
    if (!kept.empty()) {
        rebuilt.push_back(blk[c.where]);
        Nodes w = JoinAnd(kept, false);
        rebuilt.insert(rebuilt.end(), w.begin(), w.end());
    }
    rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(c.whereEnd), blk.end());
    Node l;
    l.kind = Node::Kind::Limit;
    l.space = true;
    l.kids = limit;
    rebuilt.push_back(l);
    blk = std::move(rebuilt);
    return true;
}

// Values stored into NUMBER(p,s) columns are rounded to the scale s, half
// away from zero, as Oracle stores them (NUMBER(p) and INTEGER: scale 0);
// text that is not a number fails with ORA-01722. The value written becomes
// STORE_NUMBER(value, s), which the emitter spells for its backend.
std::optional<int> StoredScale(const std::string& type)
{
    if (type == "INTEGER" || type == "INT" || type == "SMALLINT") return 0;
    if (type.compare(0, 6, "NUMBER") != 0 && type.compare(0, 7, "NUMERIC") != 0 && type.compare(0, 7, "DECIMAL") != 0)
        return std::nullopt;
    size_t lp = type.find('(');
    if (lp == std::string::npos) return std::nullopt;
    int p = 0, sc = 0;
    int n = std::sscanf(type.c_str() + lp + 1, "%d , %d", &p, &sc);
    if (n < 1 || p <= 0) return std::nullopt;
    return n == 1 ? 0 : sc;
}

// Wraps the expression of one value (an alias after it stays outside).
void WrapStoredValue(Nodes& item, int scale, bool aliased)
{
    if (item.empty()) return;
    size_t keep = aliased && HasAlias(item) ? (item[item.size() - 2].isWord("AS") ? 2 : 1) : 0;
    Nodes expr = Slice(item, 0, item.size() - keep);
    if (expr.empty()) return;
    Node f = MakeFunc("STORE_NUMBER", {expr, {MakeNumber(std::to_string(scale))}});
    f.space = expr.front().space;
    f.pos = expr.front().pos;
    f.end = expr.back().end;
    Nodes rebuilt{f};
    rebuilt.insert(rebuilt.end(), item.end() - static_cast<long>(keep), item.end());
    item = std::move(rebuilt);
}

Nodes JoinCommas(const std::vector<Nodes>& items)
{
    Nodes out;
    for (size_t k = 0; k < items.size(); ++k) {
        if (k) out.push_back(MakeOp(","));
        out.insert(out.end(), items[k].begin(), items[k].end());
    }
    return out;
}

// The select lists of the query blocks of `seq` from `from` on get their
// items wrapped by position.
void WrapSelectLists(Nodes& seq, size_t from, const std::vector<std::optional<int>>& scales)
{
    auto blocks = FindBlocks(seq);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        if (it->first < from) continue;
        Nodes blk = Slice(seq, it->first, it->second);
        Clauses c = FindClauses(blk);
        std::vector<Nodes> items = SplitOn(Slice(blk, c.listBegin, c.listEnd), ",");
        if (items.size() != scales.size()) continue;
        for (size_t k = 0; k < items.size(); ++k)
            if (scales[k] && !items[k].empty() && !items[k].back().isOp("*"))
                WrapStoredValue(items[k], *scales[k], true);
        Nodes rebuilt = Slice(blk, 0, c.listBegin);
        Nodes list = JoinCommas(items);
        rebuilt.insert(rebuilt.end(), list.begin(), list.end());
        rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(c.listEnd), blk.end());
        seq.erase(seq.begin() + static_cast<long>(it->first), seq.begin() + static_cast<long>(it->second));
        seq.insert(seq.begin() + static_cast<long>(it->first), rebuilt.begin(), rebuilt.end());
    }
}

// INSERT INTO [schema.]table [alias] (columns) VALUES (...) | query
void Rewriter::roundInsertedNumbers(Nodes& nodes)
{
    if (nodes.size() < 5 || !nodes[1].isWord("INTO") || nodes[2].kind != Node::Kind::Word) return;
    size_t e = ChainEnd(nodes, 2);
    if (e != 3 && e != 5) return;
    std::string schema = e == 5 ? nodes[2].text : "", table = nodes[e - 1].text;
    size_t g = e;
    if (g < nodes.size() && IsName(nodes[g])) ++g;
    if (g + 1 >= nodes.size() || nodes[g].kind != Node::Kind::Group || StartsQuery(nodes[g].kids)) return;
    std::vector<std::optional<int>> scales;
    bool any = false;
    for (const Nodes& col : SplitOn(nodes[g].kids, ",")) {
        if (col.empty() || !IsName(col.back())) return;
        std::optional<std::string> type = columns_(schema, table, col.back().text);
        scales.push_back(type ? StoredScale(*type) : std::nullopt);
        any = any || scales.back().has_value();
    }
    if (!any) return;
    size_t v = g + 1;
    if (nodes[v].isWord("VALUES")) {
        if (v + 1 >= nodes.size() || nodes[v + 1].kind != Node::Kind::Group) return;
        std::vector<Nodes> items = SplitOn(nodes[v + 1].kids, ",");
        if (items.size() != scales.size()) return;
        for (size_t k = 0; k < items.size(); ++k)
            if (scales[k]) WrapStoredValue(items[k], *scales[k], false);
        nodes[v + 1].kids = JoinCommas(items);
    } else if (nodes[v].kind == Node::Kind::Group && StartsQuery(nodes[v].kids)) {
        WrapSelectLists(nodes[v].kids, 0, scales);
    } else {
        WrapSelectLists(nodes, v, scales);
    }
}

// UPDATE [schema.]table [AS alias] SET col = expr, ...
void Rewriter::roundUpdatedNumbers(Nodes& nodes)
{
    if (nodes.size() < 4 || nodes[1].kind != Node::Kind::Word) return;
    size_t e = ChainEnd(nodes, 1);
    if (e != 2 && e != 4) return;
    std::string schema = e == 4 ? nodes[1].text : "", table = nodes[e - 1].text;
    auto set = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.isWord("SET"); });
    if (set == nodes.end()) return;
    size_t s = static_cast<size_t>(set - nodes.begin());
    size_t w = s + 1;
    while (w < nodes.size() && !IsWordIn(nodes[w], {"WHERE", "RETURNING"})) ++w;
    std::vector<Nodes> assigns = SplitOn(Slice(nodes, s + 1, w), ",");
    bool changed = false;
    for (Nodes& a : assigns) {
        if (a.size() < 3 || !IsName(a[0]) || !a[1].isOp("=")) continue;
        std::optional<std::string> type = columns_(schema, table, a[0].text);
        std::optional<int> scale = type ? StoredScale(*type) : std::nullopt;
        if (!scale) continue;
        Nodes value = Slice(a, 2, a.size());
        WrapStoredValue(value, *scale, false);
        a.resize(2);
        a.insert(a.end(), value.begin(), value.end());
        changed = true;
    }
    if (!changed) return;
    Nodes rebuilt = Slice(nodes, 0, s + 1);
    Nodes list = JoinCommas(assigns);
    rebuilt.insert(rebuilt.end(), list.begin(), list.end());
    rebuilt.insert(rebuilt.end(), nodes.begin() + static_cast<long>(w), nodes.end());
    nodes = std::move(rebuilt);
}

// Statements.
RewrittenStep Rewriter::dml(Nodes nodes)
{
    const std::string verb = nodes[0].text;
    if (verb == "DELETE" && !(nodes.size() > 1 && nodes[1].isWord("FROM"))) {
        Node from = MakeWord("FROM");
        nodes.insert(nodes.begin() + 1, from);
    }
    // The target table: UPDATE t [alias] / DELETE FROM t [alias] -> "AS alias".
    size_t t = verb == "DELETE" ? 2 : 1;
    if ((verb == "UPDATE" || verb == "DELETE") && t < nodes.size() && IsName(nodes[t])) {
        size_t e = ChainEnd(nodes, t);
        if (e < nodes.size() && IsName(nodes[e])) nodes.insert(nodes.begin() + static_cast<long>(e), MakeWord("AS"));
    }
    if (verb == "UPDATE") {
        // SET T.COL = ... -> SET COL = ...
        auto set = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.isWord("SET"); });
        if (set != nodes.end()) {
            size_t s = static_cast<size_t>(set - nodes.begin());
            size_t w = s + 1;
            while (w < nodes.size() && !IsWordIn(nodes[w], {"WHERE", "RETURNING"})) ++w;
            std::vector<Nodes> assigns = SplitOn(Slice(nodes, s + 1, w), ",");
            Nodes list;
            for (size_t k = 0; k < assigns.size(); ++k) {
                Nodes& a = assigns[k];
                if (a.size() > 3 && IsName(a[0]) && a[1].isOp(".") && IsName(a[2]) && a[3].isOp("=")) {
                    bool space = a[0].space;
                    a.erase(a.begin(), a.begin() + 2);
                    a[0].space = space || k > 0;
                }
                if (k) list.push_back(MakeOp(","));
                list.insert(list.end(), a.begin(), a.end());
            }
            Nodes rebuilt = Slice(nodes, 0, s + 1);
            rebuilt.insert(rebuilt.end(), list.begin(), list.end());
            rebuilt.insert(rebuilt.end(), nodes.begin() + static_cast<long>(w), nodes.end());
            nodes = std::move(rebuilt);
        }
    }
    sequence(nodes);
    if (columns_ && verb == "INSERT") roundInsertedNumbers(nodes);
    if (columns_ && verb == "UPDATE") roundUpdatedNumbers(nodes);
    if (columns_ && (verb == "UPDATE" || verb == "DELETE")) {
        // The target table is the one table the WHERE sees.
        size_t tb = verb == "DELETE" ? 2 : 1;
        auto where = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.isWord("WHERE"); });
        if (tb < nodes.size() && nodes[tb].kind == Node::Kind::Word && where != nodes.end()) {
            size_t e = ChainEnd(nodes, tb);
            std::string schema = e == tb + 3 ? nodes[tb].text : "", table = nodes[e - 1].text, alias = table;
            if (e + 1 < nodes.size() && nodes[e].isWord("AS")) alias = nodes[e + 1].text;
            if (e == tb + 1 || e == tb + 3) {
                size_t w = static_cast<size_t>(where - nodes.begin());
                size_t we = w + 1;
                while (we < nodes.size() && !nodes[we].isWord("RETURNING")) ++we;
                Nodes cond = Slice(nodes, w + 1, we);
                convertComparisons(cond, {{alias, schema, table}});
                Nodes rebuilt = Slice(nodes, 0, w + 1);
                rebuilt.insert(rebuilt.end(), cond.begin(), cond.end());
                rebuilt.insert(rebuilt.end(), nodes.begin() + static_cast<long>(we), nodes.end());
                nodes = std::move(rebuilt);
            }
        }
    }
    RewrittenStep step;
    step.nodes = std::move(nodes);
    return step;
}

// MERGE INTO target [alias] USING source [alias] ON (condition)
//   WHEN MATCHED THEN UPDATE SET ... [WHERE ...]
//   WHEN NOT MATCHED THEN INSERT [(columns)] VALUES (...) [WHERE ...]
// runs as two statements that succeed or fail together:
//   UPDATE target [alias] SET col = (SELECT value FROM source WHERE condition), ...
//     WHERE EXISTS (SELECT 1 FROM source WHERE condition)
//   INSERT INTO target [(columns)] SELECT values FROM source
//     WHERE NOT EXISTS (SELECT 1 FROM target [alias] WHERE condition)
// The update runs first, so the rows it changes are not inserted again.
std::vector<RewrittenStep> Rewriter::merge(const Nodes& nodes)
{
    auto unsupported = [](const std::string& what) {
        return Error("ORA-00900: " + what + " is not supported by the database engine");
    };
    auto malformed = []() { return Error("ORA-00969: missing ON keyword or malformed MERGE INTO ... USING ... ON"); };
    if (nodes.size() < 8 || !nodes[1].isWord("INTO") || !IsName(nodes[2])) throw malformed();
    size_t te = ChainEnd(nodes, 2);
    Nodes target = Slice(nodes, 2, te);
    Nodes targetAlias;
    size_t u = te;
    if (u < nodes.size() && IsName(nodes[u])) targetAlias = {nodes[u++]};
    if (u >= nodes.size() || !nodes[u].isWord("USING")) throw malformed();
    size_t on = u + 1;
    while (on < nodes.size() && !nodes[on].isWord("ON")) ++on;
    if (on + 1 >= nodes.size() || on == u + 1 || nodes[on + 1].kind != Node::Kind::Group) throw malformed();
    Nodes source = Slice(nodes, u + 1, on);
    Nodes cond = nodes[on + 1].kids;
    if (cond.empty()) throw malformed();

    Nodes setList, updateWhere, insertColumns, insertValues, insertWhere;
    bool hasUpdate = false, hasInsert = false;
    size_t i = on + 2;
    while (i < nodes.size()) {
        size_t e = i + 1;
        while (e < nodes.size() && !nodes[e].isWord("WHEN")) ++e;
        Nodes clause = Slice(nodes, i, e);
        i = e;
        bool notMatched = clause.size() > 3 && clause[1].isWord("NOT");
        size_t t = notMatched ? 3 : 2;
        if (!clause[0].isWord("WHEN") || t + 1 >= clause.size() || !clause[t - 1].isWord("MATCHED") ||
            !clause[t].isWord("THEN"))
            throw malformed();
        const Node& verb = clause[t + 1];
        if (!notMatched && verb.isWord("UPDATE") && !hasUpdate) {
            if (t + 2 >= clause.size() || !clause[t + 2].isWord("SET")) throw malformed();
            for (const Node& n : clause)
                if (n.isWord("DELETE")) throw unsupported("MERGE ... WHEN MATCHED THEN UPDATE ... DELETE WHERE");
            size_t w = t + 3;
            while (w < clause.size() && !clause[w].isWord("WHERE")) ++w;
            setList = Slice(clause, t + 3, w);
            if (w < clause.size()) updateWhere = Slice(clause, w + 1, clause.size());
            hasUpdate = true;
        } else if (notMatched && verb.isWord("INSERT") && !hasInsert) {
            size_t v = t + 2;
            if (v < clause.size() && clause[v].kind == Node::Kind::Group) insertColumns = {clause[v++]};
            if (v + 1 >= clause.size() || !clause[v].isWord("VALUES") || clause[v + 1].kind != Node::Kind::Group)
                throw malformed();
            insertValues = clause[v + 1].kids;
            if (v + 2 < clause.size()) {
                if (!clause[v + 2].isWord("WHERE")) throw malformed();
                insertWhere = Slice(clause, v + 3, clause.size());
            }
            hasInsert = true;
        } else if (!notMatched && verb.isWord("DELETE")) {
            throw unsupported("MERGE ... WHEN MATCHED THEN DELETE");
        } else {
            throw malformed();
        }
    }
    if (!hasUpdate && !hasInsert) throw malformed();

    auto condition = [&](const Nodes& extra) {
        Nodes c = {MakeGroup(cond)};
        if (!extra.empty()) {
            c.push_back(MakeWord("AND"));
            c.push_back(MakeGroup(extra));
        }
        return c;
    };
    auto fromSource = [&](Nodes select, const Nodes& extra) {
        select.push_back(MakeWord("FROM"));
        AppendSpaced(select, source);
        select.push_back(MakeWord("WHERE"));
        Nodes c = condition(extra);
        select.insert(select.end(), c.begin(), c.end());
        return select;
    };
    std::vector<RewrittenStep> steps;
    if (hasUpdate) {
        Nodes upd = {MakeWord("UPDATE")};
        AppendSpaced(upd, target);
        AppendSpaced(upd, targetAlias);
        upd.push_back(MakeWord("SET"));
        bool first = true;
        for (const Nodes& a : SplitOn(setList, ",")) {
            auto eq = std::find_if(a.begin(), a.end(), [](const Node& n) { return n.isOp("="); });
            if (a.empty() || eq == a.end() || eq == a.begin() || eq + 1 == a.end()) throw malformed();
            if (!first) upd.push_back(MakeOp(","));
            first = false;
            AppendSpaced(upd, Nodes(a.begin(), eq));
            upd.push_back(MakeOp("="));
            Nodes value = {MakeWord("SELECT")};
            AppendSpaced(value, Nodes(eq + 1, a.end()));
            upd.push_back(MakeGroup(fromSource(value, updateWhere)));
        }
        upd.push_back(MakeWord("WHERE"));
        upd.push_back(MakeWord("EXISTS"));
        upd.push_back(MakeGroup(fromSource({MakeWord("SELECT"), MakeNumber("1")}, updateWhere)));
        steps.push_back(dml(std::move(upd)));
    }
    if (hasInsert) {
        Nodes ins = {MakeWord("INSERT"), MakeWord("INTO")};
        AppendSpaced(ins, target);
        ins.insert(ins.end(), insertColumns.begin(), insertColumns.end());
        Nodes select = {MakeWord("SELECT")};
        AppendSpaced(select, insertValues);
        select.push_back(MakeWord("FROM"));
        AppendSpaced(select, source);
        select.push_back(MakeWord("WHERE"));
        select.push_back(MakeWord("NOT"));
        select.push_back(MakeWord("EXISTS"));
        Nodes probe = {MakeWord("SELECT"), MakeNumber("1"), MakeWord("FROM")};
        AppendSpaced(probe, target);
        AppendSpaced(probe, targetAlias);
        probe.push_back(MakeWord("WHERE"));
        AppendSpaced(probe, cond);
        select.push_back(MakeGroup(probe));
        if (!insertWhere.empty()) {
            select.push_back(MakeWord("AND"));
            select.push_back(MakeGroup(insertWhere));
        }
        ins.insert(ins.end(), select.begin(), select.end());
        steps.push_back(dml(std::move(ins)));
    }
    for (RewrittenStep& st : steps) st.atomic = true;
    return steps;
}

RewrittenStep Rewriter::setRole(const Nodes& nodes)
{
    RewrittenStep step;
    Nodes rest = Slice(nodes, 2, nodes.size());
    if (rest.empty()) throw Error("SQL error: SET ROLE without a role");
    if (rest.size() >= 1 && IsWordIn(rest[0], {"ALL", "NONE"})) return step; // nothing to check
    Nodes call = {MakeWord("SELECT")};
    bool first = true;
    for (const Nodes& r : SplitOn(rest, ",")) {
        if (r.empty() || !IsName(r[0])) throw Error("SQL error: malformed SET ROLE statement");
        std::vector<Nodes> args = {{MakeString(r[0].text)}};
        if (r.size() == 1) {
            args.push_back({MakeWord("NULL")});
        } else if (r.size() == 4 && r[1].isWord("IDENTIFIED") && r[2].isWord("BY") &&
                   (r[3].kind == Node::Kind::Word || r[3].kind == Node::Kind::Quoted ||
                    r[3].kind == Node::Kind::String)) {
            std::string password =
                r[3].kind == Node::Kind::Word ? src_.substr(r[3].pos, r[3].end - r[3].pos) : r[3].text;
            // Bound, never written into the statement: the server's log and
            // the statement caches never see it.
            Node param;
            param.kind = Node::Kind::Param;
            param.text = "ORBEX$ROLE_PASSWORD_" + std::to_string(step.secrets.size() + 1);
            param.space = true;
            step.secrets.emplace_back(param.text, password);
            args.push_back({param});
        } else {
            throw Error("SQL error: malformed SET ROLE statement");
        }
        if (!first) call.push_back(MakeOp(","));
        first = false;
        call.push_back(MakeFunc("SET_ROLE", args));
    }
    step.nodes = std::move(call);
    return step;
}

std::vector<RewrittenStep> Rewriter::callProcedure(const Nodes& stmt)
{
    if (!IsName(stmt[0]) || stmt[0].kind != Node::Kind::Word)
        throw Error("PLS-00103: unexpected symbol in an anonymous block");
    size_t end = ChainEnd(stmt, 0);
    bool hasCall = end < stmt.size() && stmt[end].kind == Node::Kind::Group;
    size_t after = hasCall ? end + 1 : end;
    if (after != stmt.size()) {
        if (after < stmt.size() && stmt[after].isOp(":="))
            throw Error("PLS-00103: assignments are not supported in an anonymous block");
        throw Error("PLS-00103: unexpected symbol after " + stmt[end - 1].text + " in an anonymous block");
    }
    std::vector<std::string> parts;
    for (size_t j = 0; j < end; j += 2) parts.push_back(stmt[j].text);
    if (parts.size() < 2 || parts.size() > 3)
        throw Error("PLS-00201: identifier '" + parts[0] + "' must be declared (unknown routine)");
    std::string o = parts[0], p = parts.size() == 3 ? parts[1] : "", n = parts.back();
    std::optional<Routine> r = lookup(o, p, n);
    std::string full = RoutineName(o, p, n);
    if (!r) throw Error("PLS-00201: identifier '" + full + "' must be declared (unknown routine)");
    if (r->kind != Routine::Kind::Procedure)
        throw Error("PLS-00221: '" + full + "' is not a procedure or is undefined");
    std::vector<Nodes> args;
    if (hasCall) {
        Node g = stmt[end];
        sequence(g.kids);
        args = Arguments(g);
        for (const Nodes& a : args)
            for (const Node& x : a)
                if (x.isOp("=>")) throw Error("PLS-00103: named arguments (=>) are not supported");
    }
    if (args.size() != r->params.size())
        throw Error("PLS-00306: wrong number or types of arguments in call to '" + full + "'");
    if (depth_ + 1 > kMaxDepth)
        throw Error("Routine " + full + ": calls nested too deeply (a routine that calls itself?)");
    std::vector<RewrittenStep> steps;
    try {
        Nodes body = ParseSql(r->body);
        Rewriter child(r->body, routines_, depth_ + 1, columns_);
        if (body.size() == 1 && body[0].kind == Node::Kind::Block)
            steps = child.blockStatements(body[0].kids, true);
        else if (body.size() == 2 && body[0].kind == Node::Kind::Block && body[1].isOp(";"))
            steps = child.blockStatements(body[0].kids, true);
        else
            steps = child.blockStatements(body, true);
    } catch (const Error& e) {
        throw Error("Routine " + full + ": " + e.what());
    }
    for (RewrittenStep& s : steps) Substitute(s.nodes, *r, args, full);
    return steps;
}

std::vector<RewrittenStep> Rewriter::blockStatements(const Nodes& kids, bool lenientEnd)
{
    std::vector<RewrittenStep> steps;
    std::vector<Nodes> stmts = SplitOn(kids, ";");
    if (!stmts.back().empty() && !lenientEnd) throw Error("PLS-00103: missing ';' before END in an anonymous block");
    for (Nodes& stmt : stmts) {
        if (stmt.empty()) continue;
        const Node& s0 = stmt[0];
        if (s0.kind == Node::Kind::Block) {
            if (stmt.size() != 1) throw Error("PLS-00103: missing ';' after END in an anonymous block");
            auto inner = blockStatements(s0.kids, false);
            steps.insert(steps.end(), inner.begin(), inner.end());
            continue;
        }
        if (s0.isWord("NULL") && stmt.size() == 1) continue;
        if (s0.isWord("MERGE")) {
            auto merged = merge(stmt);
            steps.insert(steps.end(), merged.begin(), merged.end());
            continue;
        }
        if (IsWordIn(s0, {"INSERT", "UPDATE", "DELETE"})) {
            steps.push_back(dml(stmt));
            continue;
        }
        if (IsWordIn(s0, {"SELECT", "DECLARE", "IF", "FOR", "LOOP", "WHILE", "EXECUTE", "RAISE", "COMMIT", "ROLLBACK",
                          "SAVEPOINT", "RETURN", "GOTO", "OPEN", "FETCH", "CLOSE", "EXIT", "WITH"}))
            throw Error("PLS-00103: " + s0.text + " is not supported in an anonymous block");
        if (s0.kind == Node::Kind::Param) throw Error("PLS-00103: assignments are not supported in an anonymous block");
        auto called = callProcedure(stmt);
        steps.insert(steps.end(), called.begin(), called.end());
    }
    return steps;
}

std::vector<RewrittenStep> Rewriter::statement(Nodes nodes)
{
    if (!nodes.empty() && nodes.back().isOp(";")) nodes.pop_back();
    if (nodes.empty()) throw Error("ORA-00900: invalid SQL statement (the statement is empty)");
    if (nodes[0].isWord("DECLARE")) throw Error("PLS-00103: DECLARE sections are not supported in anonymous blocks");
    for (const Node& n : nodes)
        if (n.isOp(";")) throw Error("ORA-00911: invalid character ';' (send one statement at a time)");
    const Node& s0 = nodes[0];
    std::vector<RewrittenStep> steps;
    if (s0.kind == Node::Kind::Block) {
        if (nodes.size() != 1) throw Error("PLS-00103: text after END of an anonymous block");
        steps = blockStatements(s0.kids, false);
    } else if (IsWordIn(s0, {"SELECT", "WITH"}) || s0.kind == Node::Kind::Group) {
        RewrittenStep step;
        step.returnsRows = true;
        if (s0.isWord("SELECT")) {
            Clauses c = FindClauses(nodes);
            std::vector<Nodes> items = SplitOn(Slice(nodes, c.listBegin, c.listEnd), ",");
            for (size_t k = 0; k < items.size(); ++k) {
                Nodes item = items[k];
                if (item.empty() || item.back().isOp("*")) break;
                if (HasAlias(item)) item.resize(item.size() - (item[item.size() - 2].isWord("AS") ? 2 : 1));
                if (IsDateExpression(item)) step.dateTimeColumns.push_back(static_cast<int>(k));
            }
        }
        sequence(nodes);
        step.nodes = std::move(nodes);
        steps.push_back(std::move(step));
    } else if (s0.isWord("MERGE")) {
        steps = merge(nodes);
    } else if (IsWordIn(s0, {"INSERT", "UPDATE", "DELETE"})) {
        steps.push_back(dml(std::move(nodes)));
    } else if (s0.isWord("SET") && nodes.size() > 1 && nodes[1].isWord("ROLE")) {
        steps.push_back(setRole(nodes));
    } else if (s0.isWord("CALL")) {
        Nodes call = Slice(nodes, 1, nodes.size());
        if (call.empty()) throw Error("ORA-00900: invalid SQL statement (CALL without a routine)");
        steps = callProcedure(call);
    } else if (s0.isWord("ALTER") && nodes.size() > 1 && nodes[1].isWord("SESSION")) {
        // Session settings (NLS formats) have no meaning here: the functions use fixed formats.
    } else {
        ddl_ = IsWordIn(s0, {"CREATE", "DROP", "ALTER"});
        sequence(nodes);
        RewrittenStep step;
        step.nodes = std::move(nodes);
        steps.push_back(std::move(step));
    }
    if (steps.empty()) steps.emplace_back();
    return steps;
}

// Oracle reads a sequence once per row: every NEXTVAL of one sequence in a
// statement's row gives the same value, and CURRVAL in that row gives it too.
// The first reference of such a sequence (in the order SQLite evaluates a
// row: select list, SET, VALUES left to right) takes the next value; the
// others read the current one.
void OneNextvalPerRow(Nodes& nodes)
{
    std::set<std::string> advancing;
    VisitListsConst(nodes, [&](const Nodes& list) {
        for (const Node& n : list)
            if (n.kind == Node::Kind::Func && n.text == "NEXTVAL") advancing.insert(n.args[0][0].text);
    });
    if (advancing.empty()) return;
    std::set<std::string> taken;
    std::function<void(Nodes&)> walk = [&](Nodes& list) {
        for (Node& n : list) {
            // A sub-query merged into the query around it would read the
            // sequence once per reference of its column: keep it apart.
            if (n.kind == Node::Kind::Group && StartsQuery(n.kids) && Contains(n.kids, Node::Kind::Func, "NEXTVAL") &&
                !std::any_of(n.kids.begin(), n.kids.end(),
                             [](const Node& k) { return k.kind == Node::Kind::Limit || k.isWord("LIMIT"); }))
                n.kids.push_back(MakeRaw("LIMIT -1 OFFSET 0"));
            if (n.kind == Node::Kind::Func && (n.text == "NEXTVAL" || n.text == "CURRVAL") &&
                advancing.count(n.args[0][0].text)) {
                n.text = taken.insert(n.args[0][0].text).second ? "NEXTVAL" : "CURRVAL";
                continue;
            }
            walk(n.kids);
            for (Nodes& a : n.args) walk(a);
        }
    };
    walk(nodes);
}

} // namespace

std::vector<RewrittenStep> RewriteStatement(const std::string& source, const RoutineLookup& routines,
                                            const ColumnLookup& columns)
{
    Rewriter r(source, routines, 0, columns);
    std::vector<RewrittenStep> steps = r.statement(ParseSql(source));
    for (RewrittenStep& s : steps) OneNextvalPerRow(s.nodes);
    return steps;
}

} // namespace db::dialect
