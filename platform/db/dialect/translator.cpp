// Translate(): the rewrites of rewrite.h, then the backend's emitter, with a
// cache of plans per (backend, statement text).
//
// A plan may depend on the routine catalog (package routines are expanded
// from their bodies), so each cached plan keeps the answers the catalog gave
// while it was made; it is reused only while the catalog gives the same.
#include "platform/db/dialect/translator.h"

#include "platform/db/dialect/emitter.h"
#include "platform/db/dialect/rewrite.h"
#include "platform/db/error.h"

#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace db::dialect {

namespace {

struct LookupRecord {
    std::string owner, package, name;
    std::optional<Routine> result;
};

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

struct CacheEntry {
    Plan plan;
    std::vector<LookupRecord> lookups;
    std::vector<ColumnRecord> columns;
};

const size_t kCacheLimit = 4096;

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
            if (sql.compare(i, 2, "--") == 0) {
                while (i < sql.size() && sql[i] != '\n') ++i;
                continue;
            }
            if (sql.compare(i, 2, "/*") == 0) {
                size_t e = sql.find("*/", i + 2);
                i = e == std::string::npos ? sql.size() : e + 2;
                continue;
            }
            return;
        }
    };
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

const Emitter& EmitterFor(Backend backend)
{
    static const std::unique_ptr<Emitter> sqlite = MakeSqliteEmitter();
    if (backend == Backend::SQLite) return *sqlite;
    throw Error("SQL translation: the PostgreSQL emitter is not available in this build");
}

Plan Build(const std::string& sql, Backend backend, const RoutineLookup& routines, std::vector<LookupRecord>& log,
           const ColumnLookup& columns, std::vector<ColumnRecord>& columnLog)
{
    ColumnLookup recordingColumns;
    if (columns)
        recordingColumns = [&](const std::string& s, const std::string& t, const std::string& c) {
            for (const ColumnRecord& r : columnLog)
                if (r.schema == s && r.table == t && r.column == c) return r.type;
            std::optional<std::string> type = columns(s, t, c);
            columnLog.push_back({s, t, c, type});
            return type;
        };
    std::map<std::tuple<std::string, std::string, std::string>, std::optional<Routine>> seen;
    RoutineLookup recording = [&](const std::string& o, const std::string& p, const std::string& n) {
        auto key = std::make_tuple(o, p, n);
        auto it = seen.find(key);
        if (it != seen.end()) return it->second;
        std::optional<Routine> r = routines ? routines(o, p, n) : std::nullopt;
        seen.emplace(key, r);
        log.push_back({o, p, n, r});
        return r;
    };
    const Emitter& emitter = EmitterFor(backend);
    Plan plan;
    for (RewrittenStep& rs : RewriteStatement(sql, recording, recordingColumns)) {
        Step step;
        step.sql = emitter.emit(rs.nodes, step.paramNames, &step.storeScales);
        step.returnsRows = rs.returnsRows;
        step.dateTimeColumns = std::move(rs.dateTimeColumns);
        plan.atomic = plan.atomic || rs.atomic;
        plan.steps.push_back(std::move(step));
    }
    if (plan.steps.empty()) plan.steps.push_back(Step{emitter.noOpStatement(), {}, false, {}, {}});
    return plan;
}

} // namespace

Plan Translate(const std::string& oracleSql, Backend backend, const RoutineLookup& routines,
               const ColumnLookup& columns)
{
    const bool secret = LooksLikeSetRole(oracleSql);
    std::string key;
    if (!secret) {
        key.reserve(oracleSql.size() + 1);
        key += static_cast<char>('0' + static_cast<int>(backend));
        key += columns ? 'C' : '-';
        key += oracleSql;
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
                if (!SameRoutine(now, rec.result)) {
                    valid = false;
                    break;
                }
            }
            for (const ColumnRecord& rec : hit.columns) {
                if (!valid) break;
                std::optional<std::string> now = columns ? columns(rec.schema, rec.table, rec.column) : std::nullopt;
                valid = now == rec.type;
            }
            if (valid) return hit.plan;
        }
    }
    std::vector<LookupRecord> log;
    std::vector<ColumnRecord> columnLog;
    Plan plan;
    try {
        plan = Build(oracleSql, backend, routines, log, columns, columnLog);
    } catch (const Error&) {
        if (secret) throw Error("SQL error: malformed or unsupported SET ROLE statement");
        throw;
    } catch (const std::exception& e) {
        if (secret) throw Error("SQL error: malformed or unsupported SET ROLE statement");
        throw Error(std::string("SQL translation failed: ") + e.what());
    }
    if (!secret) {
        std::lock_guard<std::mutex> lock(CacheMutex());
        if (Cache().size() >= kCacheLimit) Cache().clear();
        Cache()[key] = CacheEntry{plan, std::move(log), std::move(columnLog)};
    }
    return plan;
}

} // namespace db::dialect
