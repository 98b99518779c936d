// The token-by-token writer shared by the emitters (see emitter.h).
#include "platform/db/dialect/emitter.h"

#include "platform/db/error.h"

#include <algorithm>
#include <map>

namespace db::dialect {

namespace {

// Bytes from 0x80 up count as identifier characters, so two words that end and begin with UTF-8
// letters are still kept apart by Append(). The cast comes first because a plain char may be
// signed, and such bytes would then compare as negative.
bool IsIdentChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u == '#' || u >= 0x80;
}

// Append() keeps two neighbouring operator pieces apart with these: a minus before a negative sign
// would otherwise become "--", which starts a comment in SQL, and "/" before "*" would open one.
bool IsOpChar(char c)
{
    static const std::string ops = "<>=!|-/*+:^%";
    return ops.find(c) != std::string::npos;
}

// Adds `piece`, with a blank in front when the source had one or when the two
// would otherwise run together into one token (two words, "<" ">", "-" "-").
void Append(std::string& out, const std::string& piece, bool space)
{
    // An empty piece adds neither text nor a blank, and the front() below needs at least one
    // character.
    if (piece.empty()) return;
    if (!out.empty() && out.back() != ' ') {
        char last = out.back(), first = piece.front();
        bool glue = (IsIdentChar(last) && IsIdentChar(first)) || (IsOpChar(last) && IsOpChar(first));
        // A blank of the source is dropped after "(" and "." and before ")", "," and ".", but not
        // before "(": "COUNT ( x )" comes out as "COUNT (x)". None of these characters is an
        // identifier or operator character, so `glue` and `tight` cannot both hold.
        bool tight = last == '(' || last == '.' || first == ')' || first == ',' || first == '.';
        if (glue || (space && !tight)) out += ' ';
    }
    out += piece;
}

// The quote character is doubled inside the text, so it cannot end the literal early: it's becomes
// 'it''s'.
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
    // The brackets keep the nesting of the tree, whatever precedence the backend gives its
    // operators: MULTIPLY(ADD(a, b), c) gives ((a + b) * c).
    std::string middle = op == '/' ? divisionOperator() : std::string(1, op);
    return "(" + left + " " + middle + " " + right + ")";
}

std::string Emitter::storeNumber(const std::string& value, const std::string&) const { return value; }

namespace {

// How many times each bind variable appears in `nodes`.
void CountParams(const Nodes& nodes, std::map<std::string, int>& uses)
{
    // Descends into both the children and the call arguments, so a variable nested at any depth is
    // counted. emitNode() relies on the count to know that a stored parameter has no second use.
    for (const Node& n : nodes) {
        if (n.kind == Node::Kind::Param) ++uses[n.text];
        CountParams(n.kids, uses);
        for (const Nodes& a : n.args) CountParams(a, uses);
    }
}

} // namespace

// What the emission of one statement gathers.
struct Emitter::Out {
    // The caller's own vector: a name's index plus one is its placeholder number, so entries may
    // be appended but not reordered while a statement is being written.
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
    // `scales` stays null unless the caller asked for scales and the backend leaves rounding to
    // it; emitNode() then takes the storeNumber() way.
    Out o{paramNames, nullptr, {}};
    if (storeScales && roundsBoundValues()) o.scales = storeScales;
    std::string out;
    // adjust() reshapes its argument in place, so it works on a copy. The parameters are counted
    // after it, because it may add or remove appearances.
    Nodes adjusted = statement;
    adjust(adjusted);
    if (o.scales) CountParams(adjusted, o.uses);
    emitNodes(adjusted, out, o);
    // The list ends at the last scaled placeholder; the ones after it are filled in here so that
    // both vectors have the same length. With three names and a scale of 2 on the second,
    // {kStoredAsIs, 2} grows to {kStoredAsIs, 2, kStoredAsIs}.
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
        // A repeated name gets its first number again. With names {A, B}, B finds index 1 and
        // writes placeholder 2, while C is not found, takes 3 and is appended. The number is
        // computed before push_back(), which may invalidate the iterator.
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
    case Node::Kind::Fence:
        Append(out, subqueryFence(), true);
        return;
    case Node::Kind::Func: {
        // The single use matters: a name has one placeholder for the whole statement, so rounding
        // its bound value would also change it wherever else the name appears. Any other shape of
        // the call goes on to storeNumber() below.
        if (o.scales && n.text == "STORE_NUMBER" && n.args.size() == 2 && n.args[0].size() == 1 &&
            n.args[0][0].kind == Node::Kind::Param && o.uses[n.args[0][0].text] == 1 && n.args[1].size() == 1 &&
            n.args[1][0].kind == Node::Kind::Number) {
            // The caller rounds this value before binding it.
            const int scale = std::stoi(n.args[1][0].text);
            Node plain = n.args[0][0];
            plain.space = n.space;
            emitNode(plain, out, o);
            // The parameter has no other use, so emitNode() has just appended its name and the
            // last entry is its own. Placeholders written earlier without a scale are filled with
            // kStoredAsIs.
            o.scales->resize(names.size(), kStoredAsIs);
            o.scales->back() = scale;
            return;
        }
        char op = ArithmeticOperator(n.text);
        if ((op || n.text == "STORE_NUMBER") && n.args.size() == 2) {
            std::string sides[2];
            for (int k = 0; k < 2; ++k) {
                // The sides are written into strings of their own but share `o`, so placeholder
                // numbers run on from the left side to the right one.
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

} // namespace db::dialect
