// Helpers for the toolkit's tests: real widgets on the offscreen platform, a
// scripted dialog service, and a small embedded database with one table of
// numbered rows (ORBEX.UI_ITEM) reached through the alias "Data_Base".
#pragma once

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testdb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace uitest {

// Shows a form and waits until its window is the active one.
inline bool ShowActive(ui::Form& f)
{
    f.show();
    QApplication::processEvents();
    if (!QTest::qWaitForWindowActive(f.widget(), 2000)) return false;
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
        if (!w) w = f.widget();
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

// Plus a database (the host's schema, no demo data) with one table of
// numbered rows, ORBEX.UI_ITEM (ID, NAME, FLAG, PRICE): ID 1..rows,
// NAME "Item <id>", FLAG "1" for odd ids and "0" for even, PRICE id * 1.5.
class DbUiTest : public UiTest {
protected:
    void createItems(int rows)
    {
        tdb = std::make_unique<orbex::test::TempDatabase>(orbex::test::TempDatabase::Content::Schema);
        tdb->exec("CREATE TABLE ORBEX.UI_ITEM (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(40), FLAG VARCHAR2(1), "
                  "PRICE NUMBER(12,2));"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(rows) +
                  ") INSERT INTO ORBEX.UI_ITEM SELECT i, 'Item ' || i, CASE WHEN i % 2 = 1 THEN '1' ELSE '0' END, "
                  "i * 1.5 FROM n;");
        database = tdb->openDatabase("Data_Base", "ORBEX", false);
    }

    std::unique_ptr<db::Query> query(const std::string& sql)
    {
        auto q = std::make_unique<db::Query>("Q_Test");
        q->databaseName = "Data_Base";
        q->sql().setText(sql);
        return q;
    }

    std::unique_ptr<orbex::test::TempDatabase> tdb;
    std::unique_ptr<db::Database> database;
};

} // namespace uitest
