// The token-by-token writer shared by the emitters (see emitter.h).
#include "platform/db/dialect/emitter.h"

#include "platform/db/error.h"

#include <algorithm>
#include <map>

namespace db::dialect {

namespace {

bool IsIdentChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u == '#' || u >= 0x80;
}

bool IsOpChar(char c)
{
    static const std::string ops = "<>=!|-/*+:^%";
    return ops.find(c) != std::string::npos;
}

// Adds `piece`, with a blank in front when the source had one or when the two
// would otherwise run together into one token (two words, "<" ">", "-" "-").
void Append(std::string& out, const std::string& piece, bool space)
{
    if (piece.empty()) return;
    if (!out.empty() && out.back() != ' ') {
        char last = out.back(), first = piece.front();
        bool glue = (IsIdentChar(last) && IsIdentChar(first)) || (IsOpChar(last) && IsOpChar(first));
        bool tight = last == '(' || last == '.' || first == ')' || first == ',' || first == '.';
        if (glue || (space && !tight)) out += ' ';
    }
    out += piece;
}

std::string Quote(const std::string& text, char q)
{
    std::string r(1, q);
    for (char c : text) {
        r += c;
        if (c == q) r += q;
    }
    r += q;
    return r;
}

// The operator of a canonical arithmetic call, 0 for other names.
char ArithmeticOperator(const std::string& name)
{
    if (name == "ADD") return '+';
    if (name == "SUBTRACT") return '-';
    if (name == "MULTIPLY") return '*';
    if (name == "DIVIDE") return '/';
    return 0;
}

} // namespace

std::string Emitter::arithmetic(char op, const std::string& left, const std::string& right) const
{
    std::string middle = op == '/' ? divisionOperator() : std::string(1, op);
    return "(" + left + " " + middle + " " + right + ")";
}

std::string Emitter::storeNumber(const std::string& value, const std::string&) const { return value; }

namespace {

// How many times each bind variable appears in `nodes`.
void CountParams(const Nodes& nodes, std::map<std::string, int>& uses)
{
    for (const Node& n : nodes) {
        if (n.kind == Node::Kind::Param) ++uses[n.text];
        CountParams(n.kids, uses);
        for (const Nodes& a : n.args) CountParams(a, uses);
    }
}

} // namespace

// What the emission of one statement gathers.
struct Emitter::Out {
    std::vector<std::string>& names;
    std::vector<int>* scales = nullptr;    // null: every stored value is written as storeNumber()
    std::map<std::string, int> uses;       // bind variables and their number of appearances
};

std::string Emitter::emit(const Nodes& statement, std::vector<std::string>& paramNames,
                          std::vector<int>* storeScales) const
{
    paramNames.clear();
    if (storeScales) storeScales->clear();
    if (statement.empty()) return noOpStatement();
    Out o{paramNames, nullptr, {}};
    if (storeScales && roundsBoundValues()) o.scales = storeScales;
    std::string out;
    Nodes adjusted = statement;
    adjust(adjusted);
    if (o.scales) CountParams(adjusted, o.uses);
    emitNodes(adjusted, out, o);
    if (storeScales && !storeScales->empty()) storeScales->resize(paramNames.size(), kStoredAsIs);
    return out;
}

std::string Emitter::quotedIdentifier(const std::string& text) const { return Quote(text, '"'); }

void Emitter::emitNodes(const Nodes& nodes, std::string& out, Out& o) const
{
    for (const Node& n : nodes) emitNode(n, out, o);
}

void Emitter::emitNode(const Node& n, std::string& out, Out& o) const
{
    std::vector<std::string>& names = o.names;
    switch (n.kind) {
    case Node::Kind::Word:
    case Node::Kind::Raw:
        Append(out, n.text, n.space);
        return;
    case Node::Kind::Number:
        Append(out, numberLiteral(n.text), n.space);
        return;
    case Node::Kind::Quoted:
        Append(out, quotedIdentifier(n.text), n.space);
        return;
    case Node::Kind::String:
        Append(out, Quote(n.text, '\''), n.space);
        return;
    case Node::Kind::Param: {
        auto it = std::find(names.begin(), names.end(), n.text);
        int number = static_cast<int>(it - names.begin()) + 1;
        if (it == names.end()) names.push_back(n.text);
        Append(out, placeholder(number), n.space);
        return;
    }
    case Node::Kind::Op:
        if (n.text == "<=>") {
            Append(out, nullSafeEquals(), true);
            return;
        }
        if (n.text == "/" && n.marked) {
            Append(out, divisionOperator(), true);
            return;
        }
        if (n.text == "," && n.marked) {
            Append(out, joinComma(), false);
            return;
        }
        if (n.text == "^=") {
            Append(out, "<>", n.space);
            return;
        }
        Append(out, n.text, n.space);
        return;
    case Node::Kind::OuterMark:
        throw Error("SQL error: outer-join marker (+) outside a WHERE condition");
    case Node::Kind::Group:
        Append(out, "(", n.space);
        emitNodes(n.kids, out, o);
        out += ')';
        return;
    case Node::Kind::Case:
        Append(out, "CASE", n.space);
        emitNodes(n.kids, out, o);
        Append(out, "END", true);
        return;
    case Node::Kind::Block:
        throw Error("SQL error: a BEGIN ... END block may only stand alone");
    case Node::Kind::Limit:
        Append(out, "LIMIT", true);
        emitNodes(n.kids, out, o);
        return;
    case Node::Kind::Func: {
        if (o.scales && n.text == "STORE_NUMBER" && n.args.size() == 2 && n.args[0].size() == 1 &&
            n.args[0][0].kind == Node::Kind::Param && o.uses[n.args[0][0].text] == 1 && n.args[1].size() == 1 &&
            n.args[1][0].kind == Node::Kind::Number) {
            // The caller rounds this value before binding it.
            const int scale = std::stoi(n.args[1][0].text);
            Node plain = n.args[0][0];
            plain.space = n.space;
            emitNode(plain, out, o);
            o.scales->resize(names.size(), kStoredAsIs);
            o.scales->back() = scale;
            return;
        }
        char op = ArithmeticOperator(n.text);
        if ((op || n.text == "STORE_NUMBER") && n.args.size() == 2) {
            std::string sides[2];
            for (int k = 0; k < 2; ++k) {
                emitNodes(n.args[static_cast<size_t>(k)], sides[k], o);
                if (!sides[k].empty() && sides[k].front() == ' ') sides[k].erase(0, 1);
            }
            Append(out, op ? arithmetic(op, sides[0], sides[1]) : storeNumber(sides[0], sides[1]), n.space);
            return;
        }
        std::vector<std::string> args;
        for (const Nodes& a : n.args) {
            std::string piece;
            emitNodes(a, piece, o);
            if (!piece.empty() && piece.front() == ' ') piece.erase(0, 1);
            args.push_back(std::move(piece));
        }
        Append(out, function(n.text, args), n.space);
        return;
    }
    }
}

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
    // Exact decimals: the engine's own functions (see sqlite_functions.h).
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

std::unique_ptr<Emitter> MakeSqliteEmitter() { return std::make_unique<SqliteEmitter>(); }

} // namespace db::dialect
