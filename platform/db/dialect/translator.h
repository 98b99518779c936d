// Oracle-dialect translation. The system writes Oracle SQL and sends it as
// written; each backend turns it into a plan of its own statements on the way
// down. The rewriting works on tokens and is shared by the backends; only the
// emitter differs (each backend passes its own: sqlite/emitter.h,
// postgres/emitter.h).
//
// A plan is a list of steps run in order on one connection. A plain statement
// is one step; an anonymous block (BEGIN ... END;) is one step per statement
// inside it, with package routine calls expanded from their definitions in the
// database. Each step names, in placeholder order, the parameters it binds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace db::dialect {

class Emitter;

// A host routine, defined in the database as data (see db/ for the catalog).
struct Routine {
    enum class Kind { Function, Procedure };
    std::string owner;   // upper case, e.g. "ORBEX"
    std::string package; // upper case, empty for a stand-alone routine
    std::string name;    // upper case
    Kind kind = Kind::Procedure;
    std::vector<std::string> params; // argument names, upper case, in order
    std::string body;                // backend SQL (see the catalog's documentation)
};

// Finds a routine by owner, package (may be empty) and name, all upper case.
using RoutineLookup = std::function<std::optional<Routine>(const std::string& owner, const std::string& package,
                                                           const std::string& name)>;

// The declared type of a column ("NUMBER(9,0)", "VARCHAR2(40)", "DATE", ...),
// upper case; nullopt when the table or the column is unknown. `schema` is
// empty for a table named without its schema.
using ColumnLookup = std::function<std::optional<std::string>(const std::string& schema, const std::string& table,
                                                              const std::string& column)>;

// Where a table named OWNER.NAME lives when it is not OWNER's own table: the
// schema of the connection's private copy of a session-private table (for
// the embedded backend "TEMP"), nullopt for any other name. Both names upper
// case (as written, for quoted names).
using TableLookup = std::function<std::optional<std::string>(const std::string& owner, const std::string& table)>;

struct Step {
    std::string sql;                     // backend SQL with numbered placeholders (?1, ?2, ...)
    std::vector<std::string> paramNames; // upper-case parameter name for each placeholder, in order:
                                         // placeholder N binds paramNames[N-1]; a name used several
                                         // times in the statement is one placeholder
    bool returnsRows = false;            // a query whose rows the caller reads; a step without rows
                                         // may still be a SELECT (a role check): run it to the end
    std::vector<int> dateTimeColumns;    // result columns (0-based) that hold dates although the
                                         // database declares no type for them (SELECT SYSDATE ...)
    std::vector<int> storeScales;        // empty, or for each placeholder the NUMBER scale its value
                                         // is rounded to before it is bound (Emitter::kStoredAsIs:
                                         // bound as it is); see Emitter::emit
    std::vector<std::pair<std::string, std::string>> secrets; // parameters the step binds itself
                                         // (name, text): a role's password, never in `sql`
};

struct Plan {
    std::vector<Step> steps; // never empty
    bool atomic = false;     // the steps succeed or fail together: run them inside a savepoint
                             // that is rolled back when one fails (MERGE)
};

// Translates one statement. Throws db::Error with a clear message for SQL it
// cannot read (unbalanced quotes or brackets, an unknown routine, ...).
// Results are cached per (emitter, statement text); a cached plan is reused
// only while the routines it expanded read the same from `routines`.
// SET ROLE statements are never cached, and their errors never quote the text.
// With `columns`, comparisons of a column with a constant of the other kind
// (number and text) convert as Oracle converts; a cached plan is reused only
// while the columns it read have the same types.
// With `tables`, every OWNER.NAME that it places elsewhere (OWNER.NAME.COLUMN
// too, and inside the routines expanded) names that schema instead of OWNER;
// a cached plan is reused only while the names it looked up are placed alike.
Plan Translate(const std::string& oracleSql, const Emitter& emitter, const RoutineLookup& routines,
               const ColumnLookup& columns = {}, const TableLookup& tables = {});

// Whether a statement changes the schema (CREATE, ALTER, DROP, RENAME): plans
// a session keeps were made with the tables and column types it knew before.
bool ChangesSchema(const std::string& sql);

} // namespace db::dialect
