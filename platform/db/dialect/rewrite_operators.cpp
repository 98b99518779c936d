// Pass 4 of the Oracle rewrites (see rewrite_passes.h): || chains -> CONCAT,
// date arithmetic, binary + - * / -> ADD/SUBTRACT/MULTIPLY/DIVIDE, two text
// literals compared blank-padded.
#include "platform/db/dialect/rewrite_passes.h"

#include "platform/db/error.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace db::dialect::rewriting {

// 4. Operators: || chains and divisions.
size_t UnitStartBackward(const Nodes& seq, size_t j)
{
    if (j == 0) return npos;
    size_t e = j - 1;
    const Node& n = seq[e];
    if (!IsValueEnd(n)) return npos;
    size_t s = e;
    if (n.kind == Node::Kind::Group) {
        if (s > 0 && IsName(seq[s - 1]))
            --s;
        else if (s > 0 && seq[s - 1].isWord("OVER"))
            return UnitStartBackward(seq, s - 1);
    }
    if (IsName(seq[s]))
        while (s >= 2 && seq[s - 1].isOp(".") && IsName(seq[s - 2])) s -= 2;
    return s;
}

size_t UnitEndForward(const Nodes& seq, size_t s)
{
    if (s >= seq.size()) return npos;
    const Node& n = seq[s];
    if (IsName(n)) {
        size_t e = ChainEnd(seq, s);
        if (e < seq.size() && seq[e].kind == Node::Kind::Group) ++e;
        if (e + 1 < seq.size() && seq[e].isWord("OVER") && seq[e + 1].kind == Node::Kind::Group) e += 2;
        return e;
    }
    if (n.isWord("NULL") || (IsValueEnd(n) && n.kind != Node::Kind::OuterMark)) {
        size_t e = s + 1;
        if (n.kind == Node::Kind::Func && e + 1 < seq.size() && seq[e].isWord("OVER") &&
            seq[e + 1].kind == Node::Kind::Group)
            e += 2;
        return e;
    }
    return npos;
}

bool IsDateFunc(const Node& n)
{
    static const std::set<std::string> names = {"SYSDATE", "TO_DATE", "ADD_MONTHS", "LAST_DAY",
                                                "TRUNC",   "ROUND",   "DATE_PLUS",  "DATE_MINUS"};
    return n.kind == Node::Kind::Func && names.count(n.text) > 0;
}

// Date arithmetic: a date function plus or minus a number of days, or minus
// another date. The types are only known when the statement runs, so the
// canonical DATE_PLUS/DATE_MINUS decide by the values (numbers stay numbers).
void DateArithmetic(Nodes& seq)
{
    for (size_t k = 1; k < seq.size(); ++k) {
        if (!(seq[k].isOp("+") || seq[k].isOp("-"))) continue;
        if (!IsValueEnd(seq[k - 1]) || seq[k - 1].kind == Node::Kind::OuterMark) continue; // a sign, not an operator
        size_t left = UnitStartBackward(seq, k);
        size_t right = UnitEndForward(seq, k + 1);
        if (left == npos || right == npos) continue;
        // The right operand takes the multiplications and divisions after it (SYSDATE + 1/24).
        while (right + 1 < seq.size() && (seq[right].isOp("*") || seq[right].isOp("/"))) {
            size_t next = UnitEndForward(seq, right + 1);
            if (next == npos) break;
            right = next;
        }
        bool leftDate = right > k + 1 && k - left == 1 && IsDateFunc(seq[left]);
        bool rightDate = right == k + 2 && IsDateFunc(seq[k + 1]);
        if (!leftDate && !rightDate) continue;
        Node f = Spanning(
            MakeFunc(seq[k].isOp("+") ? "DATE_PLUS" : "DATE_MINUS", {Slice(seq, left, k), Slice(seq, k + 1, right)}),
            seq[left], seq[right - 1]);
        seq.erase(seq.begin() + static_cast<long>(left), seq.begin() + static_cast<long>(right));
        seq.insert(seq.begin() + static_cast<long>(left), f);
        k = left;
    }
}

