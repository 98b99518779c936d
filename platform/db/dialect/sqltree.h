// The statement as the rewriter sees it: tokens folded into a tree.
//
// The tokenizer reads Oracle SQL (and the PL/SQL of anonymous blocks) into
// words, quoted identifiers, string literals, numbers, bind variables and
// operators. Comments and white space vanish; a token only remembers whether
// white space stood before it. The outer-join marker "(+)" is one token.
//
// The tree builder nests brackets: "( ... )" becomes a Group node, "CASE ...
// END" a Case node and "BEGIN ... END" a Block node, each holding its
// content as children, so a rewrite at one level sees a sub-query or a CASE
// as a single node. Unbalanced brackets, quotes or comments are errors.
//
// Rewrites add Func nodes (a call of a canonical function whose spelling is
// the emitter's choice), Limit and Fence nodes and marked operators.
#pragma once

#include <string>
#include <vector>

namespace db::dialect {

struct Node {
    enum class Kind {
        Word,      // identifier or keyword, text in upper case
        Quoted,    // "identifier", text without the quotes (as written)
        String,    // 'literal', text unescaped (without the quotes)
        Number,    // numeric literal as written
        Param,     // :name, text in upper case without the colon
        Op,        // operator or punctuation: , . ; + - * / || = <> != < > <= >= := =>
        OuterMark, // (+)
        Group,     // ( kids )
        Case,      // CASE kids END
        Block,     // BEGIN kids END
        Func,      // canonical function call: text = name, args = arguments
        Limit,     // LIMIT clause: kids = the row count expression
        Fence,     // at the end of a sub-query: it stays apart from the query around it
        Raw        // text emitted as it stands
    };
    Kind kind = Kind::Word;
    std::string text;
    bool space = false; // white space (or a comment) stood before it
    size_t pos = 0;     // offset in the source text (for messages)
    size_t end = 0;     // offset just after the node in the source text
    std::vector<Node> kids;
    std::vector<std::vector<Node>> args; // Func only
    bool marked = false;      // Op "/": a division that keeps decimals; Op ",": a comma of a rewritten FROM list
    bool scalarQuery = false; // Group: a sub-query read as one value (must give at most one row)

    bool isWord(const char* w) const { return kind == Kind::Word && text == w; }
    bool isOp(const char* o) const { return kind == Kind::Op && text == o; }
};

using Nodes = std::vector<Node>;

// Reads `sql` into a tree. Throws db::Error for unterminated quotes or
// comments, unbalanced brackets, CASE without END and stray characters.
Nodes ParseSql(const std::string& sql);

// Upper case for the letters a-z.
std::string UpperAscii(std::string s);

// Helpers for building nodes.
Node MakeWord(const std::string& upper);
Node MakeOp(const std::string& op);
Node MakeRaw(const std::string& text);
Node MakeFence();
Node MakeNumber(const std::string& text);
Node MakeString(const std::string& text);
Node MakeQuoted(const std::string& text);
Node MakeGroup(Nodes kids);
Node MakeFunc(const std::string& name, std::vector<Nodes> args);

// Splits a node list at top-level separators (operators with the given text).
std::vector<Nodes> SplitOn(const Nodes& nodes, const char* op);

// The text of a node list as Oracle shows an expression as a column heading:
// upper case outside literals, no white space between tokens.
std::string HeadingText(const std::string& source, const Nodes& nodes);

} // namespace db::dialect
