// Fixture of the maintenance framework tests (browse form, detail editor,
// filter dialog): an embedded database with the host's schema and a small
// table ORBEX.ITEM_TESTE, the main query of a screen over it (cached updates,
// an update object), a scripted dialog service, an application object whose
// exception handler records what reached it, and helpers to act inside modal
// windows.
#pragma once

#include "framework/C_DetailGrid2.h"
#include "framework/C_EntryGrid2.h"
#include "framework/C_FiltroGlobal.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/ui/dbcontrols.h"
#include "platform/ui/grids.h"
#include "tests/platform/ui/ui_fixture.h"

#include <QTimer>

#include <cstdio>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace mnttest {

// Runs `fn` once `isOpen()` holds, from the event loop (inside a modal loop).
inline void WhenOpen(std::function<bool()> isOpen, std::function<void()> fn, int triesLeft = 400)
{
    QTimer::singleShot(5, [isOpen, fn, triesLeft] {
        if (isOpen())
            fn();
        else if (triesLeft > 0)
            WhenOpen(isOpen, fn, triesLeft - 1);
    });
}

// Runs `fn` once the form's window is on screen.
inline void WhenShown(ui::Form* form, std::function<void()> fn)
{
    WhenOpen([form] { return form->widget()->isVisible(); }, fn);
}

// Runs `fn` with the filter dialog once it is on screen.
inline void WhenFilterShown(std::function<void(TF_FiltroGlobal&)> fn)
{
    WhenOpen([] { return F_FiltroGlobal && F_FiltroGlobal->widget()->isVisible(); }, [fn] { fn(*F_FiltroGlobal); });
}

// A click as the user makes it: an exception goes to the application's handler
// (the silent abort is dropped), as for a click with the mouse.
inline void Clica(ui::SpeedButton* b)
{
    ui::Guard(b, [b] { b->click(); });
}

// A browse screen as the system writes them.
class TF_TelaTeste : public TF_EntryGrid2 {
public:
    TF_TelaTeste(ui::Component* owner, db::Query* query) : TF_EntryGrid2(owner, "F_TelaTeste"), query_(query)
    {
        setCaption("Itens de Teste");
        DS_Item = new ui::DataSource(this, "DS_Item", query);
        DBGrid1 = new ui::DBGrid(this, this, "DBGrid1");
        DBGrid1->setBounds(0, 37, 640, 383);
        DBGrid1->setAlign(ui::Align::Client);
        DBGrid1->setDataSource(DS_Item);
        DBGrid1->onTitleClick = [this](ui::Column& c) { OnCliqueTitulo(c); };
        Edit1 = new ui::Edit(this, this, "Edit1");
        Edit1->setBounds(8, 300, 100, 21);
        B_Novo->onClick = [this](ui::Component*) { ++novo; };
    }
    void FormCreate(ui::Component* Sender) override
    {
        TF_EntryGrid2::FormCreate(Sender);
        MainTable = query_;
    }
    void B_AlteraClick(ui::Component* Sender) override
    {
        TF_EntryGrid2::B_AlteraClick(Sender);
        ++altera;
    }
    void B_ExcluiClick(ui::Component* Sender) override
    {
        TF_EntryGrid2::B_ExcluiClick(Sender);
        ++exclui;
    }
    void B_FiltroClick(ui::Component* Sender) override
    {
        ++filtro;
        TF_EntryGrid2::B_FiltroClick(Sender);
    }
    ui::DataSource* DS_Item;
    ui::DBGrid* DBGrid1;
    ui::Edit* Edit1;
    int novo = 0, altera = 0, exclui = 0, filtro = 0;

private:
    db::Query* query_;
};

