// Another program holding a schema file's write lock (as a second desk saving
// at the same moment does): a statement that SQLite refuses at once rather
// than wait (this connection read the file and now wants to write it) is
// waited out and run again where nothing is lost by that; anywhere else it
// fails with the lock error itself.
#include "platform/db/error.h"
#include "platform/db/session.h"
#include "tests/support/testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using orbex::test::QueryRows;
using orbex::test::TempDatabase;

// A raw connection of "another program" holding the write lock of one schema
// file, given up by a thread of its own a moment later (or when told).
class OtherWriter {
public:
    OtherWriter(const std::string& folder, const std::string& schema)
    {
        EXPECT_EQ(sqlite3_open((folder + "/" + schema + ".db").c_str(), &c_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(c_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c_);
    }
    ~OtherWriter()
    {
        if (t_.joinable()) t_.join();
        release();
        sqlite3_close(c_);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Gives the lock up from another thread, well within the busy timeout.
    void releaseSoon()
    {
        t_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            release();
        });
    }
    void release()
    {
        if (held_) sqlite3_exec(c_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* c_ = nullptr;
    bool held_ = true;
    std::thread t_;
};

std::string Text(db::Session& s, const std::string& sql)
{
    auto rows = QueryRows(s, sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

void Read(db::Session& s, const std::string& sql) { QueryRows(s, sql); }

void Insert(db::Session& s, int bank)
{
    orbex::test::Execute(s, "INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (:C, 'BANCO')", {{"C", bank}});
}

const char* const kNextFromTheSequenceTable =
    "SELECT ORBEX_FIN.SQ_CLIENTE.NEXTVAL N FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_NAME = 'SQ_CLIENTE'";

struct Case {
    const char* name;
    const char* lockedSchema;
    bool inTransaction;
    std::function<void(db::Session&)> before; // run before the other program takes its lock
    std::function<void(db::Session&)> act;    // meets the lock
    bool waitedOut;                           // else: fails at once with ORA-00054
    std::vector<std::string> banks;           // ORBEX_FIN.BANCO at the end (after a commit)
    int sequenceAdvance;                      // SQ_CLIENTE moved by this much at the end
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"A transaction that has only read the file writes it once the other program is done", "ORBEX_FIN", true,
         [](db::Session& s) { Read(s, "SELECT COUNT(*) FROM ORBEX_FIN.BANCO"); },
         [](db::Session& s) { Insert(s, 901); }, true, {"901"}, 0},
        {"The same through a statement kept prepared", "ORBEX_FIN", true,
         [](db::Session& s) { Read(s, "SELECT COUNT(*) FROM ORBEX_FIN.BANCO"); },
         [](db::Session& s) {
             auto p = s.prepare("INSERT INTO ORBEX_FIN.BANCO (CODIGO_BANCO, NOME) VALUES (:C, 'BANCO')");
             p->run(std::vector<db::BoundParam>{{"C", db::Value(902), db::FieldType::Integer}});
         },
         true, {"902"}, 0},
        {"A query that reads the sequences' file and advances one there, outside a transaction", "ORBEX", false,
         [](db::Session&) {}, [](db::Session& s) { Read(s, kNextFromTheSequenceTable); }, true, {}, 1},
        {"The same query opening a transaction that has changed nothing yet", "ORBEX", true,
         [](db::Session& s) { Read(s, "SELECT COUNT(*) FROM ORBEX.DB_SEQUENCE"); },
         [](db::Session& s) { Read(s, kNextFromTheSequenceTable); }, true, {}, 1},
        {"A transaction that has written is told the lock error and keeps what it wrote", "ORBEX", true,
         [](db::Session& s) {
             Insert(s, 903);
             Read(s, "SELECT COUNT(*) FROM ORBEX.DB_SEQUENCE");
         },
         [](db::Session& s) { Read(s, kNextFromTheSequenceTable); }, false, {"903"}, 0},
    };
    return cases;
}

TEST(BusyDatabase, WaitedOutWhereSafeElseTheLockError)
{
    if (orbex::test::OnServer()) GTEST_SKIP() << "the embedded backend's file locks";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempDatabase db(TempDatabase::Content::Schema);
        auto s = db.openSession();
        const std::string sequence =
            "SELECT LAST_NUMBER FROM ORBEX.DB_SEQUENCE WHERE SEQUENCE_OWNER = 'ORBEX_FIN' AND SEQUENCE_NAME = 'SQ_CLIENTE'";
        const long long start = std::stoll(Text(*s, sequence));
        if (c.inTransaction) s->startTransaction();
        c.before(*s);
        {
            OtherWriter other(db.path(), c.lockedSchema);
            if (c.waitedOut) {
                other.releaseSoon();
                EXPECT_NO_THROW(c.act(*s));
            } else {
                try {
                    c.act(*s);
                    ADD_FAILURE() << "no error while the other program held the lock";
                } catch (const db::Error& e) {
                    EXPECT_NE(std::string(e.what()).find("ORA-00054"), std::string::npos) << e.what();
                }
                // Right then: the transaction is still there with what it wrote.
                EXPECT_TRUE(s->inTransaction());
                other.release();
            }
        }
        if (c.inTransaction) s->commit();
        std::vector<std::string> banks;
        for (const auto& r : QueryRows(*s, "SELECT CODIGO_BANCO FROM ORBEX_FIN.BANCO ORDER BY 1"))
            banks.push_back(r[0]);
        EXPECT_EQ(banks, c.banks);
        EXPECT_EQ(std::stoll(Text(*s, sequence)) - start, c.sequenceAdvance);
    }
}

} // namespace
