// Transactions that span schema files on the embedded backend: a commit is
// all-or-nothing even when the process dies in the middle of it, and readers
// on other sessions keep working while a writer commits.
//
// The kill is real: a child process commits through a VFS that ends the
// process at a chosen moment of the commit; the parent then opens the
// database as the next program would and looks at what is there.
#include "engine_fixture.h"

#include "platform/db/session.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace enginetest;

namespace {

enum class KillAt {
    SecondFileWrite,    // the first file written, the second not yet
    FirstJournalDelete, // the commit decided, the journals not yet removed
};

constexpr int kKilledStatus = 77;

KillAt gKillAt = KillAt::SecondFileWrite;
bool gArmed = false;
char gFirstWritten[512];
sqlite3_vfs* gBase = nullptr;

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool dataFile; // a database file or its WAL, not a journal
    char name[512];
};

bool EndsWith(const char* s, const char* suffix)
{
    size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int ShimClose(sqlite3_file* f)
{
    int rc = Real(f)->pMethods->xClose(Real(f));
    return rc;
}
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off)
{
    return Real(f)->pMethods->xRead(Real(f), p, n, off);
}
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off)
{
    auto* sf = reinterpret_cast<ShimFile*>(f);
    if (gArmed && gKillAt == KillAt::SecondFileWrite && sf->dataFile) {
        if (!gFirstWritten[0])
            std::memcpy(gFirstWritten, sf->name, sizeof gFirstWritten);
        else if (std::strcmp(gFirstWritten, sf->name) != 0)
            _exit(kKilledStatus);
    }
    return sf->real->pMethods->xWrite(sf->real, p, n, off);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int ShimSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int ShimLock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); }
int ShimUnlock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int ShimFileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShimShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p)
{
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

const sqlite3_io_methods kShimMethods = {2,
                                         ShimClose,
                                         ShimRead,
                                         ShimWrite,
                                         ShimTruncate,
                                         ShimSync,
                                         ShimFileSize,
                                         ShimLock,
                                         ShimUnlock,
                                         ShimCheckReservedLock,
                                         ShimFileControl,
                                         ShimSectorSize,
                                         ShimDeviceCharacteristics,
                                         ShimShmMap,
                                         ShimShmLock,
                                         ShimShmBarrier,
                                         ShimShmUnmap,
                                         nullptr,
                                         nullptr};

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* sf = reinterpret_cast<ShimFile*>(file);
    sf->real = reinterpret_cast<sqlite3_file*>(sf + 1);
    sf->dataFile = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
    sf->name[0] = '\0';
    if (name) {
        std::strncpy(sf->name, name, sizeof sf->name - 1);
        sf->name[sizeof sf->name - 1] = '\0';
        if (EndsWith(sf->name, "-wal")) sf->name[std::strlen(sf->name) - 4] = '\0';
    }
    int rc = gBase->xOpen(gBase, name, sf->real, flags, outFlags);
    sf->base.pMethods = rc == SQLITE_OK && sf->real->pMethods ? &kShimMethods : nullptr;
    return rc;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    if (gArmed && gKillAt == KillAt::FirstJournalDelete && EndsWith(name, "-journal")) _exit(kKilledStatus);
    return gBase->xDelete(gBase, name, syncDir);
}

int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gBase->xAccess(gBase, name, flags, out); }
int ShimFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return gBase->xFullPathname(gBase, name, n, out);
}
int ShimRandomness(sqlite3_vfs*, int n, char* out) { return gBase->xRandomness(gBase, n, out); }
int ShimSleep(sqlite3_vfs*, int us) { return gBase->xSleep(gBase, us); }
int ShimCurrentTime(sqlite3_vfs*, double* t) { return gBase->xCurrentTime(gBase, t); }
int ShimGetLastError(sqlite3_vfs*, int n, char* out) { return gBase->xGetLastError(gBase, n, out); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return gBase->xCurrentTimeInt64(gBase, t); }

