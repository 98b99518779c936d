// Tokenizer and tree builder of the Oracle dialect (see sqltree.h).
#include "platform/db/dialect/sqltree.h"

#include "platform/db/error.h"

namespace db::dialect {

namespace {

// Turns Oracle SQL text into a tree of nodes and offers the small builders and helpers that work
// on such nodes. Text goes through two passes: Tokenize makes a flat token list, then ParseSql
// folds it with a stack of open containers, so a closer always completes the innermost one. Nodes
// from the source carry byte offsets, which feed the error messages and let HeadingText go back to
// the original text. Built nodes leave those offsets at zero. No state is kept between calls, and
// bad input ends in a thrown Error.
const size_t kMaxNesting = 200;

// Control characters, including a zero byte, count as white space too. The argument is unsigned so
// that bytes from 0x80 up don't turn negative and pass this test.
bool IsSpace(unsigned char c) { return c <= ' '; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as letters, which keeps a multi-byte UTF-8 character inside one word.
bool IsWordStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return IsWordStart(c) || IsDigit(c) || c == '$' || c == '#'; }

std::string Where(const std::string& sql, size_t pos)
{
    // A short excerpt of the text at `pos`, for messages.
    size_t line = 1;
    for (size_t i = 0; i < pos && i < sql.size(); ++i)
        if (sql[i] == '\n') ++line;
    // substr throws if `pos` lies beyond the end of the text, so callers must pass an offset
    // within it.
    std::string excerpt = sql.substr(pos, 30);
    for (char& c : excerpt)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return " at line " + std::to_string(line) + " near \"" + excerpt + "\"";
}

std::vector<Node> Tokenize(const std::string& sql)
{
    std::vector<Node> out;
    size_t i = 0;
    const size_t n = sql.size();
    bool space = false;
    // Each token takes the pending `space` flag and clears it, so the flag describes only the gap
    // directly before that token.
    auto push = [&](Node::Kind kind, std::string text, size_t begin, size_t end) {
        Node t;
        t.kind = kind;
        t.text = std::move(text);
        t.space = space;
        t.pos = begin;
        t.end = end;
        out.push_back(std::move(t));
        space = false;
    };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (IsSpace(c)) {
            space = true;
            ++i;
            continue;
        }
        // Must come before the operator tests, or "--" would become two minus signs. The newline
        // is left for the next round, which reads it as white space.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            space = true;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t close = sql.find("*/", i + 2);
            if (close == std::string::npos) throw Error("SQL error: unterminated comment" + Where(sql, i));
            i = close + 2;
            space = true;
            continue;
        }
        size_t begin = i;
        // Tested before words, otherwise the N of N'abc' would become a word of its own. The
        // prefix is dropped from the text, though `begin` still points at it.
        if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'')) {
            if (c != '\'') ++i;
            ++i;
            std::string text;
            for (;;) {
                if (i >= n) throw Error("SQL error: unterminated string literal" + Where(sql, begin));
                if (sql[i] == '\'') {
                    // A doubled quote stands for one quote inside the literal: 'it''s' covers
                    // seven source characters but yields the four-character text it's.
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            push(Node::Kind::String, std::move(text), begin, i);
            continue;
        }
        if (c == '"') {
            ++i;
            std::string text;
            for (;;) {
                if (i >= n) throw Error("SQL error: unterminated quoted identifier" + Where(sql, begin));
                if (sql[i] == '"') {
                    if (i + 1 < n && sql[i + 1] == '"') {
                        text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            // Unlike a string literal, a quoted identifier may not be empty.
            if (text.empty()) throw Error("SQL error: empty quoted identifier" + Where(sql, begin));
            push(Node::Kind::Quoted, std::move(text), begin, i);
            continue;
        }
        if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < n && IsDigit(static_cast<unsigned char>(sql[i]))) ++i;
            // A dot followed by a second dot is not a decimal point, so in 1..10 the first number
            // ends after the 1.
            if (i < n && sql[i] == '.' && !(i + 1 < n && sql[i + 1] == '.')) {
                ++i;
                while (i < n && IsDigit(static_cast<unsigned char>(sql[i]))) ++i;
            }
            // The exponent is taken only if a digit follows, which is why `j` looks ahead first:
            // 1e-5 is one number, while 1em gives the number 1 and the word EM.
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
                if (j < n && IsDigit(static_cast<unsigned char>(sql[j]))) {
                    i = j;
                    while (i < n && IsDigit(static_cast<unsigned char>(sql[i]))) ++i;
                }
            }
            push(Node::Kind::Number, sql.substr(begin, i - begin), begin, i);
            continue;
        }
        if (IsWordStart(c)) {
            while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            // Keywords and plain names are folded alike, so later comparisons need upper-case text
            // only.
            push(Node::Kind::Word, UpperAscii(sql.substr(begin, i - begin)), begin, i);
            continue;
        }
        // Digits are accepted right after the colon, so :1 is a parameter with text "1". With :=
        // the next character is no word character, and the operator table below handles it.
        if (c == ':' && i + 1 < n && (IsWordChar(static_cast<unsigned char>(sql[i + 1])))) {
            ++i;
            while (i < n && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
            push(Node::Kind::Param, UpperAscii(sql.substr(begin + 1, i - begin - 1)), begin, i);
            continue;
        }
        if (c == '(') {
            // The outer-join marker, blanks allowed inside: ( + )
            size_t j = i + 1;
            while (j < n && IsSpace(static_cast<unsigned char>(sql[j]))) ++j;
            // `i` moves only once the whole marker is seen. For (+5) the lookahead fails and the
            // bracket is read as an ordinary operator.
            if (j < n && sql[j] == '+') {
                size_t k = j + 1;
                while (k < n && IsSpace(static_cast<unsigned char>(sql[k]))) ++k;
                if (k < n && sql[k] == ')') {
                    i = k + 1;
                    push(Node::Kind::OuterMark, "(+)", begin, i);
                    continue;
                }
            }
        }
        // Pairs are tried before single characters, otherwise <= would split into < and =. At the
        // last character compare sees a shorter piece and simply doesn't match.
        static const char* const two[] = {"||", "<>", "!=", "^=", "<=", ">=", "=>", ":=", "::"};
        bool matched = false;
        for (const char* op : two) {
            if (sql.compare(i, 2, op) == 0) {
                i += 2;
                push(Node::Kind::Op, op, begin, i);
                matched = true;
                break;
            }
        }
        if (matched) continue;
        static const std::string single = ",.;+-*/=<>()%@:";
        if (single.find(static_cast<char>(c)) != std::string::npos) {
            ++i;
            push(Node::Kind::Op, std::string(1, static_cast<char>(c)), begin, i);
            continue;
        }
        throw Error(std::string("SQL error: unexpected character '") + static_cast<char>(c) + "'" + Where(sql, begin));
    }
    return out;
}

} // namespace

