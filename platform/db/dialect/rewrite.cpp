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
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect {

namespace rewriting {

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
                n.kids.push_back(MakeFence());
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

// The shape every rewritten tree has, whatever the statement: only calls
// carry arguments and each has its canonical name; a LIMIT has its count,
// a fence nothing; only queries in brackets are read as one value, and only
// divisions and the commas of FROM lists are marked.
[[maybe_unused]] bool WellShaped(const Nodes& nodes)
{
    for (const Node& n : nodes) {
        if (n.kind == Node::Kind::Func ? n.text.empty() : !n.args.empty()) return false;
        if (n.kind == Node::Kind::Limit && n.kids.empty()) return false;
        if (n.kind == Node::Kind::Fence && (!n.kids.empty() || !n.text.empty())) return false;
        if (n.scalarQuery && n.kind != Node::Kind::Group) return false;
        if (n.marked && !(n.isOp("/") || n.isOp(","))) return false;
        if (!WellShaped(n.kids)) return false;
        for (const Nodes& a : n.args)
            if (!WellShaped(a)) return false;
    }
    return true;
}

} // namespace rewriting

using rewriting::OneNextvalPerRow;
using rewriting::Rewriter;

std::vector<RewrittenStep> RewriteStatement(const std::string& source, const RoutineLookup& routines,
                                            const ColumnLookup& columns)
{
    Rewriter r(source, routines, 0, columns);
    std::vector<RewrittenStep> steps = r.statement(ParseSql(source));
    assert(!steps.empty());
    for (RewrittenStep& s : steps) {
        OneNextvalPerRow(s.nodes);
        assert(rewriting::WellShaped(s.nodes));
    }
    return steps;
}

} // namespace db::dialect
