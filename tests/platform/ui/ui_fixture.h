// Helpers for the toolkit's tests: real widgets on the offscreen platform, a
// scripted dialog service, and a small embedded database with one table of
// numbered rows (ORBEX.UI_ITEM) reached through the alias "Data_Base".
#pragma once

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_support.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

class TempFolder {
public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orbex-ui-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Shows a form and waits until its window is the active one.
inline bool ShowActive(ui::Form& f)
{
    f.show();
    QApplication::processEvents();
    if (!QTest::qWaitForWindowActive(f.widget(), 2000))
        return false;
    QApplication::processEvents();
    return true;
}

// A key typed where the focus is (the form's window when no widget has it).
inline void Key(ui::Form& f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = QApplication::focusWidget();
    QTest::keyClick(w ? w : f.widget(), key, mods);
}

// Characters typed where the focus is (accented ones included).
inline void Type(ui::Form& f, const char* text)
{
    for (QChar ch : QString::fromUtf8(text)) {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            w = f.widget();
        if (ch.unicode() < 128) {
            QTest::keyClick(w, static_cast<char>(ch.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// A test with an application object and a scripted dialog service.
class UiTest : public ::testing::Test {
protected:
    UiTest() : scope(&dialogs) {}
    ui::ScriptedDialogs dialogs;
    ui::DialogsScope scope;
    ui::Application app{"TestApplication"};
};

// Plus a database: ORBEX.UI_ITEM (ID, NAME, FLAG, PRICE) with `rows` rows:
// ID 1..rows, NAME "Item <id>", FLAG "1" for odd ids and "0" for even, PRICE id * 1.5.
class DbUiTest : public UiTest {
protected:
    static void rawExec(const std::string& file, const std::string& sql)
    {
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &c), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
        std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(c);
        ASSERT_EQ(rc, SQLITE_OK) << msg;
    }

    void createItems(int rows)
    {
        // The bare embedded database: every schema file, the connection catalogs empty.
        for (const auto& schema : db::sqlite::SchemaNames())
            rawExec(dir.path() + "/" + schema + ".db", "");
        rawExec(dir.path() + "/ORBEX.db",
                "CREATE TABLE DB_SESSION_INIT (SEQ NUMBER(9,0) PRIMARY KEY, STATEMENT_TEXT CLOB NOT NULL);"
                "CREATE TABLE DB_ROUTINE (OWNER VARCHAR2(30), PACKAGE_NAME VARCHAR2(30), ROUTINE_NAME VARCHAR2(30), "
                "ROUTINE_KIND VARCHAR2(9), PARAMETER_NAMES VARCHAR2(400), BODY CLOB);");
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() + "/ORBEX.db").c_str(), &c), SQLITE_OK);
        std::string sql =
            "CREATE TABLE UI_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), FLAG VARCHAR2(1), PRICE NUMBER(12,2));"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(rows) +
            ") INSERT INTO UI_ITEM SELECT i, 'Item ' || i, CASE WHEN i % 2 = 1 THEN '1' ELSE '0' END, i * 1.5 FROM n;";
        char* err = nullptr;
        int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err);
        std::string msg = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(c);
        ASSERT_EQ(rc, SQLITE_OK) << msg;
        database = std::make_unique<db::Database>();
        database->setDatabaseName("Data_Base");
        database->params().add("PATH=" + dir.path());
    }

    std::unique_ptr<db::Query> query(const std::string& sql)
    {
        auto q = std::make_unique<db::Query>("Q_Test");
        q->databaseName = "Data_Base";
        q->sql().setText(sql);
        return q;
    }

    TempFolder dir;
    std::unique_ptr<db::Database> database;
};

} // namespace uitest
