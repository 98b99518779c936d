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
//                          is a bound value of the step, RewrittenStep::secrets,
//                          never in its text; the database checks it against
//                          the stored salted hash)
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
    // Values bound to parameters the step names itself (a role's password):
    // bound as parameters so that they are never in the statement's text.
    std::vector<std::pair<std::string, std::string>> secrets;
};

// Rewrites one statement. `source` is its text (for column headings and
// messages). Throws db::Error.
std::vector<RewrittenStep> RewriteStatement(const std::string& source, const RoutineLookup& routines,
                                            const ColumnLookup& columns = {});


} // namespace db::dialect
