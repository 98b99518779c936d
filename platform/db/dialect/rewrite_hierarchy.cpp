// Hierarchical queries (CONNECT BY) as recursive queries, part of pass 5 of
// the Oracle rewrites (see rewrite_passes.h).
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect::rewriting {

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

} // namespace db::dialect::rewriting
