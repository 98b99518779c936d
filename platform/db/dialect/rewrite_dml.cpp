// INSERT, UPDATE, DELETE, MERGE, SET ROLE and procedure calls in the Oracle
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

// Values stored into NUMBER(p,s) columns are rounded to the scale s, half
// away from zero, as Oracle stores them (NUMBER(p) and INTEGER: scale 0);
// text that is not a number fails with ORA-01722. The value written becomes
// STORE_NUMBER(value, s), which the emitter spells for its backend.
std::optional<int> StoredScale(const std::string& type)
{
    // These are whole-number types that carry no precision in the type text, so scale 0 applies
    // without looking for parentheses.
    if (type == "INTEGER" || type == "INT" || type == "SMALLINT") return 0;
    // Only the start of the text is compared, because a precision may follow the type name. The
    // names are matched in upper case.
    if (type.compare(0, 6, "NUMBER") != 0 && type.compare(0, 7, "NUMERIC") != 0 && type.compare(0, 7, "DECIMAL") != 0)
        return std::nullopt;
    size_t lp = type.find('(');
    // A plain NUMBER has no fixed scale, so nullopt tells the callers to leave the value as it is.
    // That differs from 0, which rounds to a whole number.
    if (lp == std::string::npos) return std::nullopt;
    int p = 0, sc = 0;
    // The blanks in the format match any run of whitespace, including none. "NUMBER(10,2)" and
    // "NUMBER(10, 2)" both read two numbers and give scale 2; "NUMBER(10)" reads one and gives 0.
    int n = std::sscanf(type.c_str() + lp + 1, "%d , %d", &p, &sc);
    if (n < 1 || p <= 0) return std::nullopt;
    return n == 1 ? 0 : sc;
}

// Wraps the expression of one value (an alias after it stays outside).
void WrapStoredValue(Nodes& item, int scale, bool aliased)
{
    if (item.empty()) return;
    // Counts the tokens at the end that belong to the alias: two for "X.P AS Q", one for "X.P Q".
    // The STORE_NUMBER call must close before them, or the alias would become part of its
    // argument. VALUES items and SET values have no alias, so their callers pass false.
    size_t keep = aliased && HasAlias(item) ? (item[item.size() - 2].isWord("AS") ? 2 : 1) : 0;
    Nodes expr = Slice(item, 0, item.size() - keep);
    // An item made of nothing but its alias has no value to wrap and stays unchanged.
    if (expr.empty()) return;
    Node f = MakeFunc("STORE_NUMBER", {expr, {MakeNumber(std::to_string(scale))}});
    // The new call takes over the spacing and the source range of the expression it replaces, so
    // code that reads positions still finds the original text span.
    f.space = expr.front().space;
    f.pos = expr.front().pos;
    f.end = expr.back().end;
    Nodes rebuilt{f};
    rebuilt.insert(rebuilt.end(), item.end() - static_cast<long>(keep), item.end());
    item = std::move(rebuilt);
}

// Puts a list taken apart with SplitOn back together. Commas go only between items, so an empty
// vector gives an empty sequence and a single item comes back without a comma.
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
    // Goes from the last block to the first because each replacement changes the length of seq.
    // The begin and end indexes of the blocks still to be visited lie before the change and stay
    // valid. In a UNION, each branch gets the same scales.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        // Block positions count from the start of the whole sequence, so blocks before the query
        // part of the statement are passed over here.
        if (it->first < from) continue;
        Nodes blk = Slice(seq, it->first, it->second);
        Clauses c = FindClauses(blk);
        std::vector<Nodes> items = SplitOn(Slice(blk, c.listBegin, c.listEnd), ",");
        // Scales are matched by position, which only works with one item per column. With columns
        // (A, B) and "SELECT *" there is one item against two scales, and the block is left alone.
        if (items.size() != scales.size()) continue;
        // The star test is still needed when the counts agree: one column fed by "SELECT *" or
        // "SELECT T.*" passes the count check, but a star cannot be a function argument.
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
    // ChainEnd gives the index after the dotted name that starts at 2. T alone ends at 3 and S.T
    // ends at 5, the dot being a token of its own; longer names are not looked up.
    if (e != 3 && e != 5) return;
    std::string schema = e == 5 ? nodes[2].text : "", table = nodes[e - 1].text;
    size_t g = e;
    if (g < nodes.size() && IsName(nodes[g])) ++g;
    // Without a column list the values cannot be paired with column types here. A group that
    // starts a query is the data source, not a column list. The size check also guarantees that a
    // node follows the list, which the code below reads unchecked.
    if (g + 1 >= nodes.size() || nodes[g].kind != Node::Kind::Group || StartsQuery(nodes[g].kids)) return;
    std::vector<std::optional<int>> scales;
    bool any = false;
    for (const Nodes& col : SplitOn(nodes[g].kids, ",")) {
        // The last token is the column name, so a qualified T.COL is looked up as COL.
        if (col.empty() || !IsName(col.back())) return;
        std::optional<std::string> type = columns_(schema, table, col.back().text);
        // An unknown column still gets an entry, an empty one, because scales must stay aligned
        // with the column list.
        scales.push_back(type ? StoredScale(*type) : std::nullopt);
        any = any || scales.back().has_value();
    }
    if (!any) return;
    size_t v = g + 1;
    if (nodes[v].isWord("VALUES")) {
        if (v + 1 >= nodes.size() || nodes[v + 1].kind != Node::Kind::Group) return;
        std::vector<Nodes> items = SplitOn(nodes[v + 1].kids, ",");
        // A count mismatch is not reported here; the statement goes on unchanged.
        if (items.size() != scales.size()) return;
        for (size_t k = 0; k < items.size(); ++k)
            if (scales[k]) WrapStoredValue(items[k], *scales[k], false);
        nodes[v + 1].kids = JoinCommas(items);
    } else if (nodes[v].kind == Node::Kind::Group && StartsQuery(nodes[v].kids)) {
        WrapSelectLists(nodes[v].kids, 0, scales);
    } else {
        // The query stands bare after the column list. The whole statement is passed with v as the
        // lower bound, so the INSERT part ahead of it is kept.
        WrapSelectLists(nodes, v, scales);
    }
}

