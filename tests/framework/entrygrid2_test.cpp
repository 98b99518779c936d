// The browse form: components, rights, the filter round trip, ordering by a
// title click, re-reading one row, the listing and the keyboard, on real
// widgets over the embedded database.
#include "framework/U_Listagem.h"
#include "maintenance_fixture.h"
#include "platform/base/exceptions.h"
#include "platform/report/report.h"

#include <QApplication>

using namespace mnttest;
using uitest::Key;
using uitest::ShowActive;

namespace {

// Each line ends in CRLF, the last one too, as the query hands its text back. Expected filter
// statements are built by joining text around it, so in "SELECT * FROM ( " + kBase + ") X" the
// closing parenthesis starts a line of its own.
const std::string kBase = "SELECT CODIGO, NOME, DATA, VALOR\r\nFROM ORBEX.ITEM_TESTE\r\n";

// The search restarts one character after each match, so overlapping matches would count as well.
// The two markers counted below cannot overlap themselves.
int Count(const std::string& s, const std::string& what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

} // namespace

TEST_F(MaintenanceTest, BrowseFormComponentsCaptionsHintsAndShortcuts)
{
    TF_TelaTeste& f = criaTela();
    // A bare base form is built beside the test form because the test form has its own caption,
    // "Itens de Teste", which the listing test sees in the report title.
    TF_EntryGrid2 base(nullptr);
    EXPECT_EQ(base.caption(), "F_EntryGrid2");
    EXPECT_TRUE(f.keyPreview);
    EXPECT_EQ(f.position(), ui::FormPosition::ScreenCenter);
    EXPECT_EQ(f.ToolBar1->buttonHeight(), 26);
    EXPECT_EQ(f.ToolBar1->buttonWidth(), 67);

    struct B {
        ui::SpeedButton* b;
        const char *caption, *hint;
        bool enabled;
    };
    // B_Print is the one button created disabled. The tests that print set a grid and enable the
    // button by hand first.
    for (const B& b : {B{f.B_Novo, "&Novo", "Cria um novo registro", true},
                       B{f.B_Altera, "&Altera", "Altera o registro corrente", true},
                       B{f.B_Exclui, "&Exclui", "Exclui o registro corrente", true},
                       B{f.B_Filtro, "&Filtro", "Filtra os dados", true},
                       B{f.B_Print, "&Imprime", "Imprime relatório de conferência", false},
                       B{f.B_Sair, "&Sair", "Fechar a tela", true}}) {
        EXPECT_EQ(b.b->caption(), b.caption);
        EXPECT_EQ(b.b->hint(), b.hint);
        EXPECT_EQ(b.b->enabled(), b.enabled) << b.caption;
        EXPECT_EQ(b.b->width(), 67) << b.caption;
    }
    std::vector<std::string> menu;
    for (ui::MenuItem* m : f.PopupMenu1->items())
        menu.push_back(m->name() + "|" + m->caption + "|" + ui::ShortCutToText(m->shortCut));
    // Entries read name|caption|shortcut, in menu order. Separators have the caption "-" and no
    // shortcut, which leaves the last part empty.
    EXPECT_EQ(menu,
              (std::vector<std::string>{"Novo1|&Novo|Ins", "Altera1|&Altera|Alt+Enter", "Exclui1|&Exclui|Ctrl+Del",
                                        "N1|-|", "Filtro1|&Filtro|Ctrl+F", "Imprime1|&Imprime|Ctrl+P", "N2|-|",
                                        "Sair1|&Sair|Alt+F4", "N3|-|", "Permisses1|Permissões|"}));
    EXPECT_EQ(f.popupMenu(), f.PopupMenu1);
    EXPECT_EQ(f.ToolButton5->style(), ui::ToolButton::Style::Divider);
}

TEST_F(MaintenanceTest, ShowReadsTheRightsCapturesTheStatementAndOpensTheQuery)
{
    struct Caso {
        std::optional<int> ins, up, del;
        bool novo, exclui;
        const char* altera;
    };
    // The first three values are what the database functions return for insert, update and delete:
    // 1 denies, 0 or null grants. A denied insert or delete disables its button and menu item. A
    // denied update keeps both enabled and only turns the caption into "&Visualiza", so {0, 1, 0}
    // still opens the row, but for viewing.
    const Caso casos[] = {
        {std::nullopt, std::nullopt, std::nullopt, true, true, "&Altera"}, // functions return null: granted
        {0, 0, 0, true, true, "&Altera"},
        {1, 0, 0, false, true, "&Altera"},
        {0, 1, 0, true, true, "&Visualiza"},
        {0, 0, 1, true, false, "&Altera"},
        {1, 1, 1, false, false, "&Visualiza"},
    };
    for (const Caso& c : casos) {
        direitos(c.ins, c.up, c.del);
        TF_TelaTeste& f = criaTela();
        f.show();
        // Only a label for failure messages, such as "&Altera01" for a denied insert.
        const std::string caso = f.B_Altera->caption() + std::to_string(c.novo) + std::to_string(c.exclui);
        EXPECT_EQ(f.B_Novo->enabled(), c.novo) << caso;
        EXPECT_EQ(f.Novo1->enabled, c.novo) << caso;
        EXPECT_EQ(f.B_Exclui->enabled(), c.exclui) << caso;
        EXPECT_EQ(f.Exclui1->enabled, c.exclui) << caso;
        EXPECT_EQ(f.B_Altera->caption(), c.altera);
        EXPECT_TRUE(f.B_Altera->enabled()) << "without the update right the row opens for viewing";
        EXPECT_TRUE(f.Altera1->enabled);
        EXPECT_EQ(f.NO_Update, std::string(c.altera) == "&Visualiza");
        EXPECT_EQ(f.MainTableFiltro, Q_Item.get());
        EXPECT_EQ(f.GetSQLPrincipal(), kBase);
        EXPECT_TRUE(Q_Item->active());
        // Destroying the form here lets the next round start with a new one. Q_Item outlives the
        // form, so its state can still be checked afterwards.
        tela.reset();
        EXPECT_FALSE(Q_Item->active()) << "FormDestroy closes the main query";
    }

    // Rights are read on every show.
    direitos(0, 0, 0);
    TF_TelaTeste& f = criaTela();
    f.show();
    EXPECT_TRUE(f.B_Novo->enabled());
    // The same form is hidden and shown again, so rights kept from its creation or first show
    // would leave B_Novo enabled and fail the last check.
    f.hide();
    direitos(1, 0, 0);
    f.show();
    EXPECT_FALSE(f.B_Novo->enabled());
}

TEST_F(MaintenanceTest, InsAndCtrlDelDoNothingWithoutTheRight)
{
    // One value drives both the insert and the delete right, while update stays granted. Alt+Enter
    // must therefore work in both rounds, which proves that the keys do reach the form when Ins
    // and Ctrl+Del count nothing.
    for (int negado : {0, 1}) {
        direitos(negado, 0, negado);
        TF_TelaTeste& f = criaTela();
        ASSERT_TRUE(ShowActive(f));
        f.DBGrid1->setFocus();
        Key(f, Qt::Key_Insert);
        Key(f, Qt::Key_Delete, Qt::ControlModifier);
        Key(f, Qt::Key_Return, Qt::AltModifier);
        // The counters belong to the form made in this round, so they start afresh and each key
        // adds at most one.
        EXPECT_EQ(f.novo, negado ? 0 : 1);
        EXPECT_EQ(f.exclui, negado ? 0 : 1);
        EXPECT_EQ(f.altera, 1);
        tela.reset();
    }
}

TEST_F(MaintenanceTest, EnterMovesToTheNextControlEvenFromTheGrid)
{
    TF_TelaTeste& f = criaTela();
    ASSERT_TRUE(ShowActive(f));
    f.DBGrid1->setFocus();
    // The column is kept to show that Enter takes the focus out of the grid instead of moving to
    // another cell inside it.
    const int coluna = f.DBGrid1->selectedIndex();
    Key(f, Qt::Key_Return);
    EXPECT_EQ(f.activeControl(), f.Edit1);
    EXPECT_EQ(f.DBGrid1->selectedIndex(), coluna);
    Key(f, Qt::Key_Return);
    EXPECT_EQ(f.activeControl(), f.DBGrid1) << "wraps to the first control";
}

TEST_F(MaintenanceTest, CancelledFilterChangesNothing)
{
    TF_TelaTeste& f = criaTela();
    f.show();
    // Criterion and sort key are set directly, as if left by an earlier filter. The dialog must
    // open with both and, once cancelled, must leave both as they were.
    f.ULTIMO_CRITERIO_Filtro = "CODIGO > 0";
    f.ULTIMO_ORDER_BY_Filtro = "NOME";
    const int antes = opens;
    bool viu = false;
    // The callback has to be registered before the click, because the click returns only after the
    // dialog has closed.
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        viu = true;
        EXPECT_EQ(d.MemoWhere->text(), "CODIGO > 0");
        EXPECT_EQ(d.ListFieldOrderSelect->items(), std::vector<std::string>{"NOME"});
        // An edit made before cancelling, which must reach neither the query nor the remembered
        // criterion.
        d.MemoWhere->setText("CODIGO = 99");
        Clica(d.B_Cancela);
    });
    f.B_Filtro->click();
    // Without this check, a dialog that never opened would skip the expectations in the callback
    // and the test would still pass.
    EXPECT_TRUE(viu);
    EXPECT_EQ(F_FiltroGlobal, nullptr) << "the dialog is released";
    EXPECT_EQ(opens, antes) << "the query is not re-run";
    EXPECT_EQ(TextoSQL(*Q_Item), kBase);
    EXPECT_EQ(f.ULTIMO_CRITERIO_Filtro, "CODIGO > 0");
    EXPECT_EQ(f.ULTIMO_ORDER_BY_Filtro, "NOME");
    EXPECT_EQ(nomes().size(), 4u);
}

