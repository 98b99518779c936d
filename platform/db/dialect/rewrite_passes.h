// The passes of the Oracle rewrites (rewrite.h), one file each, and what they
// share. Private to the rewriter.
//
// Each bracket level of a statement is rewritten in passes, innermost level
// first (Rewriter::sequence, rewrite.cpp):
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
//
// Files: rewrite.cpp (the statement kinds, the order of the passes, headings,
// scalar sub-queries, ORDER BY nulls, sequences read once per row),
// rewrite_nodes.cpp (tree helpers), rewrite_builtins.cpp (3),
// rewrite_operators.cpp (4), rewrite_hierarchy.cpp, rewrite_conversions.cpp,
// rewrite_outer_joins.cpp (5), rewrite_dml.cpp (INSERT/UPDATE rounding,
// MERGE, SET ROLE, procedure calls).
#pragma once

#include "platform/db/dialect/rewrite.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace db::dialect::rewriting {

const int kMaxDepth = 16;
const size_t npos = static_cast<size_t>(-1);

struct Clauses {
    size_t listBegin = 1, listEnd = 0;
    size_t from = npos, fromEnd = npos;
    size_t where = npos, whereEnd = npos;
};

// rewrite_nodes.cpp
bool IsReserved(const std::string& w);
bool IsValueEnd(const Node& n);
bool IsName(const Node& n);
bool IsArith(const Node& n);
bool IsWordIn(const Node& n, std::initializer_list<const char*> words);
std::string RoutineName(const std::string& o, const std::string& p, const std::string& n);
Node Spanning(Node n, const Node& first, const Node& last);
Nodes Slice(const Nodes& v, size_t b, size_t e);
void AppendSpaced(Nodes& out, Nodes part);
std::vector<Nodes> Arguments(const Node& group);
size_t ChainEnd(const Nodes& seq, size_t i);
std::vector<Nodes> Conjuncts(const Nodes& cond);
bool Contains(const Nodes& nodes, Node::Kind kind, const char* text = nullptr);
std::set<std::string> Qualifiers(const Nodes& nodes);
std::set<std::string> TakeOuterMarks(Nodes& nodes);
void Substitute(Nodes& nodes, const Routine& r, const std::vector<Nodes>& args, const std::string& full);
Clauses FindClauses(const Nodes& blk);
std::vector<std::pair<size_t, size_t>> FindBlocks(const Nodes& seq);
bool HasAlias(const Nodes& item);
bool IsDateExpression(const Nodes& item);
void CheckNoBlock(const Nodes& seq);
bool StartsQuery(const Nodes& kids);
bool IsSetOperator(const Node& n);
std::vector<std::pair<size_t, size_t>> FromRanges(const Nodes& seq);

// rewrite.cpp
bool IsAggregateCall(const Nodes& item);
void OrderNulls(Nodes& seq);

// rewrite_operators.cpp
size_t UnitStartBackward(const Nodes& seq, size_t j);
size_t UnitEndForward(const Nodes& seq, size_t s);

// rewrite_hierarchy.cpp
void Hierarchical(Nodes& blk);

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

} // namespace db::dialect::rewriting
