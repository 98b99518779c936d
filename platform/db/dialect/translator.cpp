// Translate(): the rewrites of rewrite.h, then the backend's emitter, with a
// cache of plans per (emitter, statement text).
//
// A plan may depend on the routine catalog (package routines are expanded
// from their bodies), so each cached plan keeps the answers the catalog gave
// while it was made; it is reused only while the catalog gives the same.
// The same holds for the declared column types and for where tables live
// (a session-private table lives in the connection's own copy).
#include "platform/db/dialect/translator.h"
#include "platform/base/strutils.h"

#include "platform/db/dialect/emitter.h"
#include "platform/db/dialect/rewrite.h"
#include "platform/db/error.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace db::dialect {

namespace {

// One question put to the routine catalog with its answer. An absent routine is recorded too, as
// nullopt, so a plan made while it was missing stops being reused once it appears.
struct LookupRecord {
    std::string owner, package, name;
    std::optional<Routine> result;
};

// Two absent answers agree; an absent and a present one differ. Every field of Routine is
// compared, so a field added to that struct must be added here, or plans would outlive a change to
// it.
bool SameRoutine(const std::optional<Routine>& a, const std::optional<Routine>& b)
{
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->kind == b->kind && a->params == b->params && a->body == b->body && a->owner == b->owner &&
           a->package == b->package && a->name == b->name;
}

struct ColumnRecord {
    std::string schema, table, column;
    std::optional<std::string> type;
};

struct TableRecord {
    std::string owner, table;
    std::optional<std::string> home;
};

// A plan with every answer it was built from. Translate() asks the same questions again before it
// reuses the plan, and one different answer is enough to build it anew.
struct CacheEntry {
    Plan plan;
    std::vector<LookupRecord> lookups;
    std::vector<ColumnRecord> columns;
    std::vector<TableRecord> tables;
};

// Counted in entries, not bytes. A full cache is emptied as a whole; callers hold copies of their
// plans, so nothing they use goes away.
const size_t kCacheLimit = 4096;

// Guards every access to Cache(). It is not recursive, so no lookup or other callback may run
// while it is held.
std::mutex& CacheMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, CacheEntry>& Cache()
{
    static std::unordered_map<std::string, CacheEntry> c;
    return c;
}

// SET ROLE ... IDENTIFIED BY carries a password: such statements are neither
// cached nor quoted in messages.
bool LooksLikeSetRole(const std::string& sql)
{
    size_t i = 0;
    auto skip = [&]() {
        for (;;) {
            while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
            // When i has reached the end, compare() sees an empty piece and simply differs, so no
            // bounds check is needed here.
            if (sql.compare(i, 2, "--") == 0) {
                while (i < sql.size() && sql[i] != '\n') ++i;
                continue;
            }
            if (sql.compare(i, 2, "/*") == 0) {
                size_t e = sql.find("*/", i + 2);
                // An unclosed comment swallows the rest of the text; the word tests then fail at
                // the end.
                i = e == std::string::npos ? sql.size() : e + 2;
                continue;
            }
            return;
        }
    };
    // Matches w, which must be upper case, against the text in either case. i moves on only after
    // a full match.
    auto word = [&](const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (i + n > sql.size()) return false;
        for (size_t k = 0; k < n; ++k) {
            char c = sql[i + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != w[k]) return false;
        }
        i += n;
        return true;
    };
    skip();
    if (!word("SET")) return false;
    skip();
    return word("ROLE");
}

bool IsNamePart(const Node& n) { return n.kind == Node::Kind::Word || n.kind == Node::Kind::Quoted; }

// Sends every OWNER.NAME (and OWNER.NAME.COLUMN) that `tables` places
// elsewhere to that schema, at every level of the statement.
void PlaceTables(Nodes& nodes, const TableLookup& tables)
{
    // Nested lists come first, so names inside brackets and arguments are placed as well as those
    // at this level.
    for (Node& n : nodes) {
        PlaceTables(n.kids, tables);
        for (Nodes& a : n.args) PlaceTables(a, tables);
    }
    // Written as i + 2 < size, because size - 2 would wrap around for a list of fewer than two
    // nodes.
    for (size_t i = 0; i + 2 < nodes.size(); ++i) {
        if (!IsNamePart(nodes[i]) || !nodes[i + 1].isOp(".") || !IsNamePart(nodes[i + 2])) continue;
        // In ORBEX.T.COL the pair at i = 0 is ORBEX.T and is looked up; at i = 2 the pair would
        // start with T, but the dot before it shows that T is no schema.
        if (i > 0 && nodes[i - 1].isOp(".")) continue; // the middle of a longer chain
        if (std::optional<std::string> home = tables(nodes[i].text, nodes[i + 2].text)) {
            // Only the schema node changes; the table and column after it stay. A quoted schema
            // becomes a plain word, since the new name is not the one that was quoted.
            nodes[i].kind = Node::Kind::Word;
            nodes[i].text = *home;
        }
    }
}

// Makes the plan and fills the three logs on the way: each lookup is wrapped in a function that
// notes the question and the answer. The logs must start empty and belong to this plan alone, as
// they become the conditions for its reuse.
Plan Build(const std::string& sql, const Emitter& emitter, const RoutineLookup& routines, std::vector<LookupRecord>& log,
           const ColumnLookup& columns, std::vector<ColumnRecord>& columnLog, const TableLookup& tables,
           std::vector<TableRecord>& tableLog)
{
    // Stays empty when the caller gave no table lookup, and the loop below then skips the placing
    // altogether.
    TableLookup recordingTables;
    if (tables)
        recordingTables = [&](const std::string& o, const std::string& t) {
            // The log doubles as a memory: a name met again gets the first answer, so one plan
            // never mixes two placements of a table, and each question is logged once.
            for (const TableRecord& r : tableLog)
                if (r.owner == o && r.table == t) return r.home;
            std::optional<std::string> home = tables(o, t);
            tableLog.push_back({o, t, home});
            return home;
        };
    ColumnLookup recordingColumns;
    if (columns)
        recordingColumns = [&](const std::string& s, const std::string& t, const std::string& c) {
            for (const ColumnRecord& r : columnLog)
                if (r.schema == s && r.table == t && r.column == c) return r.type;
            std::optional<std::string> type = columns(s, t, c);
            columnLog.push_back({s, t, c, type});
            return type;
        };
    // Does for routines what the log scan does for tables and columns: one question to the catalog
    // per routine, one record, one answer throughout the plan.
    std::map<std::tuple<std::string, std::string, std::string>, std::optional<Routine>> seen;
    RoutineLookup recording = [&](const std::string& o, const std::string& p, const std::string& n) {
        auto key = std::make_tuple(o, p, n);
        auto it = seen.find(key);
        if (it != seen.end()) return it->second;
        // Without a routine lookup every routine is unknown. The check of a cached plan uses the
        // same rule, so both sides agree.
        std::optional<Routine> r = routines ? routines(o, p, n) : std::nullopt;
        seen.emplace(key, r);
        log.push_back({o, p, n, r});
        return r;
    };
    Plan plan;
    for (RewrittenStep& rs : RewriteStatement(sql, recording, recordingColumns)) {
        // After the rewriting, so that names brought in by expanded routines are placed too, and
        // before the emitter, which turns the nodes into the final text.
        if (recordingTables) PlaceTables(rs.nodes, recordingTables);
        Step step;
        step.sql = emitter.emit(rs.nodes, step.paramNames, &step.storeScales);
        step.returnsRows = rs.returnsRows;
        step.dateTimeColumns = std::move(rs.dateTimeColumns);
        step.secrets = std::move(rs.secrets);
        // One atomic part makes the whole plan atomic.
        plan.atomic = plan.atomic || rs.atomic;
        // Every placeholder binds a name; scales, when given, one per placeholder.
        assert(step.storeScales.empty() || step.storeScales.size() == step.paramNames.size());
        // A step's own values (a password) are bound by name like any other.
        assert(std::all_of(step.secrets.begin(), step.secrets.end(), [&](const auto& s) {
            return std::find(step.paramNames.begin(), step.paramNames.end(), s.first) != step.paramNames.end();
        }));
        plan.steps.push_back(std::move(step));
    }
    // A statement whose rewriting leaves no steps still gets one harmless step, which keeps the
    // promise that a plan's steps are never empty.
    if (plan.steps.empty()) plan.steps.push_back(Step{emitter.noOpStatement(), {}, false, {}, {}, {}});
    return plan;
}

} // namespace

