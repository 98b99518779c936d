// (+) conditions -> LEFT JOIN ... ON and ROWNUM limits -> LIMIT, part of
// pass 5 of the Oracle rewrites (see rewrite_passes.h).
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect::rewriting {

// Rewrites the WHERE clause of one query block: (+) terms move into the ON conditions of LEFT
// JOINs, and a ROWNUM term becomes a Limit node at the end of the block. Both rewrites locate the
// clauses, split the condition into AND terms, sort these into moved and kept ones, and rebuild
// the block from the untouched slices around them. JoinAnd puts terms back together, in
// parentheses when wrap is set. The block is assigned only as the last step, so an error leaves it
// unchanged.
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

// Tables without a marked term stay a comma list; each marked table follows as a LEFT JOIN. FROM
// A, B WHERE A.ID = B.ID(+) AND A.X = 1 becomes FROM A LEFT JOIN B ON (A.ID = B.ID) WHERE A.X = 1.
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
            // The name conditions use for the table: E for S.EMP E, and EMP, the last part of the
            // dotted name, for S.EMP.
            name = e < item.size() && IsName(item.back()) ? item.back().text : item[e - 1].text;
        }
        names.push_back(name);
    }
    // Names are compared exactly, and the first FROM item wins if two share a name.
    auto indexOf = [&](const std::string& name) -> size_t {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return npos;
    };

    std::vector<Nodes> kept;
    // onConds and deps are indexed by the item's position in FROM as written.
    std::vector<std::vector<Nodes>> onConds(items.size());
    std::vector<std::set<size_t>> deps(items.size());
    for (Nodes& term : Conjuncts(whereNodes)) {
        if (!Contains(term, Node::Kind::OuterMark)) {
            kept.push_back(term);
            continue;
        }
        // Conjuncts returns a condition with a top-level OR undivided, so an OR found here means
        // the term is the whole WHERE clause.
        for (const Node& n : term)
            if (n.isWord("OR")) throw Error("ORA-01719: outer join operator (+) not allowed in operand of OR or IN");
        // This also strips the markers, which must not reach the ON clause.
        std::set<std::string> marked = TakeOuterMarks(term);
        if (marked.size() != 1) throw Error("ORA-01468: a predicate may reference only one outer-joined table");
        size_t opt = indexOf(*marked.begin());
        if (opt == npos)
            throw Error("SQL error: outer-join marker (+) on " + *marked.begin() + ", which is not in FROM");
        // For A.ID = B.ID(+), B depends on A and must be joined after it. A qualifier not found in
        // FROM, such as one from an enclosing query, imposes no order.
        for (const std::string& q : Qualifiers(term)) {
            size_t d = indexOf(q);
            if (d != npos && d != opt) deps[opt].insert(d);
        }
        // The term is moved away, so its qualifiers have to be read before this.
        onConds[opt].push_back(std::move(term));
    }

    std::vector<size_t> order;
    std::vector<bool> placed(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i)
        if (onConds[i].empty()) {
            order.push_back(i);
            placed[i] = true;
        }
    // With every table marked there is none to start the join from.
    if (order.empty()) throw Error("ORA-01416: two tables cannot be outer-joined to each other");
    // Entries of order below this count are comma items, those from it on are LEFT JOINs.
    size_t fixedCount = order.size();
    while (order.size() < items.size()) {
        bool progress = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (placed[i]) continue;
            // An ON condition can only refer to tables already joined. For FROM C, B, A with A.ID
            // = B.ID(+) and B.ID = C.ID(+), the order becomes A, B, C.
            bool ready = std::all_of(deps[i].begin(), deps[i].end(), [&](size_t d) { return placed[d]; });
            if (!ready) continue;
            order.push_back(i);
            placed[i] = true;
            progress = true;
            // Starting over from the first item keeps the written order wherever the dependencies
            // allow it.
            break;
        }
        // Each round places a table or throws, so the loop ends; no progress means the remaining
        // tables depend on each other in a circle.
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
            // Never empty here, because only tables with marked terms come after fixedCount.
            Nodes on = JoinAnd(onConds[order[k]], true);
            from.insert(from.end(), on.begin(), on.end());
        }
    }

    Nodes rebuilt = Slice(blk, 0, c.from + 1);
    // A bare * keeps Oracle's column order (the FROM order as written).
    bool reordered = false;
    // For FROM B, A with B optional, the join order is A, B, and a plain * would list A's columns
    // first; it is spelled out as B.*, A.* instead.
    for (size_t k = 0; k < order.size(); ++k) reordered = reordered || order[k] != k;
    if (reordered) {
        Nodes list;
        for (size_t i = c.listBegin; i < c.listEnd; ++i) {
            // The star of a multiplication or of T.* follows something other than a comma, so it
            // is left alone.
            bool bareStar = blk[i].isOp("*") && (i == c.listBegin || blk[i - 1].isOp(","));
            if (!bareStar) {
                list.push_back(blk[i]);
                continue;
            }
            for (size_t t = 0; t < names.size(); ++t) {
                if (t) list.push_back(MakeOp(","));
                // Copies the node itself instead of the text in names, so a quoted alias stays
                // quoted.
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
        // Starts again from the head of the block, since the first copy already holds the old
        // select list.
        rebuilt = Slice(blk, 0, c.listBegin);
        rebuilt.insert(rebuilt.end(), list.begin(), list.end());
        rebuilt.push_back(blk[c.from]);
    }
    rebuilt.insert(rebuilt.end(), from.begin(), from.end());
    // When every term moved into an ON clause, WHERE disappears as well.
    if (!kept.empty()) {
        rebuilt.push_back(blk[c.where]);
        Nodes w = JoinAnd(kept, false);
        rebuilt.insert(rebuilt.end(), w.begin(), w.end());
    }
    rebuilt.insert(rebuilt.end(), blk.begin() + static_cast<long>(c.whereEnd), blk.end());
    blk = std::move(rebuilt);
}

// WHERE X = 1 AND ROWNUM <= 10 becomes WHERE X = 1 with a Limit node of 10. Returns false, with
// the block untouched, when the WHERE clause has no ROWNUM.
bool Rewriter::rownumLimit(Nodes& blk)
{
    Clauses c = FindClauses(blk);
    if (c.where == npos) return false;
    Nodes whereNodes = Slice(blk, c.where + 1, c.whereEnd);
    // ROWNUM is looked for as a Func node, so the step that turns the word into one has to come
    // first.
    if (!Contains(whereNodes, Node::Kind::Func, "ROWNUM")) return false;
    auto isRownum = [](const Node& n) { return n.kind == Node::Kind::Func && n.text == "ROWNUM"; };
    std::vector<Nodes> kept;
    // Holds the value of the first ROWNUM term; once it is set, a second such term ends in the
    // error below.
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
                // With ROWNUM on the right the comparison is mirrored: 10 >= ROWNUM is read as
                // ROWNUM <= 10. Lower bounds such as 5 < ROWNUM clear op and are rejected.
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
                    // A whole-number literal is folded at once: ROWNUM < 5 gives 4, and ROWNUM < 0
                    // gives 0 because of the max.
                    if (value.size() == 1 && value[0].kind == Node::Kind::Number &&
                        value[0].text.find_first_of(".eE") == std::string::npos)
                        limit = {MakeNumber(std::to_string(std::max(0LL, std::stoll(value[0].text) - 1)))};
                    else {
                        // The group keeps a value such as :N + 2 whole before 1 is subtracted.
                        Nodes expr = {MakeGroup(value), MakeOp("-"), MakeNumber("1")};
                        limit = {MakeGroup(expr)};
                    }
                } else {
                    // ROWNUM = 1 gives the first row; ROWNUM = k > 1 gives none.
                    bool one = value.size() == 1 && value[0].kind == Node::Kind::Number && value[0].text == "1";
                    limit = {MakeNumber(one ? "1" : "0")};
                }
                // Skips the throw; the term is not added to kept and so vanishes from WHERE.
                continue;
            }
        }
        // Reached for ROWNUM > n, ROWNUM BETWEEN, arithmetic such as ROWNUM + 1 <= 5, and a
        // repeated limit.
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
    // Not empty at this point: at least one term contained ROWNUM, and such a term either set the
    // limit or threw.
    l.kids = limit;
    rebuilt.push_back(l);
    blk = std::move(rebuilt);
    return true;
}

} // namespace db::dialect::rewriting