TEST_F(MaintenanceTest, FilterOkReRunsTheQueryAndRemembersCriterionAndKeys)
{
    TF_TelaTeste& f = criaTela();
    f.show();
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        d.MemoWhere->setText("CODIGO > 1");
        // The key is chosen by its position in the list, and the box is ticked before the add
        // button is pressed, because the direction is attached to the key when it is added.
        d.ListFieldOrder->setItemIndex(d.ListFieldOrder->indexOf("NOME"));
        d.ckDesc->setChecked(true);
        d.B_adiciona->click();
        Clica(d.B_OK);
    });
    f.B_Filtro->click();
    // The list item "NOME desc" is split for the statement: the quotes enclose the column name and
    // the direction stays outside them, giving "NOME" desc. Quoting the whole item would name a
    // column that does not exist.
    EXPECT_EQ(TextoSQL(*Q_Item),
              "SELECT * FROM ( " + kBase + ") X where (CODIGO > 1)/* Clausula ORDER BY */ order by \"NOME\" desc\r\n");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"O'Brien", "Carlos", "Bruno"}));
    EXPECT_EQ(f.GetCriterioFiltro(), "CODIGO > 1");
    // The remembered keys are in comma-text form, where an item with a blank is quoted as a whole.
    // The quotes here enclose the direction too, unlike those in the statement.
    EXPECT_EQ(f.ULTIMO_ORDER_BY_Filtro, "\"NOME desc\"");
    EXPECT_EQ(f.GetSQLPrincipal(), kBase) << "every filter starts from the statement of the show";

    // The same filter again builds the same statement: the query is not re-run.
    const int antes = opens;
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        EXPECT_EQ(d.ListFieldOrderSelect->items(), std::vector<std::string>{"NOME desc"});
        // A column already chosen as a key is left out of the available list, even though its
        // chosen entry carries " desc".
        EXPECT_EQ(d.ListFieldOrder->indexOf("NOME"), -1);
        Clica(d.B_OK);
    });
    f.B_Filtro->click();
    EXPECT_EQ(opens, antes);

    // The same statement in other letter case counts as the same.
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        // Only the letter case of the criterion changes and the sort key is carried over, so the
        // new statement differs from the current one in case alone. The query stays as it is, and
        // so does the remembered "CODIGO > 1".
        d.MemoWhere->setText("codigo > 1");
        Clica(d.B_OK);
    });
    f.B_Filtro->click();
    EXPECT_EQ(opens, antes);
    EXPECT_EQ(f.GetCriterioFiltro(), "CODIGO > 1") << "nothing is remembered from an identical statement";
}