// Commits, in this (child) process, one row into a table of ORBEX_FIN and one
// into a table of ORBEX_GER through a VFS that ends the process at `at`.
[[noreturn]] void CommitAndDie(const std::string& folder, KillAt at)
{
    static sqlite3_vfs shim;
    gBase = sqlite3_vfs_find(nullptr);
    shim = *gBase;
    shim.iVersion = 2;
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + gBase->szOsFile;
    shim.zName = "orbex-kill-shim";
    shim.pAppData = nullptr;
    shim.xOpen = ShimOpen;
    shim.xDelete = ShimDelete;
    shim.xAccess = ShimAccess;
    shim.xFullPathname = ShimFullPathname;
    shim.xDlOpen = nullptr;
    shim.xDlError = nullptr;
    shim.xDlSym = nullptr;
    shim.xDlClose = nullptr;
    shim.xRandomness = ShimRandomness;
    shim.xSleep = ShimSleep;
    shim.xCurrentTime = ShimCurrentTime;
    shim.xGetLastError = ShimGetLastError;
    shim.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    gKillAt = at;
    try {
        if (sqlite3_vfs_register(&shim, 1) != SQLITE_OK) _exit(2);
        auto s = db::Session::open({"PATH=" + folder});
        s->startTransaction();
        s->run("INSERT INTO ORBEX_FIN.ENG_A (N) VALUES (1)", {});
        s->run("INSERT INTO ORBEX_GER.ENG_B (N) VALUES (1)", {});
        gArmed = true;
        s->commit();
    } catch (...) {
        _exit(3);
    }
    _exit(0); // the commit ended without reaching the kill
}

long long Count(db::Session& s, const std::string& table)
{
    auto c = s.execute("SELECT COUNT(*) FROM " + table, {});
    std::vector<db::Value> row;
    if (!c->fetch(row)) return -1;
    return row.at(0).asInteger();
}

} // namespace

TEST_F(EngineTest, CommitSpanningSchemaFilesIsAllOrNothingAfterAKill)
{
    RawExec(dir.path(), "ORBEX_FIN", "CREATE TABLE ENG_A (N NUMBER(9))");
    RawExec(dir.path(), "ORBEX_GER", "CREATE TABLE ENG_B (N NUMBER(9))");
    struct Case {
        const char* name;
        KillAt at;
        long long rowsAfter; // in each table
    } cases[] = {
        {"killed between the two files' writes", KillAt::SecondFileWrite, 0},
        {"killed after the commit point", KillAt::FirstJournalDelete, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) CommitAndDie(dir.path(), c.at);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), kKilledStatus) << "the child was not killed inside its commit";

        // The next program to open the database finds both files alike.
        auto s = db::Session::open({"PATH=" + dir.path()});
        EXPECT_EQ(Count(*s, "ORBEX_FIN.ENG_A"), c.rowsAfter);
        EXPECT_EQ(Count(*s, "ORBEX_GER.ENG_B"), c.rowsAfter);
    }
}

TEST_F(EngineTest, ReadersOnOtherSessionsKeepWorkingAcrossACommit)
{
    RawExec(dir.path(), "ORBEX_FIN",
            "CREATE TABLE ENG_A (N NUMBER(9));"
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
            "INSERT INTO ENG_A SELECT x FROM c;");
    RawExec(dir.path(), "ORBEX_GER", "CREATE TABLE ENG_B (N NUMBER(9))");
    auto reader = db::Session::open({"PATH=" + dir.path()});
    auto writer = db::Session::open({"PATH=" + dir.path()});

    // The reader has read part of a query when the writer changes both files.
    auto cursor = reader->execute("SELECT N FROM ORBEX_FIN.ENG_A ORDER BY N", {});
    std::vector<db::Value> row;
    ASSERT_TRUE(cursor->fetch(row));
    writer->startTransaction();
    writer->run("DELETE FROM ORBEX_FIN.ENG_A WHERE N > 10", {});
    writer->run("INSERT INTO ORBEX_GER.ENG_B (N) VALUES (1)", {});
    // Uncommitted changes are not seen by the reader.
    EXPECT_EQ(Count(*reader, "ORBEX_FIN.ENG_A"), 500);
    EXPECT_EQ(Count(*reader, "ORBEX_GER.ENG_B"), 0);
    writer->commit();

    // The open cursor still reads every row it would have read; new queries see the commit.
    long long n = 1;
    while (cursor->fetch(row)) ++n;
    EXPECT_EQ(n, 500);
    EXPECT_EQ(Count(*reader, "ORBEX_FIN.ENG_A"), 10);
    EXPECT_EQ(Count(*reader, "ORBEX_GER.ENG_B"), 1);
}
