// The load run's own database work (scripts/load):
//
//   load_check create SERVER NAME      makes database NAME on the server, prints its URI
//   load_check drop SERVER NAME        drops it
//   load_check seed DATABASE CLERKS BATCHES
//        adds what the run works on: 3000 species ("S0000".., the first ten
//        edited by every clerk), 2000 suppliers, BATCHES pending custody
//        batches (ids from 100001) of 3 new checks each on account 1
//   load_check check DATABASE LOGDIR CLERKS IMPORTS BACKEND
//        compares the database with the processes' logs (see clerk.cpp and
//        scripts/load for their lines) and prints, per operation, the count,
//        the refusals by Oracle code (the expected conflicts apart) and the
//        latency percentiles; the last line is the run's summary. Exit 1
//        when anything was lost, duplicated, or failed unexpectedly.
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/postgres/create.h"
#include "platform/db/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One tab-separated log line, split up. The log holds op, key, value, result, latency, message in
// that order, while the members put message before ms. What key and value hold depends on op: for
// a species operation they are its code and the description or user, for an import the batch and
// the return file.
struct Line {
    std::string op, key, value, result, message;
    double ms = 0;
    std::string source;
};

// A file that cannot be opened gives no lines, exactly as an empty one does, so Check then has
// nothing to compare for that process.
std::vector<Line> ReadLog(const std::string& path)
{
    std::vector<Line> out;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::vector<std::string> f;
        std::stringstream s(text);
        std::string part;
        while (std::getline(s, part, '\t')) f.push_back(part);
        // Makes f[0] to f[5] valid whatever the line holds. A line cut after two fields gets an
        // empty result, which is not "ok", so Check counts it as a refusal; fields past the sixth
        // are dropped.
        f.resize(6);
        Line l{f[0], f[1], f[2], f[3], f[5], std::atof(f[4].c_str()), path};
        out.push_back(l);
    }
    return out;
}

// "ORA-00001" from a message, or "other".
std::string OracleCode(const std::string& message)
{
    // The code is "ORA-" and the five characters after it, nine in all. A message that ends sooner
    // gives "other", and of several codes the first one counts.
    const size_t at = message.find("ORA-");
    if (at == std::string::npos || at + 9 > message.size()) return "other";
    return message.substr(at, 9);
}

// Takes the value at the nearest rank. For 20 values and p = 0.95 the index is 0.95 * 19 + 0.5 =
// 18.55, cut to 18, the 19th smallest. The vector comes by value because it is sorted here, and
// callers go on using theirs. No values give 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// One open connection for the length of a command. The queries of rows and run find it by the name
// "Load_Check" set in the constructor, so the three places must keep the same name.
class Db {
public:
    explicit Db(const std::string& path)
    {
        database_.setDatabaseName("Load_Check");
        database_.params().assign({"PATH=" + path, "USER NAME=ORBEX"});
        database_.open();
    }
    // Reads the whole result into memory, each field as text, in the order of the SELECT's
    // columns. Check therefore compares counts and ids as strings, such as "0" or "3", and
    // changing a column list means changing the indexes used on its rows.
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        db::Query q;
        q.databaseName = "Load_Check";
        q.sql().setText(sql);
        q.open();
        std::vector<std::vector<std::string>> out;
        for (; !q.eof(); q.next()) {
            std::vector<std::string> r;
            for (int i = 0; i < q.fieldCount(); ++i) r.push_back(q.field(i).asString());
            out.push_back(r);
        }
        return out;
    }
    void run(const std::string& sql)
    {
        db::Query q;
        q.databaseName = "Load_Check";
        q.sql().setText(sql);
        q.execSQL();
    }

private:
    db::Database database_;
};

// Statements in blocks of `per` (one transaction each).
void RunBlocks(Db& d, const std::vector<std::string>& statements, size_t per = 250)
{
    // The last block takes what is left: 5700 statements make 22 blocks of 250 and one of 200. A
    // statement comes without its semicolon, which is added here, and per must be above zero
    // because i advances by it.
    for (size_t i = 0; i < statements.size(); i += per) {
        std::string block = "BEGIN\n";
        for (size_t j = i; j < std::min(statements.size(), i + per); ++j) block += "  " + statements[j] + ";\n";
        d.run(block + "END;");
    }
}