// UPDATE [schema.]table [AS alias] SET col = expr, ...
void Rewriter::roundUpdatedNumbers(Nodes& nodes)
{
    if (nodes.size() < 4 || nodes[1].kind != Node::Kind::Word) return;
    size_t e = ChainEnd(nodes, 1);
    // Same reading as for INSERT, one token earlier: T ends at 2 and S.T at 4.
    if (e != 2 && e != 4) return;
    std::string schema = e == 4 ? nodes[1].text : "", table = nodes[e - 1].text;
    auto set = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.isWord("SET"); });
    if (set == nodes.end()) return;
    size_t s = static_cast<size_t>(set - nodes.begin());
    // Only words at the top level of the statement are seen, so a WHERE inside a parenthesised
    // sub-query does not end the SET list.
    size_t w = s + 1;
    while (w < nodes.size() && !IsWordIn(nodes[w], {"WHERE", "RETURNING"})) ++w;
    std::vector<Nodes> assigns = SplitOn(Slice(nodes, s + 1, w), ",");
    bool changed = false;
    for (Nodes& a : assigns) {
        // Expects the bare "COL = expr" form that dml() has already made out of "T.COL = expr";
        // this is why the qualifier must be removed before this runs.
        if (a.size() < 3 || !IsName(a[0]) || !a[1].isOp("=")) continue;
        std::optional<std::string> type = columns_(schema, table, a[0].text);
        std::optional<int> scale = type ? StoredScale(*type) : std::nullopt;
        if (!scale) continue;
        Nodes value = Slice(a, 2, a.size());
        WrapStoredValue(value, *scale, false);
        // Keeps the column and the equals sign and replaces everything after them. With scale 2,
        // "PRICE = X * 3" becomes "PRICE = STORE_NUMBER(X * 3, 2)".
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
    // Oracle allows DELETE without FROM. Adding the word here gives both forms the same layout,
    // with the target table at index 2 for the code below.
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
                // Four tokens, alias, dot, column and equals sign, mark a qualified assignment.
                // Only the left side is touched; qualified names in the value stay.
                if (a.size() > 3 && IsName(a[0]) && a[1].isOp(".") && IsName(a[2]) && a[3].isOp("=")) {
                    bool space = a[0].space;
                    a.erase(a.begin(), a.begin() + 2);
                    // After the erase the column is the first token, so it takes the spacing the
                    // alias had. Items after a comma get a space in any case.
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
    // The general rewriting of expressions comes before the rounding and comparison steps, so
    // those work on rewritten expressions and the STORE_NUMBER calls they add are not passed
    // through it again.
    sequence(nodes);
    // columns_ looks up column types. When it is not set, the type-dependent steps are skipped and
    // the statement keeps only the purely textual rewriting.
    if (columns_ && verb == "INSERT") roundInsertedNumbers(nodes);
    if (columns_ && verb == "UPDATE") roundUpdatedNumbers(nodes);
    if (columns_ && (verb == "UPDATE" || verb == "DELETE")) {
        // The target table is the one table the WHERE sees.
        size_t tb = verb == "DELETE" ? 2 : 1;
        // Searched afresh after the steps above, since they may have changed the number of tokens.
        auto where = std::find_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.isWord("WHERE"); });
        if (tb < nodes.size() && nodes[tb].kind == Node::Kind::Word && where != nodes.end()) {
            size_t e = ChainEnd(nodes, tb);
            std::string schema = e == tb + 3 ? nodes[tb].text : "", table = nodes[e - 1].text, alias = table;
            // The AS inserted earlier makes the alias easy to find. Without one, the table's own
            // name is what qualifies its columns.
            if (e + 1 < nodes.size() && nodes[e].isWord("AS")) alias = nodes[e + 1].text;
            if (e == tb + 1 || e == tb + 3) {
                size_t w = static_cast<size_t>(where - nodes.begin());
                size_t we = w + 1;
                while (we < nodes.size() && !nodes[we].isWord("RETURNING")) ++we;
                // Only the condition itself goes to convertComparisons; the WHERE word and a
                // RETURNING clause are put back around it unchanged.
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
    // Requires a non-empty source between USING and ON, and a parenthesised condition directly
    // after ON.
    if (on + 1 >= nodes.size() || on == u + 1 || nodes[on + 1].kind != Node::Kind::Group) throw malformed();
    Nodes source = Slice(nodes, u + 1, on);
    Nodes cond = nodes[on + 1].kids;
    if (cond.empty()) throw malformed();

    Nodes setList, updateWhere, insertColumns, insertValues, insertWhere;
    bool hasUpdate = false, hasInsert = false;
    size_t i = on + 2;
    while (i < nodes.size()) {
        // Each clause runs up to the next top-level WHEN, so the matched and not-matched clauses
        // may come in either order.
        size_t e = i + 1;
        while (e < nodes.size() && !nodes[e].isWord("WHEN")) ++e;
        Nodes clause = Slice(nodes, i, e);
        i = e;
        bool notMatched = clause.size() > 3 && clause[1].isWord("NOT");
        // t is the index of THEN: 2 in "WHEN MATCHED THEN UPDATE", 3 in "WHEN NOT MATCHED THEN
        // INSERT". The word before it must be MATCHED, and the bounds check below makes the verb
        // at t + 1 readable.
        size_t t = notMatched ? 3 : 2;
        if (!clause[0].isWord("WHEN") || t + 1 >= clause.size() || !clause[t - 1].isWord("MATCHED") ||
            !clause[t].isWord("THEN"))
            throw malformed();
        const Node& verb = clause[t + 1];
        // hasUpdate, like hasInsert further down, allows one clause of each kind; a second one
        // ends in the malformed error.
        if (!notMatched && verb.isWord("UPDATE") && !hasUpdate) {
            if (t + 2 >= clause.size() || !clause[t + 2].isWord("SET")) throw malformed();
            // Scans the whole clause before it is cut up, because the DELETE part comes after the
            // SET list and would otherwise end up inside the assignments or the WHERE.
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

    // Both parts are parenthesised because either may contain OR. Without that, "A = B OR C = D"
    // joined to an extra condition by AND would bind the wrong way.
    auto condition = [&](const Nodes& extra) {
        Nodes c = {MakeGroup(cond)};
        if (!extra.empty()) {
            c.push_back(MakeWord("AND"));
            c.push_back(MakeGroup(extra));
        }
        return c;
    };
    // Completes a SELECT with the source and the join condition. The target is not in this FROM,
    // so its columns in the condition refer to the row of the enclosing UPDATE.
    auto fromSource = [&](Nodes select, const Nodes& extra) {
        select.push_back(MakeWord("FROM"));
        AppendSpaced(select, source);
        select.push_back(MakeWord("WHERE"));
        Nodes c = condition(extra);
        select.insert(select.end(), c.begin(), c.end());
        return select;
    };
    std::vector<RewrittenStep> steps;
    // For target T, source S, condition T.ID = S.ID, "SET T.V = S.V" and "WHERE S.V > 0", each
    // value becomes (SELECT S.V FROM S WHERE (T.ID = S.ID) AND (S.V > 0)).
    if (hasUpdate) {
        Nodes upd = {MakeWord("UPDATE")};
        AppendSpaced(upd, target);
        AppendSpaced(upd, targetAlias);
        upd.push_back(MakeWord("SET"));
        bool first = true;
        for (const Nodes& a : SplitOn(setList, ",")) {
            // The first equals sign separates column from value; later ones, as in a comparison,
            // belong to the value.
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
        // Uses the same condition as the value sub-queries. Without this EXISTS, target rows with
        // no source row would be updated too, and their columns set to NULL by the empty
        // sub-queries.
        upd.push_back(MakeGroup(fromSource({MakeWord("SELECT"), MakeNumber("1")}, updateWhere)));
        // The clauses have only been rearranged so far. dml() strips qualifiers from the SET
        // columns, adds AS before the alias and does the rounding.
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
        // The target is read again under its alias, since the condition may use that alias and the
        // INSERT itself carries none.
        Nodes probe = {MakeWord("SELECT"), MakeNumber("1"), MakeWord("FROM")};
        AppendSpaced(probe, target);
        AppendSpaced(probe, targetAlias);
        probe.push_back(MakeWord("WHERE"));
        AppendSpaced(probe, cond);
        select.push_back(MakeGroup(probe));
        // The clause's own WHERE further limits the source rows to insert, so it stands beside NOT
        // EXISTS and not inside the probe.
        if (!insertWhere.empty()) {
            select.push_back(MakeWord("AND"));
            select.push_back(MakeGroup(insertWhere));
        }
        ins.insert(ins.end(), select.begin(), select.end());
        steps.push_back(dml(std::move(ins)));
    }
    // Marks every step, even a single one, so that the update is not kept when the insert fails.
    for (RewrittenStep& st : steps) st.atomic = true;
    return steps;
}

// Builds one SELECT with a SET_ROLE call per listed role. The second argument is NULL for a role
// without a password and a parameter for one with IDENTIFIED BY.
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
            // A bare word is cut from the source text, so the password is passed exactly as it was
            // typed; quoted names and strings use the text of their node.
            std::string password =
                r[3].kind == Node::Kind::Word ? src_.substr(r[3].pos, r[3].end - r[3].pos) : r[3].text;
            // Bound, never written into the statement: the server's log and
            // the statement caches never see it.
            Node param;
            param.kind = Node::Kind::Param;
            // Numbered by the secrets gathered so far, not by role position: in "A, B IDENTIFIED
            // BY X, C IDENTIFIED BY Y", B gets suffix 1 and C suffix 2. The name in the statement
            // must equal the one stored in secrets.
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

// Expands a procedure call inline: the body is rewritten into steps by a child Rewriter, then the
// arguments are put in place of the parameters. The caller must pass a non-empty statement.
std::vector<RewrittenStep> Rewriter::callProcedure(const Nodes& stmt)
{
    if (!IsName(stmt[0]) || stmt[0].kind != Node::Kind::Word)
        throw Error("PLS-00103: unexpected symbol in an anonymous block");
    size_t end = ChainEnd(stmt, 0);
    bool hasCall = end < stmt.size() && stmt[end].kind == Node::Kind::Group;
    // The parentheses are optional, so a call without them counts as one with no arguments.
    // Anything after the call is an error, with its own message for an assignment.
    size_t after = hasCall ? end + 1 : end;
    if (after != stmt.size()) {
        if (after < stmt.size() && stmt[after].isOp(":="))
            throw Error("PLS-00103: assignments are not supported in an anonymous block");
        throw Error("PLS-00103: unexpected symbol after " + stmt[end - 1].text + " in an anonymous block");
    }
    std::vector<std::string> parts;
    // Steps by two to skip the dots. Two names leave the middle part empty; three fill it.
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
        // Arguments are rewritten here, in the caller's context, because the child only sees the
        // text of the routine's body.
        sequence(g.kids);
        args = Arguments(g);
        for (const Nodes& a : args)
            for (const Node& x : a)
                if (x.isOp("=>")) throw Error("PLS-00103: named arguments (=>) are not supported");
    }
    if (args.size() != r->params.size())
        throw Error("PLS-00306: wrong number or types of arguments in call to '" + full + "'");
    // Checked before the body is parsed, so a procedure that calls itself ends with this error
    // instead of recursing without limit.
    if (depth_ + 1 > kMaxDepth)
        throw Error("Routine " + full + ": calls nested too deeply (a routine that calls itself?)");
    std::vector<RewrittenStep> steps;
    try {
        Nodes body = ParseSql(r->body);
        // The child gets the body as its own source text, since node positions in the parsed body
        // refer to that text and not to the caller's.
        Rewriter child(r->body, routines_, depth_ + 1, columns_);
        // Accepts a body that is one block, a block followed by a semicolon, or a plain run of
        // statements; the block wrapper is removed in the first two cases.
        if (body.size() == 1 && body[0].kind == Node::Kind::Block)
            steps = child.blockStatements(body[0].kids, true);
        else if (body.size() == 2 && body[0].kind == Node::Kind::Block && body[1].isOp(";"))
            steps = child.blockStatements(body[0].kids, true);
        else
            steps = child.blockStatements(body, true);
    } catch (const Error& e) {
        // Each level of nesting adds its routine name in front, so an error deep inside shows the
        // whole chain of calls.
        throw Error("Routine " + full + ": " + e.what());
    }
    // Runs after the body's steps are complete, so steps that came from nested calls also receive
    // this call's arguments.
    for (RewrittenStep& s : steps) Substitute(s.nodes, *r, args, full);
    return steps;
}

} // namespace db::dialect::rewriting