TEST_F(MaintenanceTest, FilterCarriesTheParametersOverByName)
{
    // Statement and parameter are set before the form exists, because the show captures the
    // statement and opens the query with it.
    Q_Item->sql().setText("SELECT CODIGO, NOME, DATA, VALOR FROM ORBEX.ITEM_TESTE WHERE VALOR >= :VMIN");
    Q_Item->paramByName("VMIN").setAsFloat(20);
    TF_TelaTeste& f = criaTela();
    f.show();
    ASSERT_EQ(nomes().size(), 3u);
    std::vector<std::vector<db::Value>> snapshot;
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        // Copied while the dialog is up, since the dialog is released before the click returns.
        // Each row describes one parameter: its value, its name and its type as a number.
        snapshot = d.ParametersValues;
        EXPECT_EQ(d.ParametersCount, 1);
        d.MemoWhere->setText("NOME <> 'Bruno'");
        Clica(d.B_OK);
    });
    f.B_Filtro->click();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0][0].asFloat(), 20);
    EXPECT_EQ(snapshot[0][1].asString(), "VMIN");
    EXPECT_EQ(snapshot[0][2].asInteger(), static_cast<int>(db::FieldType::Float));
    // The filter replaces the query's text, so type and value have to be set again on the
    // parameter of the same name. Losing them would leave VMIN without its 20.
    EXPECT_EQ(Q_Item->paramByName("VMIN").dataType, db::FieldType::Float);
    EXPECT_EQ(Q_Item->paramByName("VMIN").asFloat(), 20);
    // VMIN lets three rows through, and the typed condition then drops Bruno. Both conditions are
    // at work, the inner one through the parameter.
    EXPECT_EQ(nomes(), (std::vector<std::string>{"O'Brien", "Carlos"}));
}

