// Emitters: turn a rewritten statement tree into one backend's SQL text.
//
// The rewriter speaks a small neutral vocabulary: canonical function calls
// (Func nodes such as SYSDATE, NEXTVAL, TO_CHAR, CONCAT, ROWNUM), the
// null-safe equality "<=>" that DECODE compares with, Limit nodes, commas of
// rewritten FROM lists, divisions that keep their decimals and Fence nodes
// (a sub-query kept apart from the query around it). Each backend
// spells these its own way; everything else is written back token by token.
// The binary + - * / of expressions arrive as canonical calls too (ADD,
// SUBTRACT, MULTIPLY, DIVIDE), so that a backend without exact decimals can
// compute them with its own functions. SIBLING_KEY(n) is the fixed-width
// text key of a row's rank among its siblings in a hierarchical query;
// CHAR_VALUE(c) a CHAR column's value with its trailing blanks.
// Unquoted identifiers come out in upper case, quoted ones as written.
// The emitters themselves live with their backends: sqlite/emitter.h and
// postgres/emitter.h.
#pragma once

#include "platform/db/dialect/sqltree.h"

#include <string>
#include <vector>

namespace db::dialect {

class Emitter {
public:
    virtual ~Emitter() = default;

    // The statement's text; `paramNames` receives the upper-case name bound
    // by each placeholder, in placeholder order (a name used several times is
    // one placeholder). With `storeScales`, a backend that rounds bound values
    // itself (roundsBoundValues()) writes a parameter stored into a NUMBER
    // column, STORE_NUMBER(:p, s) with :p used nowhere else in the statement,
    // as the plain placeholder; `storeScales` then receives, for each
    // placeholder, the scale its value must be rounded to before it is bound,
    // or kStoredAsIs (and stays empty when no placeholder is such a value).
    std::string emit(const Nodes& statement, std::vector<std::string>& paramNames,
                     std::vector<int>* storeScales = nullptr) const;
    static constexpr int kStoredAsIs = -1000;

    // A statement that does nothing (the plan of a block without statements).
    virtual std::string noOpStatement() const = 0;
    // The backend's name, which keeps its translations apart in the cache of
    // plans ("sqlite", "postgres").
    virtual const char* name() const = 0;

protected:
    // Reshapes the statement before it is written, where the backend reads
    // the neutral tree differently (by default nothing changes).
    virtual void adjust(Nodes& statement) const { (void)statement; }
    // A quoted identifier as the backend names it.
    virtual std::string quotedIdentifier(const std::string& text) const;
    // A number literal as the backend reads it.
    virtual std::string numberLiteral(const std::string& text) const { return text; }
    virtual std::string placeholder(int number) const = 0;
    virtual std::string nullSafeEquals() const = 0;
    virtual std::string divisionOperator() const = 0;
    virtual std::string joinComma() const = 0;
    // Written at the end of a sub-query that must stay apart from the query
    // around it (a Fence node): the backend's planner would otherwise merge
    // it into that query and evaluate its select list once per reference.
    virtual std::string subqueryFence() const = 0;
    // Writes a canonical function call; `args` are the emitted arguments.
    virtual std::string function(const std::string& name, const std::vector<std::string>& args) const = 0;
    // Writes one binary operation of the rewritten arithmetic (Func nodes
    // ADD, SUBTRACT, MULTIPLY, DIVIDE; `op` is '+', '-', '*' or '/'). The
    // default is the plain operator in brackets (divisions through
    // divisionOperator()), for a backend whose numbers are decimals.
    virtual std::string arithmetic(char op, const std::string& left, const std::string& right) const;
    // Writes a value stored into a NUMBER column of scale `scale` (Func
    // STORE_NUMBER). The default is the value itself, for a backend whose
    // columns round to their scale when they store.
    virtual std::string storeNumber(const std::string& value, const std::string& scale) const;
    // Whether the caller may round a bound value stored into a NUMBER column
    // before binding it, in place of the backend's storeNumber().
    virtual bool roundsBoundValues() const { return false; }

private:
    struct Out;
    void emitNodes(const Nodes& nodes, std::string& out, Out& o) const;
    void emitNode(const Node& node, std::string& out, Out& o) const;
};

} // namespace db::dialect