// Collects all statements first and runs them in order at the end. A batch and its checks are
// listed before the items that name them, so an item never reaches the database ahead of those
// rows, even when a block ends between them.
int Seed(const std::string& path, int batches)
{
    Db d(path);
    std::vector<std::string> s;
    for (int i = 0; i < 2000; ++i)
        s.push_back("INSERT INTO ORBEX_MAT.FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, SITUACAO) VALUES (" +
                    std::to_string(1000 + i) + ", 'FORNECEDOR DE CARGA " + std::to_string(i) + "', 'A')");
    char code[8];
    // Every description is different ("CARGA 0", "CARGA 1" and so on). Check relies on
    // descriptions being unique to tell which save a row came from.
    for (int i = 0; i < 3000; ++i) {
        std::snprintf(code, sizeof code, "S%04d", i);
        s.push_back("INSERT INTO ORBEX_FIN.ESPECIE_TITULO (SEQUENCIAL_ESPECIE_TITULO, CODIGO_ESPECIE, DESCRICAO) "
                    "VALUES (ORBEX_FIN.SQ_ESPECIE_TITULO.NEXTVAL, '" + std::string(code) + "', 'CARGA " +
                    std::to_string(i) + "')");
    }
    for (int b = 1; b <= batches; ++b) {
        // Ids start at 100001, and Check picks the run's batches by ID_CUSTODIA_CHEQUE > 100000,
        // so the two must change together.
        const std::string id = std::to_string(100000 + b);
        s.push_back("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE, CODIGO_EMPRESA, "
                    "SEQUENCIAL_CONTA_CORRENTE, DATA, SITUACAO) VALUES (" + id +
                    ", 1, 1, TO_DATE('2024-05-08', 'YYYY-MM-DD'), 'P')");
        for (int c = 0; c < 3; ++c) {
            // Three numbers per batch without overlap: batch 1 has 100003 to 100005, batch 2 has
            // 100006 to 100008. The same number serves as the check's key, its cheque number and
            // the id of its item.
            const int check = 100000 + b * 3 + c;
            char barcode[40];
            // Gives 30 digits: 13 fixed, 10 for the check number, 7 for the position in the batch.
            // The check number makes each code different, and 40 characters leave room for the
            // terminator.
            std::snprintf(barcode, sizeof barcode, "2371234601810%010d%07d", check, c);
            const std::string k = std::to_string(check);
            s.push_back("INSERT INTO ORBEX_FIN.CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE, CODIGO_EMPRESA, "
                        "CODIGO_CLIENTE_EMITENTE, NOME_EMITENTE, CODIGO_BANCO, CODIGO_AGENCIA, NUMERO_CONTA, "
                        "NUMERO_CHEQUE, CODIGO_BARRA, VALOR, DATA, VENCIMENTO, SITUACAO) VALUES (" + k +
                        ", 1, 1, 'Mercado Bom Preco Ltda', 237, 1234, '123456', " + k + ", '" + barcode +
                        "', 100.25, TO_DATE('2024-05-02', 'YYYY-MM-DD'), TO_DATE('2024-06-15', 'YYYY-MM-DD'), 'A')");
            s.push_back("INSERT INTO ORBEX_FIN.CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM, ID_CUSTODIA_CHEQUE, "
                        "SEQUENCIAL_CHEQUE_PRE) VALUES (" + k + ", " + id + ", " + k + ")");
        }
    }
    RunBlocks(d, s);
    std::printf("seeded: 2000 suppliers, 3000 species, %d batches\n", batches);
    return 0;
}

// Figures of one operation over all the logs. count is ok plus the sums of both maps, which are
// keyed by refusal code, and ms holds only the operations that succeeded, so refusals do not shift
// the percentiles.
struct Tally {
    int count = 0, ok = 0;
    std::map<std::string, int> expected, unexpected;
    std::vector<double> ms;
};

