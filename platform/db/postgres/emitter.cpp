// The PostgreSQL emitter (see emitter.h).
//
// Names: PostgreSQL folds unquoted names to lower case where Oracle folds
// them to upper case, so the schema is created with unquoted names and an
// identifier quoted in upper case ("ORBEX_FIN"."CLIENTE") is written in lower
// case; a quoted name holding lower-case letters stays as written. The session
// gives the column names back in upper case (see platform/db/postgres).
//
// Functions: plain calls where PostgreSQL has the same function, the rest as
// ORBEX_... functions of the orbex_rt schema that db/postgres/runtime.sql
// creates (and the session puts on its search path).
//
// Shapes that PostgreSQL reads differently:
//   - a scalar sub-query that the rewriter wrapped for SQLite
//     (SELECT ORBEX_SCALAR(a) FROM (q)) is the sub-query itself again:
//     PostgreSQL refuses a second row of a scalar sub-query on its own;
//   - a sub-query in FROM gets an alias when it has none;
//   - the comma of a rewritten FROM list is CROSS JOIN, so that the ON clause
//     of each LEFT JOIN after it sees every table before it;
//   - TEMP.name is the connection's own table pg_temp.name;
//   - the operands of + - * / are numbers, as Oracle reads them: a text
//     literal is converted (ORBEX_NUMBER, ORA-01722 when it is not a number)
//     and a whole-number literal is NUMERIC, so that sums and products never
//     overflow PostgreSQL's integers; text columns as operands go through the
//     text operators of db/postgres/runtime.sql.
#include "platform/db/postgres/emitter.h"

#include <cctype>
#include <set>

