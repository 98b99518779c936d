// Helpers over statement trees shared by the rewrite passes: names and
// reserved words, slices, conjuncts, clauses and query blocks of one level.
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect::rewriting {

// Small queries and edits over flat lists of sibling nodes, on which the rewrite passes build.
// Clause, conjunct and block searches look at one list only, so keywords inside a parenthesised
// group, which sit in that node's own list, do not disturb them. Positions are half-open index
// ranges into the list passed in and go stale once that list is edited. Contains, Qualifiers and
// TakeOuterMarks instead visit nested lists through the shared visitors. Malformed SQL is reported
// by throwing Error.
bool IsReserved(const std::string& w)
{
    // Built once, on the first call. The lookup is exact, so words must arrive in upper case to be
    // recognised.
    static const std::set<std::string> words = {
        "SELECT", "FROM",    "WHERE",     "AND",    "OR",     "NOT",       "AS",      "ON",     "IN",       "IS",
        "LIKE",   "BETWEEN", "WHEN",      "THEN",   "ELSE",   "END",       "CASE",    "SET",    "VALUES",   "INTO",
        "BY",     "GROUP",   "ORDER",     "HAVING", "UNION",  "INTERSECT", "MINUS",   "EXCEPT", "ALL",      "DISTINCT",
        "UNIQUE", "JOIN",    "LEFT",      "RIGHT",  "FULL",   "INNER",     "OUTER",   "CROSS",  "USING",    "EXISTS",
        "ANY",    "SOME",    "PRIOR",     "ESCAPE", "WITH",   "START",     "CONNECT", "FOR",    "ASC",      "DESC",
        "NULLS",  "OVER",    "PARTITION", "INSERT", "UPDATE", "DELETE",    "MERGE",   "LIMIT",  "RETURNING"};
    return words.count(w) > 0;
}

// Tells whether an operand can end at this node. Callers use it to separate a binary operator from
// a sign: in A - 1 the minus follows a value end, in SELECT -1 it follows a reserved word.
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
    // The marker closes a column as in A.X(+), so it counts as an end; callers that must not treat
    // it as an operand test for it separately.
    case Node::Kind::OuterMark:
        return true;
    default:
        return false;
    }
}

// A quoted name is accepted even when it spells a reserved word, since only plain words are
// checked against the list.
bool IsName(const Node& n)
{
    return (n.kind == Node::Kind::Word && !IsReserved(n.text)) || n.kind == Node::Kind::Quoted;
}
bool IsArith(const Node& n)
{
    return n.kind == Node::Kind::Op &&
           (n.text == "+" || n.text == "-" || n.text == "*" || n.text == "/" || n.text == "||");
}
// Only plain words match, so a quoted name or a string literal spelled FROM is not taken for the
// keyword.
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

// Gives a replacement node the source range and leading blank of the nodes it stands for, so the
// text around it keeps its spacing.
Node Spanning(Node n, const Node& first, const Node& last)
{
    n.pos = first.pos;
    n.end = last.end;
    n.space = first.space;
    return n;
}

// Copies [b, e). Nothing is checked, so b <= e <= v.size() must hold, and npos has to be ruled out
// beforehand.
Nodes Slice(const Nodes& v, size_t b, size_t e)
{
    return Nodes(v.begin() + static_cast<long>(b), v.begin() + static_cast<long>(e));
}

// Appends `part` to `out` with a blank before its first node.
void AppendSpaced(Nodes& out, Nodes part)
{
    // The part is a by-value copy, so setting the blank leaves the caller's nodes as they were.
    if (!part.empty()) part.front().space = true;
    out.insert(out.end(), part.begin(), part.end());
}