TEST_F(MaintenanceTest, AplicaFiltroAddsTheConditionWithoutTheDialog)
{
    TF_TelaTeste& f = criaTela();
    f.show();
    f.ULTIMO_CRITERIO_Filtro = "VALOR > 15";
    f.AplicaFiltro("CODIGO <> 3");
    // Each condition gets its own parentheses before the two are joined with AND, so an OR inside
    // one of them could not change the meaning of the other.
    EXPECT_EQ(TextoSQL(*Q_Item), "SELECT * FROM ( " + kBase + ") X where (VALOR > 15) AND (CODIGO <> 3)\r\n");
    EXPECT_EQ(f.ULTIMA_CONDICAO_EXTRA, "CODIGO <> 3");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"O'Brien", "Bruno"}));
    EXPECT_TRUE(dialogs.shown.empty());

    // A condition that does not run: the message, a silent stop, nothing changed.
    const int antes = opens;
    // EAbort is the silent stop: the user has already seen the message, and the exception only
    // keeps the caller from going on.
    EXPECT_THROW(f.AplicaFiltro("NAO_EXISTE = 1"), orbex::EAbort);
    ASSERT_EQ(mensagens().size(), 1u);
    EXPECT_EQ(mensagens()[0].rfind("Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r", 0), 0u);
    EXPECT_GT(mensagens()[0].size(), 70u) << "followed by the database's own message";
    EXPECT_EQ(dialogs.shown[0].kind, ui::MsgKind::Error);
    // The failing condition is found before the form's query is touched. The previous rows, the
    // open count and the remembered extra condition all survive.
    EXPECT_EQ(opens, antes);
    EXPECT_EQ(f.ULTIMA_CONDICAO_EXTRA, "CODIGO <> 3");
    EXPECT_EQ(F_FiltroGlobal, nullptr);

    // The next dialog starts from the remembered extra condition.
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        EXPECT_EQ(d.CONDICAO_EXTRA, "CODIGO <> 3");
        Clica(d.B_Cancela);
    });
    f.B_Filtro->click();
}