// Rebuilds from the logs what the database should hold and compares both ways: what was told done
// must be there, and what is there must have been told done. The species are read once at the
// start and the logs after them, so every process must have ended before this runs.
int Check(const std::string& path, const std::string& logs, int clerks, int imports, const std::string& backend)
{
    Db d(path);
    std::map<std::string, Tally> tally;
    int lost = 0, duplicated = 0, unexpected = 0;
    std::vector<std::string> problems;
    // Each finding raises the counter it is given, but only the first 30 texts are kept. The
    // totals and the exit code stay exact when a bad run finds thousands.
    auto problem = [&](int& counter, const std::string& what) {
        ++counter;
        if (problems.size() < 30) problems.push_back(what);
    };
    // An expected refusal: the conflicts the operation is made to meet.
    auto expectedRefusal = [&](const Line& l) {
        // The operation decides which refusals are expected, so the same code can be expected for
        // one and a failure for another: ORA-00001 is expected for dup but not for insert.
        const std::string code = OracleCode(l.message);
        if (l.op == "dup") return code == "ORA-00001";
        // In Oracle's terms, the row is locked by another session (ORA-00054) or was changed since
        // the transaction began (ORA-08177). Both are normal when several clerks edit one species.
        if (l.op == "shared") return code == "ORA-00054" || code == "ORA-08177";
        if (l.op == "send") return l.value == "1" && l.message.find("already sent") != std::string::npos;
        // Any other message of a repeat goes on to the backend test below instead of being turned
        // down here.
        if (l.op == "repeat" && l.message.find("importados anteriormente") != std::string::npos) return true;
        // On the embedded backend a custody job draws its sequence values in
        // its transaction: meeting another desk's lock there, the job is
        // refused whole with the lock error (checked below: nothing of it is
        // left) and is run again.
        if (backend == "embedded" && (l.op == "send" || l.op == "import" || l.op == "repeat"))
            return code == "ORA-00054";
        // Reached by insert, alter, adduser, deluser and delete, among others: these have no
        // expected refusal, so any error of theirs is a failure.
        return false;
    };

    // Species: the rows as they are now.
    std::map<std::string, std::pair<std::string, std::string>> species; // code -> (id, description)
    std::map<std::string, int> descriptions;
    for (const auto& r : d.rows("SELECT CODIGO_ESPECIE, SEQUENCIAL_ESPECIE_TITULO, DESCRICAO FROM "
                                "ORBEX_FIN.ESPECIE_TITULO")) {
        // If a code is there twice, the last row read wins here; the GROUP BY query further down
        // is what reports the double.
        species[r[0]] = {r[1], r[2]};
        ++descriptions[r[2]];
    }
    // A multiset, so that a user stored twice for one species differs from the same user stored
    // once.
    std::map<std::string, std::multiset<std::string>> users; // species id -> users
    for (const auto& r : d.rows("SELECT ID_ESPECIE_TITULO, USUARIO FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO"))
        users[r[0]].insert(r[1]);

    // Kept across all clerks, because separate logs do not tell whose save came last. The final
    // description only has to be one of those told saved.
    std::map<std::string, std::set<std::string>> sharedWrites; // code -> descriptions saved
    for (int c = 1; c <= clerks; ++c) {
        // The state one clerk's species should have, built by replaying that clerk's log in its
        // order.
        struct Mine {
            std::string desc;
            std::multiset<std::string> users;
            bool deleted = false;
        };
        // Starts empty for each clerk, so a code is judged by this clerk's log alone. Codes that
        // several clerks edit must be logged as "shared", which does not enter this map.
        std::map<std::string, Mine> mine;
        for (const Line& l : ReadLog(logs + "/clerk-" + std::to_string(c) + ".log")) {
            Tally& t = tally[l.op];
            ++t.count;
            const bool ok = l.result == "ok";
            if (ok) {
                ++t.ok;
                t.ms.push_back(l.ms);
            } else if (expectedRefusal(l)) {
                ++t.expected[OracleCode(l.message)];
            } else {
                ++t.unexpected[OracleCode(l.message)];
                problem(unexpected, "clerk " + std::to_string(c) + " " + l.op + " " + l.key + ": " + l.message);
            }
            // Replaces the entry whole, so a code deleted and inserted again starts with no users
            // and is expected to be there.
            if (l.op == "insert" && ok) mine[l.key] = Mine{l.value, {}, false};
            if (l.op == "alter" && ok) mine[l.key].desc = l.value;
            if (l.op == "adduser" && ok) mine[l.key].users.insert(l.value);
            if (l.op == "deluser" && ok) {
                auto& u = mine[l.key].users;
                // Erasing through the iterator takes away one copy; erasing by value would remove
                // every equal user.
                if (auto it = u.find(l.value); it != u.end()) u.erase(it);
            }
            // The entry stays, marked, so that the row's absence can be checked after the log is
            // read.
            if (l.op == "delete" && ok) mine[l.key].deleted = true;
            if (l.op == "shared" && ok) sharedWrites[l.key].insert(l.value);
            // A refused save left nothing: its description is nowhere.
            if ((l.op == "insert" || l.op == "dup" || l.op == "alter" || l.op == "shared") && !ok &&
                descriptions.count(l.value))
                problem(duplicated, "refused " + l.op + " of " + l.key + " left " + l.value);
            // A dup that was told saved after all must have left exactly one row with its
            // description.
            if (l.op == "dup" && ok) {
                if (descriptions[l.value] != 1)
                    problem(lost, "dup " + l.key + " told saved: " + l.value + " found " +
                                      std::to_string(descriptions[l.value]) + " times");
            }
        }
        for (const auto& [code, m] : mine) {
            auto it = species.find(code);
            if (m.deleted) {
                // Only a row still carrying this clerk's last description counts as a failed
                // delete; the code with another description is not reported here.
                if (it != species.end() && it->second.second == m.desc)
                    problem(lost, "clerk " + std::to_string(c) + " deleted " + code + " but it is there");
                continue;
            }
            if (it == species.end()) {
                problem(lost, "clerk " + std::to_string(c) + " saved " + code + " (" + m.desc + "): not there");
                continue;
            }
            if (it->second.second != m.desc)
                problem(lost, "clerk " + std::to_string(c) + " saved " + code + " as " + m.desc + ", found " +
                                  it->second.second);
            if (descriptions[m.desc] != 1) problem(duplicated, m.desc + " is there " + std::to_string(descriptions[m.desc]) + " times");
            // The users are found through the id of the species, not its code. A species without
            // users gets an empty set, which equals an empty expectation.
            const auto& found = users[it->second.first];
            if (found != m.users) {
                std::string f, e;
                for (const auto& u : found) f += u + " ";
                for (const auto& u : m.users) e += u + " ";
                // The sizes decide the counter. Expected A and B: finding A, B, B is 3 against 2
                // and counts as duplicated, while finding A and C is 2 against 2 and counts as
                // lost.
                problem(found.size() > m.users.size() ? duplicated : lost,
                        code + " users: expected [" + e + "] found [" + f + "]");
            }
        }
    }
    for (const auto& [code, written] : sharedWrites) {
        // The test for end() comes first, since a species that is gone has no description to look
        // up.
        auto it = species.find(code);
        if (it == species.end() || !written.count(it->second.second))
            problem(lost, "shared " + code + ": the last save is not among those told saved (" +
                              (it == species.end() ? std::string("gone") : it->second.second) + ")");
    }
    for (const auto& r : d.rows("SELECT CODIGO_ESPECIE, COUNT(*) FROM ORBEX_FIN.ESPECIE_TITULO GROUP BY "
                                "CODIGO_ESPECIE HAVING COUNT(*) > 1"))
        problem(duplicated, "code " + r[0] + " " + r[1] + " times");

    // Imports.
    std::map<std::string, int> sentOk;            // batch -> sends told done
    // Imports and repeats are counted together: an import refused and then repeated gives 1, while
    // an import and its repeat both told done give 2 and are reported.
    std::map<std::string, int> importedOk;        // return file -> imports told done
    std::map<std::string, std::string> fileBatch; // return file -> batch
    for (int i = 1; i <= imports; ++i)
        for (const Line& l : ReadLog(logs + "/import-" + std::to_string(i) + ".log")) {
            Tally& t = tally[l.op];
            ++t.count;
            const bool ok = l.result == "ok";
            if (ok) {
                ++t.ok;
                t.ms.push_back(l.ms);
            } else if (expectedRefusal(l)) {
                const std::string code = OracleCode(l.message);
                // Refusals without an Oracle code would all be listed as "other", so they get a
                // name by operation. One with a code keeps it, such as ORA-00054.
                ++t.expected[code != "other" ? code : l.op == "send" ? "already sent" : "already imported"];
            } else {
                ++t.unexpected[OracleCode(l.message)];
                problem(unexpected, "import " + std::to_string(i) + " " + l.op + " " + l.key + ": " + l.message);
            }
            if (l.op == "send" && ok) ++sentOk[l.key];
            if ((l.op == "import" || l.op == "repeat") && ok) {
                ++importedOk[l.value];
                fileBatch[l.value] = l.key;
            }
        }
    for (const auto& r : d.rows("SELECT ID_CUSTODIA_CHEQUE, SITUACAO FROM ORBEX_FIN.CUSTODIA_CHEQUE WHERE "
                                "ID_CUSTODIA_CHEQUE > 100000")) {
        const int sends = sentOk.count(r[0]) ? sentOk[r[0]] : 0;
        // Three cases: more than one send is a duplicate whatever the state, one send must have
        // left "E", and none must have left "P".
        if (sends > 1) problem(duplicated, "batch " + r[0] + " sent " + std::to_string(sends) + " times");
        if (sends == 1 && r[1] != "E") problem(lost, "batch " + r[0] + " told sent is " + r[1]);
        if (sends == 0 && r[1] != "P") problem(duplicated, "batch " + r[0] + " sent without a send told done");
    }
    std::map<std::string, int> returns; // file name -> return records
    // The recorded name may include a folder, so the part after the last slash is matched with the
    // logs' file names. Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    for (const auto& r : d.rows("SELECT NOME_ARQUIVO FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO"))
        if (r[0].find("RET1") != std::string::npos) ++returns[r[0].substr(r[0].find_last_of('/') + 1)];
    for (const auto& [file, n] : importedOk) {
        if (n > 1) problem(duplicated, "return " + file + " imported " + std::to_string(n) + " times");
        // Looking up a file with no record adds it with 0. The next loop then meets it too, but
        // finds it in importedOk and reports nothing more.
        if (returns[file] != 1) problem(lost, "return " + file + " told imported: " + std::to_string(returns[file]) + " records");
    }
    for (const auto& [file, n] : returns)
        if (!importedOk.count(file)) problem(duplicated, "return " + file + " recorded without an import told done");
    // All or nothing: each batch's items answered all (imported) or none.
    for (const auto& r : d.rows("SELECT I.ID_CUSTODIA_CHEQUE, COUNT(*), COUNT(R.ID_CUSTODIA_RETORNO_ITEM) FROM "
                                "ORBEX_FIN.CUSTODIA_CHEQUE_ITEM I, ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM R WHERE "
                                "R.ID_CUSTODIA_CHEQUE_ITEM(+) = I.ID_CUSTODIA_CHEQUE_ITEM AND I.ID_CUSTODIA_CHEQUE > "
                                "100000 GROUP BY I.ID_CUSTODIA_CHEQUE")) {
        // The outer join keeps items without an answer, and COUNT of the answer's id skips their
        // nulls, so r[1] counts the joined rows and r[2] the answered ones.
        bool imported = false;
        for (const auto& [file, batch] : fileBatch)
            if (batch == r[0]) imported = true;
        // For a batch of 3 items "3" is wanted if its import was told done, else "0". None
        // answered where some were wanted is lost; any other difference, such as 2 answered
        // without an import, counts as duplicated.
        const std::string want = imported ? r[1] : "0";
        if (r[2] != want)
            problem(r[2] == "0" ? lost : duplicated,
                    "batch " + r[0] + ": " + r[2] + " of " + r[1] + " items answered, " + want + " expected");
    }
    // No sequence value twice.
    for (const char* sql : {"SELECT ID_ESPECIE_TITULO_USUARIO FROM ORBEX_FIN.ESPECIE_TITULO_USUARIO GROUP BY "
                            "ID_ESPECIE_TITULO_USUARIO HAVING COUNT(*) > 1",
                            "SELECT ID_CUSTODIA_CHEQUE_RETORNO FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO GROUP BY "
                            "ID_CUSTODIA_CHEQUE_RETORNO HAVING COUNT(*) > 1",
                            "SELECT ID_CUSTODIA_RETORNO_ITEM FROM ORBEX_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM GROUP BY "
                            "ID_CUSTODIA_RETORNO_ITEM HAVING COUNT(*) > 1"})
        for (const auto& r : d.rows(sql)) problem(duplicated, std::string("sequence value used twice: ") + r[0]);

    // The figures.
    int operations = 0;
    std::vector<double> saves, importsMs;
    std::printf("load on the %s backend: per operation (ok / refused as expected / failed), latency in ms\n",
                backend.c_str());
    for (const auto& [op, t] : tally) {
        operations += t.count;
        std::string exp, unexp;
        int nexp = 0, nunexp = 0;
        for (const auto& [c, n] : t.expected) {
            exp += " " + c + "=" + std::to_string(n);
            nexp += n;
        }
        for (const auto& [c, n] : t.unexpected) {
            unexp += " " + c + "=" + std::to_string(n);
            nunexp += n;
        }
        std::printf("  %-8s %6d  ok %6d  expected %4d%s  failed %4d%s  p50 %.0f  p95 %.0f  p99 %.0f\n", op.c_str(),
                    t.count, t.ok, nexp, exp.c_str(), nunexp, unexp.c_str(), Percentile(t.ms, 0.5),
                    Percentile(t.ms, 0.95), Percentile(t.ms, 0.99));
        // The summary's percentile is taken over the pooled latencies of all these operations, so
        // a frequent operation weighs more than a rare one. Sends enter neither pool.
        if (op == "insert" || op == "alter" || op == "adduser" || op == "deluser" || op == "delete" ||
            op == "dup" || op == "shared")
            saves.insert(saves.end(), t.ms.begin(), t.ms.end());
        if (op == "import" || op == "repeat") importsMs.insert(importsMs.end(), t.ms.begin(), t.ms.end());
    }
    for (const auto& p : problems) std::printf("  problem: %s\n", p.c_str());
    std::printf("load: clerks %d, imports %d, operations %d, lost %d, duplicated %d, unexpected errors %d, p95 save "
                "%.0f ms, p95 import %.0f ms\n",
                clerks, imports, operations, lost, duplicated, unexpected, Percentile(saves, 0.95),
                Percentile(importsMs, 0.95));
    // Expected refusals appear in the figures but do not affect the exit code.
    return lost || duplicated || unexpected ? 1 : 0;
}

} // namespace