Plan Translate(const std::string& oracleSql, const Emitter& emitter, const RoutineLookup& routines,
               const ColumnLookup& declaredColumns, const TableLookup& tables)
{
    // The declared types of a table placed elsewhere are those of its copy.
    ColumnLookup columns = declaredColumns;
    // With ORBEX.T placed in TEMP, a question about (ORBEX, T, C) is passed on as (TEMP, T, C).
    // The log keeps the question as first asked, and the check of a cached plan goes through this
    // same wrapper, so a changed placement shows up as a changed type.
    if (declaredColumns && tables)
        columns = [&](const std::string& s, const std::string& t, const std::string& c) {
            if (!s.empty())
                if (std::optional<std::string> home = tables(s, t)) return declaredColumns(*home, t, c);
            return declaredColumns(s, t, c);
        };
    const bool secret = LooksLikeSetRole(oracleSql);
    std::string key;
    if (!secret) {
        const char* backend = emitter.name();
        // The 3 is for the colon and the two flags.
        key.reserve(oracleSql.size() + std::char_traits<char>::length(backend) + 3);
        key += backend;
        key += ':';
        // The flags keep plans made with and without a lookup apart. A plan made without one has
        // no records of that kind, so it would pass every check even for a caller whose lookup
        // would have changed it.
        key += columns ? 'C' : '-';
        key += tables ? 'T' : '-';
        key += oracleSql;
        // The entry is copied under the lock and checked after its release: the lookups are the
        // caller's code and may be slow, and another thread may empty the cache meanwhile.
        CacheEntry hit;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(CacheMutex());
            auto it = Cache().find(key);
            if (it != Cache().end()) {
                hit = it->second;
                found = true;
            }
        }
        if (found) {
            bool valid = true;
            for (const LookupRecord& rec : hit.lookups) {
                std::optional<Routine> now = routines ? routines(rec.owner, rec.package, rec.name) : std::nullopt;
                // A stale entry is not removed here; the plan built below replaces it under the
                // same key.
                if (!SameRoutine(now, rec.result)) {
                    valid = false;
                    break;
                }
            }
            for (const TableRecord& rec : hit.tables) {
                if (!valid) break;
                valid = tables && tables(rec.owner, rec.table) == rec.home;
            }
            for (const ColumnRecord& rec : hit.columns) {
                if (!valid) break;
                std::optional<std::string> now = columns ? columns(rec.schema, rec.table, rec.column) : std::nullopt;
                valid = now == rec.type;
            }
            if (valid) {
                assert(!hit.plan.steps.empty());
                return hit.plan;
            }
        }
    }
    std::vector<LookupRecord> log;
    std::vector<ColumnRecord> columnLog;
    std::vector<TableRecord> tableLog;
    Plan plan;
    try {
        plan = Build(oracleSql, emitter, routines, log, columns, columnLog, tables, tableLog);
    } catch (const Error&) {
        // The original message may quote the statement, and with it the password, so a fixed text
        // takes its place.
        if (secret) throw Error("SQL error: malformed or unsupported SET ROLE statement");
        throw;
    } catch (const std::exception& e) {
        if (secret) throw Error("SQL error: malformed or unsupported SET ROLE statement");
        throw Error(std::string("SQL translation failed: ") + e.what());
    }
    if (!secret) {
        // The lock was not held during Build(), so two threads may translate the same text at
        // once; the later one overwrites the entry. A translation that threw never gets here.
        std::lock_guard<std::mutex> lock(CacheMutex());
        if (Cache().size() >= kCacheLimit) Cache().clear();
        Cache()[key] = CacheEntry{plan, std::move(log), std::move(columnLog), std::move(tableLog)};
    }
    return plan;
}

bool ChangesSchema(const std::string& sql)
{
    // Every statement that runs asks: no copies of the text.
    size_t i = sql.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return false;
    for (const char* verb : {"CREATE", "ALTER", "DROP", "RENAME"}) {
        const size_t n = std::char_traits<char>::length(verb);
        // Keeps the comparison below from reading past the end of the text.
        if (sql.size() - i < n) continue;
        // Clearing bit 0x20 turns a lower-case letter into its capital: 'c' (0x63) becomes 'C'
        // (0x43). k reaches n only when the whole verb matched.
        size_t k = 0;
        while (k < n && (sql[i + k] & ~0x20) == verb[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

} // namespace db::dialect