TEST_F(MaintenanceTest, TitleClicksAlternateTheDirectionAndKeepOneOrderBy)
{
    TF_TelaTeste& f = criaTela();
    f.show();
    // Calls the handler directly. A failed ASSERT inside the lambda leaves only the lambda, so the
    // test itself would go on.
    auto clica = [&](const char* campo) {
        ui::Column* c = f.DBGrid1->columnByFieldName(campo);
        ASSERT_NE(c, nullptr);
        f.OnCliqueTitulo(*c);
    };
    clica("NOME");
    // The first click wraps the statement in a subselect and puts the ordering after a marker
    // line. Later clicks only change what follows the marker, so the last line is enough to check
    // them.
    EXPECT_EQ(Q_Item->sql().lines(),
              (std::vector<std::string>{"SELECT * FROM (SELECT CODIGO, NOME, DATA, VALOR", "FROM ORBEX.ITEM_TESTE",
                                        ") X", "/* Clausula ORDER BY */", "ORDER BY \"NOME\" ASC /* ORDER ASC */"}));
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Ana", "Bruno", "Carlos", "O'Brien"}));
    EXPECT_EQ(f.ULTIMO_ORDER_BY_Filtro, "\"NOME\"");
    clica("NOME");
    EXPECT_EQ(Q_Item->sql().lines().back(), "ORDER BY \"NOME\" DESC /* ORDER DESC */");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"O'Brien", "Carlos", "Bruno", "Ana"}));
    clica("NOME");
    EXPECT_EQ(Q_Item->sql().lines().back(), "ORDER BY \"NOME\" ASC /* ORDER ASC */");
    clica("VALOR");
    EXPECT_EQ(Q_Item->sql().lines().back(), "ORDER BY \"VALOR\" ASC /* ORDER ASC */")
        << "another column starts ascending";
    const std::string s = TextoSQL(*Q_Item);
    // Four clicks have been made by now. A second marker or wrapper would mean that clicks pile up
    // instead of replacing the ordering.
    EXPECT_EQ(Count(s, "/* Clausula ORDER BY */"), 1);
    EXPECT_EQ(Count(s, "SELECT * FROM ("), 1) << "wrapped once, by the first click";

    // The next filter dialog starts with the clicked column as its sort key,
    // and a click after the filter replaces the filter's ordering, keeping its WHERE.
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        // Only the column clicked last is carried over. Earlier clicks on NOME have left no key
        // behind.
        EXPECT_EQ(d.ListFieldOrderSelect->items(), std::vector<std::string>{"VALOR"});
        d.MemoWhere->setText("CODIGO < 4");
        Clica(d.B_OK);
    });
    f.B_Filtro->click();
    clica("CODIGO");
    const std::string t = TextoSQL(*Q_Item);
    // The filter ended in an ordering by VALOR, taken over from the earlier click. The click on
    // CODIGO drops it from the marker on and writes its own, while the criterion before the marker
    // stays.
    EXPECT_EQ(t, "SELECT * FROM ( " + kBase + ") X where (CODIGO < 4)\r\n/* Clausula ORDER BY */\r\n" +
                     "ORDER BY \"CODIGO\" ASC /* ORDER ASC */\r\n");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Ana", "O'Brien", "Carlos"}));
}

TEST_F(MaintenanceTest, TitleClickOnAStatementWithItsOwnOrderBy)
{
    Q_Item->sql().setText("SELECT CODIGO, NOME FROM ORBEX.ITEM_TESTE ORDER BY CODIGO");
    TF_TelaTeste& f = criaTela();
    f.show();
    // Goes through the grid's event rather than the handler, so the link between the two is
    // covered as well.
    f.DBGrid1->onTitleClick(*f.DBGrid1->columnByFieldName("NOME"));
    // The statement's own ORDER BY stays inside the subselect, and the new one is added outside.
    // The outer one decides the order of the rows.
    EXPECT_EQ(Q_Item->sql()[0], "SELECT * FROM (SELECT CODIGO, NOME FROM ORBEX.ITEM_TESTE ORDER BY CODIGO");
    EXPECT_EQ(nomes(), (std::vector<std::string>{"Ana", "Bruno", "Carlos", "O'Brien"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MaintenanceTest, AtualizaValueFieldsRereadsTheCurrentRowWithoutWriting)
{
    TF_TelaTeste& f = criaTela();
    f.show();
    Q_Item->setRecNo(3);
    ASSERT_EQ(Q_Item->fieldByName("CODIGO").asInteger(), 3);
    // The re-read borrows the modify statement of the update object and must put it back. A
    // changed text left there would be used by the next real update.
    const std::string modify = upd.modifySQL.text();
    // The row is changed directly in the database, so the open query still holds the old values
    // until it is told to re-read.
    tdb->exec("UPDATE ORBEX.ITEM_TESTE SET NOME = 'Carla', VALOR = 31 WHERE CODIGO = 3");

    f.AtualizaValueFields("CODIGO");
    EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), "Carla");
    EXPECT_EQ(Q_Item->fieldByName("VALOR").asFloat(), 31);
    EXPECT_EQ(Q_Item->state(), db::DataSetState::Browse);
    // The fresh values must not count as an edit by the user, or a later apply would write them
    // back to the table.
    EXPECT_FALSE(Q_Item->updatesPending());
    EXPECT_EQ(upd.modifySQL.text(), modify);
    EXPECT_EQ(Q_Item->recNo(), 3);

    // A row that no longer exists: nothing changes.
    tdb->exec("DELETE FROM ORBEX.ITEM_TESTE WHERE CODIGO = 3");
    // The row is gone from the table but still held by the query. The re-read finds nothing and
    // keeps the values it had.
    f.AtualizaValueFields("CODIGO");
    EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), "Carla");
    EXPECT_EQ(upd.modifySQL.text(), modify);
    EXPECT_FALSE(Q_Item->updatesPending());

    // A failure puts the modify statement back too.
    EXPECT_ANY_THROW(f.AtualizaValueFields("NAO_EXISTE"));
    EXPECT_EQ(upd.modifySQL.text(), modify);
}

