// The lookup dialogs over a 1,000,000-row supplier table: the time from Open
// to the first rows painted in the grid, and from a search to its first rows
// painted, beside a floor that runs the same statements directly on the
// engine in the same run and reads as many rows as the dialog fetched. Also
// prints the rows fetched (the dialog must not read the table into memory)
// and the process's peak memory. Each figure is the median of several runs.
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaSQL.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void exec(const std::string& file, const std::string& sql)
{
    sqlite3* c = nullptr;
    if (sqlite3_open(file.c_str(), &c) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
    char* err = nullptr;
    int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(c);
    if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

std::string makeDatabase()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbex-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    std::string dir = buf.data();
    for (const auto& schema : db::sqlite::SchemaNames()) exec(dir + "/" + schema + ".db", "");
    exec(dir + "/ORBEX.db",
         "CREATE TABLE DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);"
         "CREATE TABLE DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
         "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);");
    exec(dir + "/ORBEX_MAT.db",
         "CREATE TABLE FORNECEDOR (CODIGO_FORNECEDOR NUMBER(9,0) NOT NULL PRIMARY KEY, RAZAO_SOCIAL VARCHAR2(60) "
         "NOT NULL, NOME_FANTASIA VARCHAR2(40), CGC VARCHAR2(14), SITUACAO VARCHAR2(1) DEFAULT 'A');"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kRows) +
             ") INSERT INTO FORNECEDOR SELECT i, 'Fornecedor ' || i || ' Ltda', 'F' || i, NULL, "
             "CASE WHEN i % 10 = 0 THEN 'I' ELSE 'A' END FROM n;");
    return dir;
}

long peakKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Runs `steps` one by one from the dialog's modal loop (each once it is waiting).
class Driver {
public:
    Driver(ui::Form* f, std::vector<std::function<void()>> steps) : f_(f), steps_(std::move(steps))
    {
        t_.setInterval(0);
        QObject::connect(&t_, &QTimer::timeout, [this] {
            if (!f_->modal() || f_->modalResult() != ui::ModalResult::None || i_ >= steps_.size()) return;
            steps_[i_++]();
        });
        t_.start();
    }

private:
    ui::Form* f_;
    std::vector<std::function<void()>> steps_;
    size_t i_ = 0;
    QTimer t_;
};

// Paints the grid now: the rows it shows are read.
void paint(ui::DataGrid* grid)
{
    QApplication::processEvents();
    grid->view()->viewport()->repaint();
}

// The floor: the statement straight on the engine, reading `rows` rows.
double floorMs(const std::vector<std::string>& sql, const std::vector<std::pair<std::string, std::string>>& params,
               int rows)
{
    db::Query q("Q_Floor");
    q.databaseName = "Data_Base";
    q.sql().assign(sql);
    for (const auto& p : params) q.paramByName(p.first).setAsString(p.second);
    auto t0 = Clock::now();
    q.open();
    q.fetchMore(std::max(0, rows - q.fetchedCount()));
    size_t sink = 0;
    for (int r = 0; r < q.fetchedCount(); ++r)
        for (int c = 0; c < q.fieldCount(); ++c) sink += q.rowValue(r, c).asString().size();
    const double ms = msSince(t0);
    if (sink == 0) std::fprintf(stderr, "floor read nothing\n");
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> open, openFloor, search, searchFloor;
    int fetchedOpen = 0, fetchedSearch = 0;
};