// A divisor other than a literal that is not zero is checked when the
// statement runs: Oracle fails with ORA-01476 where SQLite gives null.
void CheckDivisors(Nodes& seq)
{
    for (size_t k = 0; k + 1 < seq.size(); ++k) {
        if (!seq[k].isOp("/")) continue;
        size_t s = k + 1;
        while (s < seq.size() && (seq[s].isOp("+") || seq[s].isOp("-"))) ++s;
        size_t e = UnitEndForward(seq, s);
        if (e == npos) throw Error("ORA-00936: missing expression after /");
        if (e == s + 1 && seq[s].kind == Node::Kind::Number &&
            seq[s].text.substr(0, seq[s].text.find_first_of("eE")).find_first_of("123456789") != npos)
            continue;
        Node f = Spanning(MakeFunc("DIVISOR", {Slice(seq, k + 1, e)}), seq[k + 1], seq[e - 1]);
        seq.erase(seq.begin() + static_cast<long>(k + 1), seq.begin() + static_cast<long>(e));
        seq.insert(seq.begin() + static_cast<long>(k + 1), f);
    }
}

// Arithmetic: every binary + - * / of an expression becomes a canonical call
// (ADD, SUBTRACT, MULTIPLY, DIVIDE), with Oracle's precedence (* and / before
// + and -, left to right), so that the backend computes on decimals: 0.1 + 0.2
// is 0.3, integers stay exact, text operands are read as numbers and a date
// plus or minus days stays a date. Signs stay where they are.
bool IsBinaryArithmetic(const Node& n)
{
    return n.kind == Node::Kind::Op && (n.text == "+" || n.text == "-" || n.text == "*" || n.text == "/");
}

// The end of the operand that starts at `s` (signs, then one unit), npos if
// none starts there.
size_t OperandEnd(const Nodes& seq, size_t s)
{
    size_t i = s;
    while (i < seq.size() && (seq[i].isOp("+") || seq[i].isOp("-"))) ++i;
    if (i >= seq.size()) return npos;
    // DATE '...', TIMESTAMP '...', INTERVAL '...': left to the backend as written.
    if (IsWordIn(seq[i], {"DATE", "TIMESTAMP", "INTERVAL"}) && i + 1 < seq.size() &&
        seq[i + 1].kind == Node::Kind::String)
        return npos;
    return UnitEndForward(seq, i);
}

Node MakeArithmetic(const std::string& op, Nodes left, Nodes right)
{
    const char* name = op == "+" ? "ADD" : op == "-" ? "SUBTRACT" : op == "*" ? "MULTIPLY" : "DIVIDE";
    const Node first = left.front(), last = right.back();
    Node f = MakeFunc(name, {std::move(left), std::move(right)});
    f.pos = first.pos;
    f.end = last.end;
    return f;
}

void Arithmetic(Nodes& seq)
{
    for (Node& n : seq)
        for (Nodes& a : n.args) Arithmetic(a);
    size_t i = 0;
    while (i < seq.size()) {
        bool start = i == 0 || !IsValueEnd(seq[i - 1]);
        size_t e = start ? OperandEnd(seq, i) : npos;
        if (e == npos) {
            ++i;
            continue;
        }
        std::vector<std::pair<size_t, size_t>> operands{{i, e}};
        std::vector<std::string> ops;
        while (e < seq.size() && IsBinaryArithmetic(seq[e])) {
            size_t next = OperandEnd(seq, e + 1);
            if (next == npos) break;
            ops.push_back(seq[e].text);
            operands.emplace_back(e + 1, next);
            e = next;
        }
        if (ops.empty()) {
            i = e;
            continue;
        }
        std::vector<Nodes> terms{Slice(seq, operands[0].first, operands[0].second)};
        std::vector<std::string> termOps;
        for (size_t k = 0; k < ops.size(); ++k) {
            Nodes operand = Slice(seq, operands[k + 1].first, operands[k + 1].second);
            if (ops[k] == "*" || ops[k] == "/") {
                Node f = MakeArithmetic(ops[k], std::move(terms.back()), std::move(operand));
                terms.back() = {f};
            } else {
                termOps.push_back(ops[k]);
                terms.push_back(std::move(operand));
            }
        }
        Nodes acc = terms[0];
        for (size_t k = 0; k < termOps.size(); ++k) acc = {MakeArithmetic(termOps[k], acc, terms[k + 1])};
        Node result = acc[0];
        result.space = seq[i].space;
        seq.erase(seq.begin() + static_cast<long>(i), seq.begin() + static_cast<long>(e));
        seq.insert(seq.begin() + static_cast<long>(i), result);
        ++i;
    }
}