TEST_F(MaintenanceTest, AtualizaValueFieldsPassesTheStatementsParameters)
{
    Q_Item->sql().setText("SELECT CODIGO, NOME, DATA, VALOR FROM ORBEX.ITEM_TESTE WHERE VALOR >= :VMIN");
    Q_Item->paramByName("VMIN").setAsFloat(20);
    TF_TelaTeste& f = criaTela();
    f.show();
    Q_Item->recordCount(); // every row fetched: the connection sees the change below
    // With VMIN at 20 the first row is O'Brien, CODIGO 2, the same row that the update below
    // changes.
    Q_Item->first();
    tdb->exec("UPDATE ORBEX.ITEM_TESTE SET NOME = 'OBrien' WHERE CODIGO = 2");
    // The re-read works from the query's statement, which contains :VMIN. Its value has to be
    // passed on, or that statement could not run.
    f.AtualizaValueFields("CODIGO");
    EXPECT_EQ(Q_Item->fieldByName("NOME").asString(), "OBrien");
}

TEST_F(MaintenanceTest, PrintShowsTheListingOfTheGridTitledWithTheCaption)
{
    std::vector<std::string> titulos;
    int colunas = 0;
    // Stands in for the preview window and looks at the listing while it exists, since F_Listagem
    // is null again once the click returns.
    report::PreviewHandler anterior = report::SetPreviewHandler([&](report::Report& r) {
        ASSERT_NE(F_Listagem, nullptr);
        EXPECT_EQ(&r, static_cast<report::Report*>(F_Listagem));
        titulos.push_back(F_Listagem->QRLabel1->caption);
        colunas = static_cast<int>(F_Listagem->ColumnHeaderBand1->elements().size());
    });
    TF_TelaTeste& f = criaTela();
    f.show();
    f.B_Print->click(); // no grid set: nothing
    EXPECT_TRUE(titulos.empty());
    f.Grid = f.DBGrid1;
    f.B_Print->setEnabled(true);
    f.B_Print->click();
    // The handler refers to local variables of this test, so the earlier one is put back before
    // they go out of scope.
    report::SetPreviewHandler(anterior);
    ASSERT_EQ(titulos.size(), 1u);
    EXPECT_EQ(titulos[0], "Listagem Itens de Teste");
    // One header element for each column of the grid: CODIGO, NOME, DATA and VALOR.
    EXPECT_EQ(colunas, 4);
    EXPECT_EQ(F_Listagem, nullptr) << "released after the preview";
}

TEST_F(MaintenanceTest, KeysOfTheBrowseFormInAWindow)
{
    int previews = 0;
    report::PreviewHandler anterior = report::SetPreviewHandler([&](report::Report&) { ++previews; });
    TF_TelaTeste& f = criaTela();
    f.Grid = f.DBGrid1;
    f.B_Print->setEnabled(true);
    ASSERT_TRUE(ShowActive(f));
    f.DBGrid1->setFocus();
    Key(f, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(previews, 1);
    bool focado = false;
    WhenFilterShown([&](TF_FiltroGlobal& d) {
        // Pending events are handled first so that window activation and focus have arrived before
        // they are read. Escape then closes the dialog and lets the shortcut return.
        QApplication::processEvents();
        focado = d.active() && d.activeControl() != nullptr;
        Key(d, Qt::Key_Escape);
    });
    Key(f, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(f.filtro, 1);
    EXPECT_TRUE(focado) << "the filter dialog takes the keyboard";
    report::SetPreviewHandler(anterior);
}