void print(const char* name, const Figures& f)
{
    const double o = median(f.open), of = median(f.openFloor), s = median(f.search), sf = median(f.searchFloor);
    std::printf("%s\n", name);
    std::printf("  Open to first rows:   %8.2f ms  (rows fetched %d)  floor %8.2f ms  ratio %.2f\n", o, f.fetchedOpen,
                of, of > 0 ? o / of : 0.0);
    std::printf("  search to first rows: %8.2f ms  (rows fetched %d)  floor %8.2f ms  ratio %.2f\n", s, f.fetchedSearch,
                sf, sf > 0 ? s / sf : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    std::printf("building a %d-row supplier table...\n", kRows);
    const std::string dir = makeDatabase();
    db::Database database;
    database.setDatabaseName("Data_Base");
    database.params().add("PATH=" + dir);
    database.open();
    const long peakBefore = peakKb();

    ui::Application app("Bench");
    auto* basic = app.createForm<TF_PesquisaGlobal>();
    auto* param = app.createForm<TF_PesquisaGlobal5>();
    bool ok = true;

    // The basic lookup as the species editor opens it for suppliers.
    const std::vector<std::string> supplier = {"SELECT codigo_fornecedor \"Código\", razao_social AS \"Fornecedor\" ",
                                               "  FROM ORBEX_MAT.Fornecedor",
                                               " WHERE codigo_fornecedor like :wordsearch ", " AND situacao = 'A' "};
    Figures fb;
    for (int run = 0; run < kRuns; ++run) {
        basic->Query->sql().assign(supplier);
        basic->ResultField = 1;
        basic->WordSearch = true;
        Clock::time_point t0;
        Driver d(basic, {[&] {
                     paint(basic->DBGrid1);
                     fb.open.push_back(msSince(t0));
                     fb.fetchedOpen = basic->Query->fetchedCount();
                     basic->Word_Search->setText("7777");
                     auto t1 = Clock::now();
                     basic->B_Pesquisa->click();
                     paint(basic->DBGrid1);
                     fb.search.push_back(msSince(t1));
                     fb.fetchedSearch = basic->Query->fetchedCount();
                     basic->B_Cancela->click();
                 }});
        t0 = Clock::now();
        basic->Open();
        fb.openFloor.push_back(floorMs(supplier, {{"wordsearch", "%%"}}, fb.fetchedOpen));
        fb.searchFloor.push_back(floorMs(supplier, {{"wordsearch", "%7777%"}}, fb.fetchedSearch));
    }
    print("TF_PesquisaGlobal (supplier lookup, :wordsearch on the code)", fb);
    ok = ok && fb.fetchedOpen < 1000 && fb.fetchedSearch < 1000;

    // The parameterised lookup: the marked text and its search rewrite.
    const std::string sql = "SELECT CODIGO_FORNECEDOR, RAZAO_SOCIAL, SITUACAO FROM ORBEX_MAT.FORNECEDOR";
    Figures fp;
    std::vector<std::string> searchText;
    for (int run = 0; run < kRuns; ++run) {
        Clock::time_point t0;
        Driver d(param, {[&] {
                     paint(param->DBGrid1);
                     fp.open.push_back(msSince(t0));
                     fp.fetchedOpen = param->Query->fetchedCount();
                     param->Word_Search->setText("fornecedor 9999");
                     auto t1 = Clock::now();
                     param->B_Localiza->click();
                     paint(param->DBGrid1);
                     fp.search.push_back(msSince(t1));
                     fp.fetchedSearch = param->Query->fetchedCount();
                     searchText = param->Query->sql().lines();
                     param->B_Cancela->click();
                 }});
        t0 = Clock::now();
        param->Open(sql, 1, 2, 3, pgWordSearch);
        fp.openFloor.push_back(floorMs(pesquisa::TextoMarcado(sql), {}, fp.fetchedOpen));
        fp.searchFloor.push_back(floorMs(searchText, {}, fp.fetchedSearch));
    }
    print("TF_PesquisaGlobal5 (marked text, search Upper(\"RAZAO_SOCIAL\") LIKE '%FORNECEDOR 9999%')", fp);
    ok = ok && fp.fetchedOpen < 1000 && fp.fetchedSearch < 1000;

    std::printf("peak memory: %ld kB (%ld kB before the dialogs; the table file is %ld kB)\n", peakKb(), peakBefore,
                static_cast<long>(std::filesystem::file_size(dir + "/ORBEX_MAT.db") / 1024));
    std::printf("rows read stay a page: %s\n", ok ? "yes" : "NO");

    basic->free();
    param->free();
    database.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
