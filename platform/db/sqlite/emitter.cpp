// The SQLite emitter (see emitter.h).
#include "platform/db/sqlite/emitter.h"

#include <string>
#include <vector>

namespace db::dialect {

namespace {

// A sign, not an operator: an operator or a keyword stands before it (the
// rewriter turns binary + and - into calls).
bool IsSign(const Nodes& nodes, size_t i)
{
    if (!nodes[i].isOp("-") && !nodes[i].isOp("+")) return false;
    if (i == 0) return true;
    const Node& before = nodes[i - 1];
    if (before.kind == Node::Kind::Op) return !before.isOp(".");
    static const char* const keywords[] = {"SELECT", "WHERE", "WHEN", "THEN", "ELSE", "AND", "OR",
                                           "NOT",    "BY",    "SET",  "RETURN", "VALUES", "DISTINCT", "ALL"};
    for (const char* k : keywords)
        if (before.isWord(k)) return true;
    return false;
}

bool IsWholeNumber(const std::string& s)
{
    const size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    return s.size() > i && s.find_first_not_of("0123456789", i) == std::string::npos;
}

// Signs that SQLite would compute on a double: a sign before a whole number
// joins the literal (whose digits numberLiteral keeps), and a minus before a
// call or a parenthesis becomes NEGATE, which keeps an integer's digits.
void ExactSigns(Nodes& nodes)
{
    for (Node& n : nodes) {
        ExactSigns(n.kids);
        for (Nodes& a : n.args) ExactSigns(a);
    }
    for (size_t i = nodes.size(); i-- > 0;) {
        if (i + 1 >= nodes.size() || !IsSign(nodes, i)) continue;
        Node& operand = nodes[i + 1];
        const bool minus = nodes[i].isOp("-");
        if (operand.kind == Node::Kind::Number && IsWholeNumber(operand.text)) {
            if (minus) operand.text = operand.text[0] == '-' ? operand.text.substr(1) : "-" + operand.text;
        } else if (minus && (operand.kind == Node::Kind::Func || operand.kind == Node::Kind::Group)) {
            operand = MakeFunc("NEGATE", {{operand}});
        } else if (minus && operand.kind == Node::Kind::Word && i + 2 < nodes.size() &&
                   nodes[i + 2].kind == Node::Kind::Group) {
            // A call of SQLite's own (ABS(x)).
            Node call = MakeFunc("NEGATE", {{operand, nodes[i + 2]}});
            nodes.erase(nodes.begin() + static_cast<long>(i) + 2);
            nodes[i + 1] = std::move(call);
        } else {
            continue;
        }
        operand.space = nodes[i].space || (i > 0 && nodes[i - 1].isOp("-")); // never "--"
        nodes.erase(nodes.begin() + static_cast<long>(i));
    }
}

class SqliteEmitter final : public Emitter {
public:
    std::string noOpStatement() const override { return "SELECT NULL WHERE 0"; }
    const char* name() const override { return "sqlite"; }

protected:
    void adjust(Nodes& statement) const override { ExactSigns(statement); }
    std::string placeholder(int number) const override { return "?" + std::to_string(number); }
    // A whole number past SQLite's 64-bit integers keeps its digits as text
    // (SQLite would read it as a double); the arithmetic functions compute
    // on such integers exactly up to 38 digits.
    std::string numberLiteral(const std::string& text) const override
    {
        const bool negative = !text.empty() && text[0] == '-';
        const std::string digits = negative ? text.substr(1) : text;
        if (digits.size() < 19 || digits.size() > 38 || !IsWholeNumber(digits)) return text;
        if (digits.size() == 19 && digits <= (negative ? "9223372036854775808" : "9223372036854775807"))
            return text;
        return "'" + text + "'";
    }
    std::string nullSafeEquals() const override { return "IS"; }
    std::string divisionOperator() const override { return "* 1.0 /"; }
    std::string joinComma() const override { return ","; }
    // A sub-query with a LIMIT is never flattened into the query around it.
    std::string subqueryFence() const override { return "LIMIT -1 OFFSET 0"; }
    std::string function(const std::string& name, const std::vector<std::string>& args) const override
    {
        std::string list;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) list += ", ";
            list += args[i];
        }
        if (name == "ROWNUM") return "ROW_NUMBER() OVER ()";
        if (name == "GREATEST") return "MAX(" + list + ")";
        if (name == "LEAST") return "MIN(" + list + ")";
        if (name == "CHR") return "CHAR(" + list + ")";
        if (name == "ASCII") return "UNICODE(" + list + ")";
        // CHAR values are stored with their blanks.
        if (name == "CHAR_VALUE") return list;
        if (name == "CHAR_TRIM") return "rtrim(" + list + ", ' ')";
        if (name == "CAST_DOUBLE") return "CAST(" + list + " AS REAL)";
        if (name == "SIBLING_KEY") return "printf('%010d', " + list + ")";
        return "ORBEX_" + name + "(" + list + ")";
    }
    // Exact decimals: the engine's own functions (see functions.h).
    std::string arithmetic(char op, const std::string& left, const std::string& right) const override
    {
        const char* fn = op == '+' ? "ORBEX_ADD" : op == '-' ? "ORBEX_SUB" : op == '*' ? "ORBEX_MUL" : "ORBEX_DIV";
        return std::string(fn) + "(" + left + ", " + right + ")";
    }
    // Columns hold any value: the engine rounds to the scale before storing.
    std::string storeNumber(const std::string& value, const std::string& scale) const override
    {
        return "ORBEX_STORE_NUMBER(" + value + ", " + scale + ")";
    }
    // A bound value is rounded by the session as it binds it (RoundStoredNumber).
    bool roundsBoundValues() const override { return true; }
};

} // namespace


} // namespace db::dialect

namespace db::sqlite {

const dialect::Emitter& Dialect()
{
    static const dialect::SqliteEmitter emitter;
    return emitter;
}

} // namespace db::sqlite