namespace db::dialect {

namespace {

bool HasLower(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Join(const std::vector<std::string>& args)
{
    std::string list;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) list += ", ";
        list += args[i];
    }
    return list;
}

bool StartsQuery(const Nodes& kids)
{
    return !kids.empty() && (kids[0].isWord("SELECT") || kids[0].isWord("WITH"));
}

// Words that may follow a sub-query in FROM where an alias would stand.
bool EndsTableReference(const Node& n)
{
    static const std::set<std::string> words = {
        "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT", "MINUS", "LIMIT", "JOIN",
        "LEFT",  "RIGHT", "INNER", "FULL",   "CROSS", "ON",        "FOR",    "CONNECT", "START", "OFFSET",
        "FETCH", "WINDOW", "NATURAL", "USING", "RETURNING"};
    if (n.kind == Node::Kind::Word) return words.count(n.text) > 0;
    return n.kind != Node::Kind::Quoted;
}


// Oracle's type names in CREATE and ALTER statements.
void DdlTypes(Nodes& nodes)
{
    for (Node& n : nodes) {
        if (n.kind == Node::Kind::Group) DdlTypes(n.kids);
        if (n.kind != Node::Kind::Word) continue;
        if (n.text == "NUMBER") n.text = "NUMERIC";
        else if (n.text == "VARCHAR2" || n.text == "NVARCHAR2") n.text = "VARCHAR";
        else if (n.text == "CLOB" || n.text == "NCLOB") n.text = "TEXT";
        else if (n.text == "BLOB") n.text = "BYTEA";
        else if (n.text == "DATE") n.text = "TIMESTAMP(0)";
    }
}

bool IsArithmeticCall(const Node& n)
{
    return n.kind == Node::Kind::Func &&
           (n.text == "ADD" || n.text == "SUBTRACT" || n.text == "MULTIPLY" || n.text == "DIVIDE");
}

bool IsWholeNumber(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The operands of the rewritten arithmetic as numbers (see above).
void NumericOperands(Node& call)
{
    for (Nodes& a : call.args) {
        if (a.empty()) continue;
        Node& last = a.back();
        if (a.size() == 1 && last.kind == Node::Kind::String) {
            Node f = MakeFunc("COMPARE_NUMBER", {{last}});
            f.space = last.space;
            a = {f};
        } else if (last.kind == Node::Kind::Number && IsWholeNumber(last.text) &&
                   (a.size() == 1 || (a.size() == 2 && (a[0].isOp("-") || a[0].isOp("+"))))) {
            last.text += "::NUMERIC";
        }
    }
}

// An expression of literals and operators only: the planner computes it
// before any row is read.
bool IsConstant(const Nodes& nodes)
{
    for (const Node& n : nodes) {
        switch (n.kind) {
        case Node::Kind::Number:
        case Node::Kind::Op:
            break;
        case Node::Kind::Group:
            if (!IsConstant(n.kids)) return false;
            break;
        case Node::Kind::Func:
            if (!IsArithmeticCall(n) && n.text != "DIVISOR") return false;
            for (const Nodes& a : n.args)
                if (!IsConstant(a)) return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

void Adjust(Nodes& nodes, int& aliases)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        // TEMP.name: the connection's own table.
        if (n.isWord("TEMP") && i + 1 < nodes.size() && nodes[i + 1].isOp(".") &&
            !(i > 0 && nodes[i - 1].isOp("."))) {
            n.text = "PG_TEMP";
        }
        // ROWID: the row's address in its table (ctid, read back as text such
        // as "(0,2)"); compared with that text it finds the row again.
        if (n.isWord("ROWID")) n.text = "CTID";
        if (n.kind == Node::Kind::Group) {
            // (SELECT ORBEX_SCALAR(a) FROM (q)) -> (q)
            Nodes& k = n.kids;
            if (k.size() == 4 && k[0].isWord("SELECT") && k[1].kind == Node::Kind::Func && k[1].text == "SCALAR" &&
                k[2].isWord("FROM") && k[3].kind == Node::Kind::Group) {
                Nodes inner = std::move(k[3].kids);
                k = std::move(inner);
            }
            Adjust(n.kids, aliases);
            const bool inFrom = i > 0 && (nodes[i - 1].isWord("FROM") || nodes[i - 1].isWord("JOIN") ||
                                          (nodes[i - 1].kind == Node::Kind::Op && nodes[i - 1].marked));
            if (inFrom && StartsQuery(n.kids) && (i + 1 == nodes.size() || (EndsTableReference(nodes[i + 1]) &&
                                                                            !nodes[i + 1].isWord("AS")))) {
                Node as = MakeWord("AS");
                as.space = true;
                Node alias = MakeWord("ORBEX$Q" + std::to_string(++aliases));
                alias.space = true;
                nodes.insert(nodes.begin() + static_cast<long>(i) + 1, {as, alias});
                i += 2;
            }
            continue;
        }
        if (n.kind == Node::Kind::Case || n.kind == Node::Kind::Block) Adjust(n.kids, aliases);
        if (n.kind == Node::Kind::Func) {
            if (IsArithmeticCall(n)) NumericOperands(n);
            if (n.text == "DIVISOR" && n.args.size() == 1 && IsConstant(n.args[0])) n.text = "CONSTANT_DIVISOR";
            for (Nodes& a : n.args) Adjust(a, aliases);
        }
    }
}

// A number the planner computes ahead: literals, signs and arithmetic on them.
bool IsNumberLiteral(const Nodes& nodes)
{
    if (nodes.empty()) return false;
    for (const Node& n : nodes) {
        switch (n.kind) {
        case Node::Kind::Number:
        case Node::Kind::Op:
            break;
        case Node::Kind::Group:
            if (!IsNumberLiteral(n.kids)) return false;
            break;
        case Node::Kind::Func:
            if (!IsArithmeticCall(n) && n.text != "CONSTANT_DIVISOR") return false;
            for (const Nodes& a : n.args)
                if (!IsNumberLiteral(a)) return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

bool IsTextLiteral(const Nodes& nodes) { return nodes.size() == 1 && nodes[0].kind == Node::Kind::String; }

// Calls that fail on some arguments (a text that is no number or date, the
// square root of a negative number).
bool MayFail(const Node& n)
{
    static const std::set<std::string> names = {"TO_NUMBER", "COMPARE_NUMBER", "TO_DATE",
                                                "SQRT",      "POWER",          "CAST_NUMBER"};
    return n.kind == Node::Kind::Func && names.count(n.text) > 0;
}

// The planner computes a call of constant arguments before it reads a row, so
// that SELECT TO_NUMBER('x') ... WHERE 1 = 0 would fail where Oracle reads no
// row and computes nothing. In the select list such a call takes its
// arguments through ORBEX_LATE (LATE_TEXT, LATE_NUMBER), which the planner
// leaves for the rows: it fails only when a row is read.
void LateCalls(Nodes& nodes, bool selectList)
{
    for (Node& n : nodes) {
        if (n.isWord("SELECT")) selectList = true;
        else if (n.isWord("FROM")) selectList = false;
        if (n.kind == Node::Kind::Group) {
            LateCalls(n.kids, selectList && !StartsQuery(n.kids));
        } else if (n.kind == Node::Kind::Case) {
            LateCalls(n.kids, selectList);
        } else if (n.kind == Node::Kind::Func) {
            for (Nodes& a : n.args) LateCalls(a, selectList);
            if (!selectList || !MayFail(n)) continue;
            // Text goes through as TEXT: only to the calls that take text.
            const bool takesText = n.text != "SQRT" && n.text != "POWER";
            bool constant = true;
            for (const Nodes& a : n.args)
                constant = constant && ((takesText && IsTextLiteral(a)) || IsNumberLiteral(a));
            if (!constant) continue;
            for (Nodes& a : n.args) {
                Node late = MakeFunc(IsTextLiteral(a) ? "LATE_TEXT" : "LATE_NUMBER", {a});
                late.space = a[0].space;
                a = {late};
            }
        }
    }
}

class PostgresEmitter final : public Emitter {
public:
    std::string noOpStatement() const override { return "SELECT NULL WHERE FALSE"; }
    const char* name() const override { return "postgres"; }

protected:
    void adjust(Nodes& statement) const override
    {
        int aliases = 0;
        if (!statement.empty() && (statement[0].isWord("CREATE") || statement[0].isWord("ALTER"))) DdlTypes(statement);
        Adjust(statement, aliases);
        LateCalls(statement, false);
    }
    std::string quotedIdentifier(const std::string& text) const override
    {
        std::string out = "\"";
        for (char c : HasLower(text) ? text : Lower(text)) {
            out += c;
            if (c == '"') out += '"';
        }
        return out + "\"";
    }
    std::string placeholder(int number) const override { return "$" + std::to_string(number); }
    std::string nullSafeEquals() const override { return "IS NOT DISTINCT FROM"; }
    std::string divisionOperator() const override { return "::NUMERIC /"; }
    std::string joinComma() const override { return " CROSS JOIN"; }
    // The planner does not pull up a sub-query with an OFFSET.
    std::string subqueryFence() const override { return "OFFSET 0"; }
    // The column rounds to its scale itself; a value other than a number
    // literal or a bind variable is read as a number first, so that text
    // that is not a number fails with ORA-01722 (INSERT ... SELECT of a text
    // column).
    std::string storeNumber(const std::string& value, const std::string&) const override
    {
        if (value.empty()) return value;
        size_t i = value[0] == '-' || value[0] == '+' ? 1 : 0;
        bool literal = i < value.size();
        for (size_t k = i; k < value.size(); ++k)
            if (!((value[k] >= '0' && value[k] <= '9') || value[k] == '.')) literal = false;
        const bool param = value.size() > 1 && value[0] == '$' && IsWholeNumber(value.substr(1));
        if (literal || param || value == "NULL") return value;
        return "ORBEX_NUMBER(" + value + ")";
    }
    std::string function(const std::string& name, const std::vector<std::string>& args) const override
    {
        const std::string list = Join(args);
        auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string("NULL"); };
        auto text = [&](size_t i) { return "CAST(" + arg(i) + " AS TEXT)"; };
        auto integer = [&](size_t i) { return "CAST(" + arg(i) + " AS INTEGER)"; };
        if (name == "ROWNUM") return "ROW_NUMBER() OVER ()";
        if (name == "NEXTVAL" || name == "CURRVAL") return Lower(name) + "(" + Lower(arg(0)) + ")";
        if (name == "SCALAR") return arg(0);
        if (name == "SIBLING_KEY") return "LPAD(CAST(" + arg(0) + " AS TEXT), 10, '0')";
        // CHAR as stored, with its blanks (a cast to text would drop them).
        if (name == "CHAR_VALUE") return "NULLIF(CONCAT(" + arg(0) + "), '')";
        if (name == "CONCAT") {
            std::string s = "NULLIF(CONCAT(";
            for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + std::string("ORBEX_TEXT(") + args[i] + ")";
            return s + "), '')";
        }
        if (name == "DIVISOR") return "(" + arg(0) + ")";
        // A constant divisor is checked by a function the planner does not
        // run ahead: a division by zero of a row that no condition lets
        // through raises nothing, as in Oracle.
        if (name == "CONSTANT_DIVISOR") return "ORBEX_DIVISOR(" + arg(0) + ")";
        if (name == "LATE_TEXT") return "ORBEX_LATE(CAST(" + arg(0) + " AS TEXT))";
        if (name == "LATE_NUMBER") return "ORBEX_LATE(CAST(" + arg(0) + " AS NUMERIC))";
        if (name == "CHAR_TRIM") return "RTRIM(" + arg(0) + ", ' ')";
        if (name == "CAST_DOUBLE") return "CAST(" + arg(0) + " AS DOUBLE PRECISION)";
        if (name == "LENGTHB") return "octet_length(ORBEX_TEXT(" + arg(0) + "))";
        if (name == "SUBSTRB" || name == "NEXT_DAY" || name.compare(0, 7, "REGEXP_") == 0) {
            std::vector<std::string> a = args;
            if (!a.empty() && name != "NEXT_DAY") a[0] = "ORBEX_TEXT(" + a[0] + ")";
            if (a.size() > 1 && name != "SUBSTRB") a[1] = text(1);
            return "ORBEX_" + name + "(" + Join(a) + ")";
        }
        if (name == "MEDIAN") return "CAST(percentile_cont(0.5) WITHIN GROUP (ORDER BY " + arg(0) + ") AS NUMERIC)";
        if (name == "LISTAGG") {
            static const char* const orders[] = {" NULLS LAST", " DESC NULLS FIRST", " NULLS FIRST", " DESC NULLS LAST"};
            std::string s = "string_agg(ORBEX_TEXT(" + arg(0) + "), " + text(1);
            for (size_t i = 2; i + 1 < args.size(); i += 2) {
                int order = std::stoi(args[i + 1]);
                s += (i == 2 ? " ORDER BY " : ", ") + args[i] + orders[order & 3];
            }
            return s + ")";
        }
        // Null when any argument is null, as Oracle's.
        if (name == "GREATEST" || name == "LEAST") return "ORBEX_" + name + "(" + list + ")";
        if (name == "COMPARE_NUMBER") return "ORBEX_NUMBER(" + arg(0) + ")";
        if (name == "TO_NUMBER" && args.size() == 1) return "ORBEX_NUMBER(" + arg(0) + ")";
        if (name == "TO_NUMBER") return "TO_NUMBER(" + text(0) + ", " + text(1) + ")";
        if (name == "TRIM") return "NULLIF(BTRIM(" + text(0) + (args.size() > 1 ? ", " + text(1) : "") + "), '')";
        if (name == "LTRIM" || name == "RTRIM")
            return "NULLIF(" + name + "(" + text(0) + (args.size() > 1 ? ", " + text(1) : "") + "), '')";
        if (name == "UPPER" || name == "LOWER" || name == "INITCAP") return name + "(" + text(0) + ")";
        if (name == "LPAD" || name == "RPAD")
            return "NULLIF(" + name + "(" + text(0) + ", " + integer(1) + (args.size() > 2 ? ", " + text(2) : "") +
                   "), '')";
        if (name == "REPLACE")
            return "REPLACE(" + text(0) + ", " + text(1) + ", COALESCE(" + (args.size() > 2 ? text(2) : "NULL") +
                   ", ''))";
        if (name == "TRANSLATE") return "TRANSLATE(" + text(0) + ", " + text(1) + ", " + text(2) + ")";
        if (name == "CHR") return "CHR(" + integer(0) + ")";
        if (name == "ASCII") return "ASCII(" + text(0) + ")";
        if (name == "SUBSTR" || name == "INSTR") {
            // The first argument as text, whatever its type (SUBSTR(123456, 2, 3)).
            std::vector<std::string> a = args;
            if (!a.empty()) a[0] = "ORBEX_TEXT(" + a[0] + ")";
            return "ORBEX_" + name + "(" + Join(a) + ")";
        }
        if (name == "CEIL" || name == "FLOOR" ||
            name == "POWER" || name == "SQRT")
            return name + "(" + list + ")";
        return "ORBEX_" + name + "(" + list + ")";
    }
};

} // namespace

} // namespace db::dialect

namespace db::postgres {

const dialect::Emitter& Dialect()
{
    static const dialect::PostgresEmitter emitter;
    return emitter;
}

} // namespace db::postgres