std::vector<Nodes> Arguments(const Node& group)
{
    // An empty group is a valid call without arguments, whereas an empty part between commas, as
    // in F(A,,B), throws below.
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
    // The node at i is not tested; the caller must know it is a name. For S.B.COL at 0, j goes 1,
    // 3, 5 and 5 is returned; for A.* it stays 1.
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
    // An OR inside parentheses belongs to the group's own list and does not stop the split.
    for (const Node& n : cond)
        if (n.isWord("OR")) return {cond};
    std::vector<Nodes> parts(1);
    // Counts BETWEENs still waiting for their AND. In A BETWEEN 1 AND 2 AND B = 3 the first AND
    // lowers it to 0 and stays in the term, the second one splits.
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
    // Catches a leading, trailing or doubled AND, and also an empty condition, which leaves the
    // single initial part empty.
    for (const Nodes& p : parts)
        if (p.empty()) throw Error("SQL error: missing condition around AND");
    return parts;
}


// A null text matches every node of the given kind.
bool Contains(const Nodes& nodes, Node::Kind kind, const char* text)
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
            // Starting in the middle of a dotted name would report B.COL of S.B.COL a second time,
            // so only the first part is considered.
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
            // A bare COL(+) cannot be assigned to a table here, hence the error. For S.B.COL(+)
            // the node three back is B, the same part Qualifiers reports.
            if (i < 3 || !list[i - 2].isOp(".") || !IsName(list[i - 3]))
                throw Error("SQL error: the column before (+) must name its table (TABLE.COLUMN(+)): " +
                            list[i - 1].text);
            tables.insert(list[i - 3].text);
            list.erase(list.begin() + static_cast<long>(i));
            // The erase moved the next node into position i; stepping back keeps the loop from
            // skipping it. The checks above guarantee i >= 3 here.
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
            // The position in r.params selects the argument, so args needs one entry per parameter
            // in the same order.
            auto it = std::find(r.params.begin(), r.params.end(), n.text);
            if (it == r.params.end()) throw Error("Routine " + full + ": unknown argument :" + n.text);
            bool space = n.space;
            // The group keeps the argument together: :X * 2 with A + B becomes (A + B) * 2.
            n = MakeGroup(args[static_cast<size_t>(it - r.params.begin())]);
            n.space = space;
            // Going on without descending leaves any :NAME inside the caller's expression alone,
            // even if it matches a parameter.
            continue;
        }
        Substitute(n.kids, r, args, full);
        for (Nodes& a : n.args) Substitute(a, r, args, full);
    }
}


// Expects SELECT at index 0. SELECT DISTINCT A FROM T WHERE X gives list [2, 3), from 3 with end
// 5, and where 5 with end 7: from and where point at their keywords, the ends just past the
// clause.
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
        // The loop increment then steps over the set operator. SELECT A UNION ALL SELECT B yields
        // (0, 2) and (4, 6); ALL is passed over because it is not SELECT.
        i = j;
    }
    return blocks;
}

// An alias is a trailing name after AS or directly after a value. In A.COL the node before COL is
// a dot, so COL is not mistaken for one.
bool HasAlias(const Nodes& item)
{
    if (item.size() < 2) return false;
    const Node& last = item.back();
    if (!(last.kind == Node::Kind::Quoted || (last.kind == Node::Kind::Word && !IsReserved(last.text)))) return false;
    const Node& prev = item[item.size() - 2];
    return prev.isWord("AS") || IsValueEnd(prev);
}

// Matches the spelled form, a word or a word plus its parenthesised group; nodes already turned
// into Func do not match, nor does a longer item such as SYSDATE + 1.
bool IsDateExpression(const Nodes& item)
{
    if (item.size() == 1 && IsWordIn(item[0], {"SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "LOCALTIMESTAMP"}))
        return true;
    return item.size() == 2 && item[1].kind == Node::Kind::Group &&
           IsWordIn(item[0], {"TO_DATE", "ADD_MONTHS", "LAST_DAY"});
}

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
        // FindClauses counts from the start of the slice, so b is added to get back to positions
        // in seq. Blocks without FROM add no range, so the result need not line up with the
        // blocks.
        Clauses c = FindClauses(Slice(seq, b, e));
        if (c.from != npos) ranges.emplace_back(b + c.from, b + c.fromEnd);
    }
    return ranges;
}

} // namespace db::dialect::rewriting