class MaintenanceTest : public uitest::UiTest {
protected:
    // ORBEX.ITEM_TESTE: CODIGO integer key, NOME text, DATA date-time, VALOR float.
    void SetUp() override
    {
        tdb = std::make_unique<orbex::test::TempDatabase>(orbex::test::TempDatabase::Content::Schema);
        tdb->exec("CREATE TABLE ORBEX.ITEM_TESTE (CODIGO NUMBER(9,0) PRIMARY KEY, NOME VARCHAR2(40), DATA DATE, "
                  "VALOR NUMBER(12,2));"
                  "INSERT INTO ORBEX.ITEM_TESTE VALUES (1, 'Ana', '2024-01-05 00:00:00', 10.5);"
                  "INSERT INTO ORBEX.ITEM_TESTE VALUES (2, 'O''Brien', '2024-02-10 00:00:00', 20);"
                  "INSERT INTO ORBEX.ITEM_TESTE VALUES (3, 'Carlos', '2024-03-15 00:00:00', 30.25);"
                  "INSERT INTO ORBEX.ITEM_TESTE VALUES (4, 'Bruno', '2024-04-20 00:00:00', 40);");
        database = tdb->openDatabase("Data_Base", "ORBEX", false);
        app.onException = [this](ui::Component*, const std::exception& e) {
            errors.push_back(e.what());
            std::fprintf(stderr, "application handler: %s\n", e.what());
        };

        upd.insertSQL.setText("INSERT INTO ORBEX.ITEM_TESTE (CODIGO, NOME, DATA, VALOR) "
                              "VALUES (:CODIGO, :NOME, :DATA, :VALOR)");
        upd.modifySQL.setText("UPDATE ORBEX.ITEM_TESTE SET CODIGO = :CODIGO, NOME = :NOME, DATA = :DATA, "
                              "VALOR = :VALOR WHERE CODIGO = :OLD_CODIGO");
        upd.deleteSQL.setText("DELETE FROM ORBEX.ITEM_TESTE WHERE CODIGO = :OLD_CODIGO");
        Q_Item = std::make_unique<db::Query>("Q_Item");
        Q_Item->databaseName = "Data_Base";
        Q_Item->sql().setText("SELECT CODIGO, NOME, DATA, VALOR\nFROM ORBEX.ITEM_TESTE");
        Q_Item->setCachedUpdates(true);
        Q_Item->setUpdateObject(&upd);
        Q_Item->afterOpen = [this](db::Dataset&) { ++opens; };
    }

    void TearDown() override
    {
        tela.reset();
        Q_Item.reset();
        database.reset();
        tdb.reset();
    }

    // The browse screen, created (not shown).
    TF_TelaTeste& criaTela()
    {
        tela.reset(ui::CreateForm<TF_TelaTeste>(&app, Q_Item.get()));
        return *tela;
    }

    // The rights of the session's user (ORBEX): nullopt leaves no row (the functions return null).
    void direitos(std::optional<int> noInsert, std::optional<int> noUpdate, std::optional<int> noDelete)
    {
        // An open cursor with rows still to fetch keeps its connection's view of the
        // database: fetch them, so the next statements see the new rights.
        if (Q_Item && Q_Item->active()) Q_Item->recordCount();
        auto v = [](std::optional<int> x) { return x ? std::to_string(*x) : std::string("NULL"); };
        tdb->exec("DELETE FROM ORBEX.USUARIO_DIREITO;"
                  "INSERT INTO ORBEX.USUARIO_DIREITO (USUARIO, NO_INSERT, NO_UPDATE, NO_DELETE) VALUES ('ORBEX', " +
                  v(noInsert) + ", " + v(noUpdate) + ", " + v(noDelete) + ");");
    }

    std::vector<std::string> mensagens() const
    {
        std::vector<std::string> out;
        for (const auto& s : dialogs.shown)
            if (s.what == "message") out.push_back(s.text);
        return out;
    }

    std::string nomeNoBanco(int codigo) const
    {
        return tdb->scalar("SELECT NOME FROM ORBEX.ITEM_TESTE WHERE CODIGO = " + std::to_string(codigo));
    }

    std::vector<std::string> nomes()
    {
        std::vector<std::string> out;
        for (Q_Item->first(); !Q_Item->eof(); Q_Item->next()) out.push_back(Q_Item->fieldByName("NOME").asString());
        return out;
    }

    std::unique_ptr<orbex::test::TempDatabase> tdb;
    std::unique_ptr<db::Database> database;
    db::UpdateSQL upd;
    std::unique_ptr<db::Query> Q_Item;
    ui::Owned<TF_TelaTeste> tela;
    std::vector<std::string> errors;
    int opens = 0;
};

} // namespace mnttest
