// The Oracle rewrites, shared by every backend. A statement tree goes in; a
// list of statement trees in the neutral vocabulary of emitter.h comes out,
// one per step of the plan:
//
//   SELECT/WITH            one step that returns rows
//   INSERT/UPDATE/DELETE   one step (DELETE without FROM gets its FROM)
//   BEGIN ... END;         one step per statement inside; a call of a package
//                          procedure expands into the steps of its body
//   CALL proc(args)        as a block holding the call
//   SET ROLE r [IDENTIFIED BY p]   one step that checks the role (the password
//                          travels only as its SHA-256 digest)
//   ALTER SESSION ...      nothing
//   MERGE INTO ...         an UPDATE and an INSERT that succeed or fail together
//
// Inside a statement: '' is NULL; SYSDATE, USER, seq.NEXTVAL/CURRVAL, NVL,
// NVL2, DECODE, TO_CHAR, TO_DATE and the other Oracle built-ins become
// canonical calls; || becomes CONCAT (NULL-tolerant, as Oracle's); binary
// + - * / become ADD/SUBTRACT/MULTIPLY/DIVIDE (decimal arithmetic, date plus
// days); values stored into NUMBER(p,s) columns become STORE_NUMBER(value, s);
// CAST(x AS CHAR(n)) becomes CAST_CHAR; CHAR columns and two literals compare
// blank-padded; CONNECT BY becomes a recursive query; (+) outer joins become LEFT JOINs; ROWNUM in a select
// list numbers the rows and "ROWNUM <= n" in a WHERE becomes a LIMIT; package
// functions OWNER.PACKAGE.NAME[(args)] expand from their catalog bodies; select
// items without an alias get Oracle's column heading as their name.
#pragma once

#include "platform/db/dialect/sqltree.h"
#include "platform/db/dialect/translator.h"

#include <optional>
#include <string>
#include <vector>

namespace db::dialect {

struct RewrittenStep {
    Nodes nodes; // empty: a statement that does nothing
    bool returnsRows = false;
    std::vector<int> dateTimeColumns;
    bool atomic = false; // a step of a statement whose steps succeed or fail together (MERGE)
};

// Rewrites one statement. `source` is its text (for column headings and
// messages). Throws db::Error.
std::vector<RewrittenStep> RewriteStatement(const std::string& source, const RoutineLookup& routines,
                                            const ColumnLookup& columns = {});

// The SHA-256 digest of `text` in lower-case hex (role passwords are compared by it).
std::string Sha256Hex(const std::string& text);

} // namespace db::dialect