// Two text literals compare blank-padded, as Oracle compares them: 'A ' = 'A';
// so does CAST(x AS CHAR(n)) with a literal or another such cast: the blanks
// it was padded with do not count (CHAR_TRIM).
bool IsCharCast(const Node& n) { return n.kind == Node::Kind::Func && n.text == "CAST_CHAR"; }

void BlankPaddedLiterals(Nodes& seq)
{
    static const char* const ops[] = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    for (size_t k = 1; k + 1 < seq.size(); ++k) {
        if (seq[k].kind != Node::Kind::Op ||
            std::none_of(std::begin(ops), std::end(ops), [&](const char* o) { return seq[k].text == o; }))
            continue;
        Node& a = seq[k - 1];
        Node& b = seq[k + 1];
        if (k >= 2 && IsValueEnd(seq[k - 2])) continue;
        if (k + 2 < seq.size() && IsBinaryArithmetic(seq[k + 2])) continue;
        if ((IsCharCast(a) || IsCharCast(b)) && (IsCharCast(a) || a.kind == Node::Kind::String) &&
            (IsCharCast(b) || b.kind == Node::Kind::String)) {
            for (Node* side : {&a, &b}) {
                if (side->kind == Node::Kind::String) {
                    side->text.erase(side->text.find_last_not_of(' ') + 1);
                } else {
                    Node trimmed = MakeFunc("CHAR_TRIM", {{*side}});
                    trimmed.pos = side->pos;
                    trimmed.end = side->end;
                    trimmed.space = side->space;
                    *side = trimmed;
                }
            }
            continue;
        }
        if (a.kind != Node::Kind::String || b.kind != Node::Kind::String) continue;
        std::string x = a.text.substr(0, a.text.find_last_not_of(' ') + 1);
        std::string y = b.text.substr(0, b.text.find_last_not_of(' ') + 1);
        if (x.empty() || y.empty()) continue;
        a.text = x;
        b.text = y;
    }
}

void Rewriter::operators(Nodes& seq)
{
    CheckDivisors(seq);
    for (Node& n : seq)
        if (n.isOp("/")) n.marked = true;
    for (size_t k = 0; k < seq.size(); ++k) {
        if (!seq[k].isOp("||")) continue;
        // Left end of the chain.
        size_t j = k;
        for (;;) {
            size_t u = UnitStartBackward(seq, j);
            if (u == npos) throw Error("SQL error: missing expression before ||");
            j = u;
            if (j > 0 && IsArith(seq[j - 1])) {
                const Node& op = seq[j - 1];
                bool binary = j >= 2 && IsValueEnd(seq[j - 2]) && seq[j - 2].kind != Node::Kind::OuterMark;
                if ((op.text == "+" || op.text == "-") && !binary) {
                    // A run of signs before the operand belongs to it.
                    --j;
                    while (j > 0 && (seq[j - 1].isOp("+") || seq[j - 1].isOp("-")) &&
                           !(j >= 2 && IsValueEnd(seq[j - 2]) && seq[j - 2].kind != Node::Kind::OuterMark))
                        --j;
                    break;
                }
                --j;
                continue;
            }
            break;
        }
        size_t left = j;
        // Right end of the chain.
        j = k + 1;
        for (;;) {
            while (j < seq.size() && (seq[j].isOp("+") || seq[j].isOp("-"))) ++j;
            size_t u = UnitEndForward(seq, j);
            if (u == npos) throw Error("SQL error: missing expression after ||");
            j = u;
            if (j < seq.size() && IsArith(seq[j])) {
                ++j;
                continue;
            }
            break;
        }
        size_t right = j;
        Nodes chain = Slice(seq, left, right);
        Node f = Spanning(MakeFunc("CONCAT", SplitOn(chain, "||")), seq[left], seq[right - 1]);
        seq.erase(seq.begin() + static_cast<long>(left), seq.begin() + static_cast<long>(right));
        seq.insert(seq.begin() + static_cast<long>(left), f);
        k = left;
    }
    DateArithmetic(seq);
    if (!ddl_) Arithmetic(seq);
    BlankPaddedLiterals(seq);
}

} // namespace db::dialect::rewriting