std::string UpperAscii(std::string s)
{
    // Works byte by byte without the locale, so the length stays the same and multi-byte
    // characters are untouched.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

Nodes ParseSql(const std::string& sql)
{
    std::vector<Node> tokens = Tokenize(sql);
    // A stack of open containers; the bottom one is the statement itself.
    std::vector<Node> stack(1);
    stack[0].kind = Node::Kind::Group;
    for (Node& t : tokens) {
        // The bottom entry is the statement, so 200 containers may be open at once and the 201st
        // opener throws. The limit also bounds the recursion needed to destroy the nested nodes.
        if (stack.size() > kMaxNesting && ((t.kind == Node::Kind::Op && t.text == "(") ||
                                           (t.kind == Node::Kind::Word && (t.text == "CASE" || t.text == "BEGIN"))))
            throw Error("SQL error: brackets nested too deeply" + Where(sql, t.pos));
        if (t.kind == Node::Kind::Op && t.text == "(") {
            // The bracket token itself is not stored. The group takes over its position and
            // leading space, and stays on the stack until its closer arrives.
            Node g;
            g.kind = Node::Kind::Group;
            g.space = t.space;
            g.pos = t.pos;
            stack.push_back(std::move(g));
            continue;
        }
        if (t.kind == Node::Kind::Word && (t.text == "CASE" || t.text == "BEGIN")) {
            Node g;
            g.kind = t.text == "CASE" ? Node::Kind::Case : Node::Kind::Block;
            g.space = t.space;
            g.pos = t.pos;
            stack.push_back(std::move(g));
            continue;
        }
        if (t.kind == Node::Kind::Op && t.text == ")") {
            // The size must be tested first: the bottom entry is a Group as well, so the kind test
            // alone would let a stray ')' pop the statement.
            if (stack.size() == 1) throw Error("SQL error: unbalanced brackets: ')' without '('" + Where(sql, t.pos));
            if (stack.back().kind != Node::Kind::Group)
                throw Error(std::string("SQL error: ") + (stack.back().kind == Node::Kind::Case ? "CASE" : "BEGIN") +
                            " without END before ')'" + Where(sql, stack.back().pos));
            // The node is moved out before the pop destroys its slot, and only then is the new top
            // its parent. With `end` taken from the closer, the range covers both brackets.
            Node g = std::move(stack.back());
            stack.pop_back();
            g.end = t.end;
            stack.back().kids.push_back(std::move(g));
            continue;
        }
        // One END closes either a CASE or a BEGIN, whichever is innermost. An open '(' on top is
        // an error, reported at that bracket rather than at the END.
        if (t.kind == Node::Kind::Word && t.text == "END") {
            if (stack.size() == 1 || stack.back().kind == Node::Kind::Group)
                throw Error(std::string("SQL error: ") +
                            (stack.size() == 1 ? "END without CASE or BEGIN"
                                               : "unbalanced brackets: '(' not closed before END") +
                            Where(sql, stack.size() == 1 ? t.pos : stack.back().pos));
            Node g = std::move(stack.back());
            stack.pop_back();
            g.end = t.end;
            stack.back().kids.push_back(std::move(g));
            continue;
        }
        stack.back().kids.push_back(std::move(t));
    }
    if (stack.size() > 1) {
        // The innermost unclosed container is the one reported, even if several are open.
        const Node& open = stack.back();
        if (open.kind == Node::Kind::Group)
            throw Error("SQL error: unbalanced brackets: '(' not closed" + Where(sql, open.pos));
        throw Error(std::string("SQL error: ") + (open.kind == Node::Kind::Case ? "CASE" : "BEGIN") + " without END" +
                    Where(sql, open.pos));
    }
    // Only the children are returned, the bottom container is dropped. Empty or comment-only input
    // gives an empty list.
    return std::move(stack[0].kids);
}

// The text is not converted, so it must already be upper case for isWord to match it.
Node MakeWord(const std::string& upper)
{
    Node n;
    n.kind = Node::Kind::Word;
    n.text = upper;
    n.space = true;
    return n;
}
Node MakeOp(const std::string& op)
{
    Node n;
    n.kind = Node::Kind::Op;
    n.text = op;
    n.space = true;
    return n;
}
Node MakeRaw(const std::string& text)
{
    Node n;
    n.kind = Node::Kind::Raw;
    n.text = text;
    n.space = true;
    return n;
}
Node MakeFence()
{
    Node n;
    n.kind = Node::Kind::Fence;
    n.space = true;
    return n;
}
Node MakeNumber(const std::string& text)
{
    Node n;
    n.kind = Node::Kind::Number;
    n.text = text;
    n.space = true;
    return n;
}
// Takes the bare value, without outer quotes or doubled inner ones, just as Tokenize stores a
// literal.
Node MakeString(const std::string& text)
{
    Node n;
    n.kind = Node::Kind::String;
    n.text = text;
    n.space = true;
    return n;
}
Node MakeQuoted(const std::string& text)
{
    Node n;
    n.kind = Node::Kind::Quoted;
    n.text = text;
    n.space = true;
    return n;
}

Node MakeGroup(Nodes kids)
{
    Node n;
    n.kind = Node::Kind::Group;
    n.space = true;
    n.kids = std::move(kids);
    return n;
}

// Each argument is a node list of its own, held in `args`. `kids` stays empty.
Node MakeFunc(const std::string& name, std::vector<Nodes> args)
{
    Node n;
    n.kind = Node::Kind::Func;
    n.text = name;
    n.space = true;
    n.args = std::move(args);
    return n;
}

std::vector<Nodes> SplitOn(const Nodes& nodes, const char* op)
{
    // Starting with one part means n separators give n+1 parts: an empty list yields one empty
    // part, and "a,,b" has an empty middle one. Commas inside a bracket belong to a Group's
    // children, so "f(a,b),c" splits in two. Nodes are copied and the separators dropped.
    std::vector<Nodes> parts(1);
    for (const Node& n : nodes) {
        if (n.isOp(op)) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(n);
    }
    return parts;
}

std::string HeadingText(const std::string& source, const Nodes& nodes)
{
    if (nodes.empty()) return {};
    // Only the offsets of the first and last node count, so `source` must be the text they were
    // parsed from. The original is read because tokens have lost their quotes: a + nvl(b, 'x y')
    // gives A+NVL(B,'x y').
    size_t b = nodes.front().pos, e = nodes.back().end;
    // Built nodes have both offsets at zero, so a list made only of them has no heading.
    if (e <= b || e > source.size()) return {};
    std::string out;
    size_t i = b;
    while (i < e) {
        char c = source[i];
        if (c == '-' && i + 1 < e && source[i + 1] == '-') {
            while (i < e && source[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < e && source[i + 1] == '*') {
            size_t close = source.find("*/", i + 2);
            i = close == std::string::npos ? e : close + 2;
            continue;
        }
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < e) {
                if (source[j] == c) {
                    // Doubled quotes are skipped as a pair and copied as written, unlike in
                    // Tokenize, which reduces them to one.
                    if (j + 1 < e && source[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            size_t stop = j < e ? j + 1 : e;
            out += source.substr(i, stop - i);
            i = stop;
            continue;
        }
        // Blanks vanish between words too, so "a is null" becomes AISNULL.
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
            continue;
        }
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        ++i;
    }
    return out;
}

} // namespace db::dialect
