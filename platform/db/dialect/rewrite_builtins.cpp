// Pass 3 of the Oracle rewrites (see rewrite_passes.h): '' -> NULL, SYSDATE,
// USER, ROWNUM, sequences, NVL, DECODE, TO_CHAR..., LISTAGG and package
// functions expanded from the catalog.
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect::rewriting {

// Replaces Oracle's own names and calls in one list of nodes with canonical functions and CASE
// expressions. builtins walks the list left to right into a new list, takes each dotted name as a
// whole and tries the special forms in a fixed order: sequences, catalog functions, LISTAGG, other
// built-ins, bare words such as SYSDATE. What matches none of them is copied as it stands. A
// catalog function is replaced by its body, which a child Rewriter one level deeper rewrites
// first; that depth is what stops endless expansion.
Node Listagg(const Node& call, const Node& within);

// 3. Built-ins, sequences and package functions.
void Rewriter::builtins(Nodes& seq)
{
    Nodes out;
    // No step adds more nodes than it consumes (NVL, the widest, adds two for its name and group),
    // so this capacity is enough for the whole pass.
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
        // A name just after a dot belongs to what stands before it, as Y in F(X).Y, so it must not
        // be taken for a built-in of its own.
        bool chainStart =
            (n.kind == Node::Kind::Word || n.kind == Node::Kind::Quoted) && !(i > 0 && seq[i - 1].isOp("."));
        if (!chainStart) {
            out.push_back(n);
            continue;
        }
        // The chain holds names and dots in turn, hence the step of two: for A.B.C starting at i,
        // end is i + 5 and the parts are at i, i + 2 and i + 4.
        size_t end = ChainEnd(seq, i);
        std::vector<const Node*> parts;
        for (size_t j = i; j < end; j += 2) parts.push_back(&seq[j]);
        // One quoted part is enough to rule out every rewrite below, so a column named "SYSDATE"
        // in quotes stays a column.
        bool allWords =
            std::all_of(parts.begin(), parts.end(), [](const Node* p) { return p->kind == Node::Kind::Word; });
        bool hasCall = end < seq.size() && seq[end].kind == Node::Kind::Group;
        // Looks at the output, not the input, so it sees the preceding node as already rewritten.
        // The pointer is into out and is only good until the next push_back.
        const Node* prev = out.empty() ? nullptr : &out.back();
        // After these words a name with parentheses may be a table and its columns, as in INSERT
        // INTO S.T (A, B), and must not be looked up as a function. Only the node directly before
        // counts, and outside DDL a three-part name is never taken for a table.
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
        // OWNER.SEQ.NEXTVAL becomes NEXTVAL('OWNER.SEQ') and SEQ.NEXTVAL becomes NEXTVAL('SEQ').
        // This has to come before the catalog look-up, which would otherwise take the three-part
        // form for a package function.
        if (allWords && parts.size() >= 2 && parts.size() <= 3 &&
            (parts.back()->text == "NEXTVAL" || parts.back()->text == "CURRVAL")) {
            std::string name = parts[0]->text + (parts.size() == 3 ? "." + parts[1]->text : "");
            Node f = MakeFunc(parts.back()->text, {{MakeString(name)}});
            out.push_back(Spanning(f, n, lastNode));
            i = end - 1;
            continue;
        }
        // Two parts count as a function only with parentheses, because T.C alone is normally a
        // column; they are looked up with an empty package name. Three parts are looked up either
        // way, as a function without arguments needs no parentheses.
        if (allWords && (parts.size() == 3 || (parts.size() == 2 && hasCall)) && !tableContext) {
            std::string o = parts[0]->text, p = parts.size() == 3 ? parts[1]->text : "", r = parts.back()->text;
            std::optional<Routine> routine = lookup(o, p, r);
            if (routine) {
                std::vector<Nodes> args = hasCall ? Arguments(seq[end]) : std::vector<Nodes>{};
                const Node& last = hasCall ? seq[end] : lastNode;
                out.push_back(expandFunction(*routine, std::move(args), n, last));
                // The loop's own ++i steps past the last node consumed, so i is left on the group
                // when there is one, else on the last name.
                i = hasCall ? end : end - 1;
                continue;
            }
            // Without parentheses an unknown three-part name may still be schema.table.column, so
            // it falls through and is copied. With them it can only be a call, and the error is
            // raised here.
            if (hasCall)
                throw Error("PLS-00201: identifier '" + RoutineName(o, p, r) + "' must be declared (unknown routine)");
        }
        if (allWords && parts.size() == 1) {
            const std::string& w = n.text;
            // If the WITHIN GROUP part is missing, the name goes on to builtinCall, which does not
            // know LISTAGG either, and is copied unchanged.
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
                // All four words end up as the same SYSDATE call. A qualified name such as T.USER
                // has two parts and does not reach these tests.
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
        // Copies the name with its dots but not a group after it; the next turn of the loop copies
        // that.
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
    // Fills in the missing delimiter so that the sort keys start at the third argument in both
    // forms.
    if (args.size() == 1) args.push_back({MakeString("")});
    const Nodes& k = within.kids;
    if (k.size() < 3 || !k[0].isWord("ORDER") || !k[1].isWord("BY"))
        throw Error("ORA-30491: missing ORDER BY clause in LISTAGG ... WITHIN GROUP");
    // Each term is a copy because its modifiers are cut off from the end, NULLS first since it is
    // written last. K DESC NULLS LAST loses two nodes, then DESC, and adds K and 3; plain K DESC
    // adds K and 1.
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
        // Oracle sorts NULL as the largest value, so without a NULLS clause nulls come first
        // exactly when the order is descending.
        if (!nullsGiven) nullsFirst = descending;
        int order = descending ? (nullsFirst ? 1 : 3) : (nullsFirst ? 2 : 0);
        args.push_back(term);
        args.push_back({MakeNumber(std::to_string(order))});
    }
    return MakeFunc("LISTAGG", args);
}

// Returns true once the replacement is in out. False means that out is untouched and the caller
// must copy the name and group itself, so no branch may push before it is sure of its form. A
// wrong argument count throws in the branches that check it.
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
            // A signed literal such as -1 is two nodes, the sign and the number.
            return (n.size() == 1 && n[0].kind == Node::Kind::Number) ||
                   (n.size() == 2 && (n[0].isOp("-") || n[0].isOp("+")) && n[1].kind == Node::Kind::Number);
        };
        Nodes expr = args[0];
        if (isNumber(args[1]) && !isNumber(expr)) expr = {MakeFunc("TO_NUMBER", {args[0]})};
        Node c;
        c.kind = Node::Kind::Case;
        size_t k = 1;
        // Takes search and result in pairs; an argument left over is the default. With DECODE(x,
        // 1, 'a', 2, 'b', 'c') k runs over 1 and 3 and stops at 5, so args[5] becomes the ELSE.
        // With no default the CASE gives NULL, as DECODE does.
        for (; k + 1 < args.size(); k += 2) {
            c.kids.push_back(MakeWord("WHEN"));
            c.kids.push_back(MakeGroup(expr));
            // DECODE treats two NULLs as equal, so a plain = would never match a NULL search
            // value.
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
        // The same cast for a value of several nodes, found by counting from the end: in CAST(A ||
        // B AS CHAR(5)) AS is third from last and the value is the first three nodes.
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
        // May wrap around for fewer than two nodes, so the size test on the next line must stay
        // ahead of the use of k[as]. CAST(A + 1 AS NUMBER(10, 2)) has six nodes, which puts AS at
        // index 3.
        const size_t as = k.size() - (sized ? 3 : 2);
        if (k.size() < 3 || as == 0 || !k[as].isWord("AS") || k[as + 1].kind != Node::Kind::Word) return false;
        const std::string& type = k[as + 1].text;
        Nodes value = Slice(k, 0, as);
        std::vector<std::string> size;
        if (sized) {
            for (const Nodes& a : Arguments(k.back())) {
                // A size that is not one plain number, as in VARCHAR2(10 CHAR), leaves the whole
                // CAST as written.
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
            // Only the scale is passed on, not the precision: NUMBER(10, 2) gives 2 and NUMBER(10)
            // gives 0.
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
        // An unknown condition does not satisfy WHEN, so it reaches the ELSE together with a false
        // one.
        c.kids = {MakeWord("WHEN"), MakeGroup(args[0]), MakeWord("THEN"), MakeWord("FALSE"),
                  MakeWord("ELSE"), MakeWord("TRUE")};
        for (Node& k : c.kids) k.space = true;
        out.push_back(Spanning(MakeGroup({c}), nameNode, group));
        return true;
    }
    if (name == "NVL") {
        // The arguments are split only to count them; the original group is reused behind the new
        // name, so this branch adds two nodes instead of one.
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
        // Searches only the top level of the group; a FROM inside a nested sub-query sits in a
        // group of its own and is not found.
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
        // TRIM(LEADING '0' FROM X) becomes LTRIM(X, '0'): the keyword picks the function, and what
        // is left before FROM moves behind the source as the second argument.
        if (!head.empty() && IsWordIn(head[0], {"LEADING", "TRAILING", "BOTH"})) {
            fn = head[0].text == "LEADING" ? "LTRIM" : head[0].text == "TRAILING" ? "RTRIM" : "TRIM";
            head.erase(head.begin());
        }
        std::vector<Nodes> args{source};
        if (!head.empty()) args.push_back(head);
        out.push_back(Spanning(MakeFunc(fn, args), nameNode, group));
        return true;
    }
    // These keep their name and arguments, and their argument count is not checked here.
    if (mapped.count(name)) {
        out.push_back(Spanning(MakeFunc(name, Arguments(group)), nameNode, group));
        return true;
    }
    return false;
}

// Puts the function's body in place of the call, as one parenthesised node. The argument count
// must equal the parameter count, so defaults are not filled in.
Node Rewriter::expandFunction(const Routine& r, std::vector<Nodes> args, const Node& first, const Node& last)
{
    std::string full = RoutineName(r.owner, r.package, r.name);
    if (r.kind != Routine::Kind::Function)
        throw Error("PLS-00222: '" + full + "' is a procedure and cannot be used in an expression");
    if (args.size() != r.params.size())
        throw Error("PLS-00306: wrong number or types of arguments in call to '" + full + "'");
    // A routine that calls itself would expand without end; each nested expansion is one level
    // deeper, so the limit turns that into an error.
    if (depth_ + 1 > kMaxDepth)
        throw Error("Routine " + full + ": calls nested too deeply (a routine that calls itself?)");
    Nodes body;
    try {
        // The body is rewritten before the arguments go in, so the child works on the routine's
        // own text and does not process the caller's nodes. Errors gain the routine's name at each
        // level, which shows the call path.
        body = ParseSql(r.body);
        Rewriter child(r.body, routines_, depth_ + 1, columns_);
        child.sequence(body);
    } catch (const Error& e) {
        throw Error("Routine " + full + ": " + e.what());
    }
    if (body.empty()) throw Error("Routine " + full + ": empty body");
    Substitute(body, r, args, full);
    // The parentheses keep the body together next to other operators: a body P + Q called with 1
    // and 2 and multiplied by 3 must give (1 + 2) * 3.
    return Spanning(MakeGroup(std::move(body)), first, last);
}

} // namespace db::dialect::rewriting