// Exit codes: 0 done, 1 from a check that found something, 2 for a wrong command or number of
// arguments, 3 for an exception, whose text goes to standard error.
int main(int argc, char** argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 3 && a[0] == "create") {
            // The name goes into the statement unquoted, and PostgreSQL folds such a name to lower
            // case, while the URI below is built from the name as typed. Give it as a plain
            // lower-case identifier.
            db::postgres::ExecOn(a[1], "CREATE DATABASE " + a[2]);
            std::printf("%s\n", db::postgres::WithDatabase(a[1], a[2]).c_str());
            return 0;
        }
        if (a.size() == 3 && a[0] == "drop") {
            // IF EXISTS lets the drop run when the database was never made or is already gone.
            // FORCE ends the connections still open to it, which would otherwise make PostgreSQL
            // refuse.
            db::postgres::ExecOn(a[1], "DROP DATABASE IF EXISTS " + a[2] + " WITH (FORCE)");
            return 0;
        }
        // atoi turns text that is not a number into 0, which seeds the suppliers and species but
        // no batches.
        if (a.size() == 4 && a[0] == "seed") return Seed(a[1], std::atoi(a[3].c_str()));
        if (a.size() == 6 && a[0] == "check")
            return Check(a[1], a[2], std::atoi(a[3].c_str()), std::atoi(a[4].c_str()), a[5]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_check: %s\n", e.what());
        return 3;
    }
    std::fprintf(stderr, "usage: load_check create|drop|seed|check ...\n");
    return 2;
}
