// The filter dialog: the statements it builds, its operator buttons, the sort
// keys and the check against the database, driven through its controls with
// scripted input boxes.
#include "maintenance_fixture.h"
#include "platform/base/exceptions.h"
#include "platform/db/error.h"

using namespace mnttest;

namespace {

// Handed to the dialog as SQL_MAINTABLE, the text it wraps. Its closing CRLF puts the ") X" of
// every expected statement at the start of a line.
const std::string kBase = "SELECT CODIGO, NOME, DATA, VALOR\r\nFROM ORBEX.ITEM_TESTE\r\n";

// Gives each test a new dialog over an open query. Tests either run the filter hidden, to get a
// statement at once, or fill the lists first and then work the controls.
class FiltroTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        // The query is opened before the dialog is made, so its columns are known when Filtro
        // fills the lists.
        Q_Item->open();
        dlg.reset(ui::CreateForm<TF_FiltroGlobal>(&app));
        dlg->SQL_MAINTABLE = kBase;
    }
    void TearDown() override
    {
        // The dialog goes first because it was created with the fixture's application object as
        // owner and works on the fixture's query.
        dlg.reset();
        MaintenanceTest::TearDown();
    }
    // Runs Filtro hidden (the dialog's lists filled as for a show) and returns the statement.
    std::string oculto()
    {
        db::Query* q = Q_Item.get();
        return dlg->Filtro(q, true);
    }
    // Fills the lists as Filtro does, without building anything.
    void prepara()
    {
        db::Query* q = Q_Item.get();
        // The cancel is arranged before Filtro runs, because Filtro returns only when the dialog
        // closes. Cancelling leaves the lists filled, so the controls can be used afterwards.
        WhenShown(dlg.get(), [this] { Clica(dlg->B_Cancela); });
        dlg->Filtro(q, false);
    }
    // A name that is not in the list gives -1, which clears the selection instead of choosing a
    // column.
    void seleciona(const char* campo) { dlg->ListFieldWhere->setItemIndex(dlg->ListFieldWhere->indexOf(campo)); }
    std::string criterio() const { return dlg->MemoWhere->text(); }
    // Rows of the statement built by OK.
    std::vector<std::string> linhas(const std::string& sql)
    {
        // A separate query, so that reading the rows does not disturb Q_Item. The statement must
        // return NOME, and a database error while opening or reading goes on to the caller.
        db::Query q;
        q.databaseName = "Data_Base";
        q.sql().setText(sql);
        q.open();
        std::vector<std::string> out;
        for (; !q.eof(); q.next()) out.push_back(q.fieldByName("NOME").asString());
        return out;
    }
    ui::Owned<TF_FiltroGlobal> dlg;
};

} // namespace

TEST_F(FiltroTest, ComponentsCaptionsAndHints)
{
    EXPECT_EQ(dlg->caption(), "Filtro");
    EXPECT_EQ(dlg->borderStyle(), ui::BorderStyle::Dialog);
    EXPECT_EQ(dlg->borderIcons(), ui::biSystemMenu);
    EXPECT_EQ(dlg->B_OK->caption(), "&OK");
    EXPECT_EQ(dlg->B_Cancela->caption(), "&Cancela");
    EXPECT_EQ(dlg->TabSheet1->caption(), "Critério de Seleção");
    EXPECT_EQ(dlg->TabSheet2->caption(), "Classificação");
    EXPECT_EQ(dlg->PageControl1->activePageIndex(), 0);
    EXPECT_EQ(dlg->GroupBox1->caption(), "Operadores");
    EXPECT_EQ(dlg->SpeedButton1->caption(), "&Limpar");
    EXPECT_EQ(dlg->SpeedButton2->caption(), "&Restaurar");
    EXPECT_EQ(dlg->B_adiciona->caption(), "&Adiciona >>");
    EXPECT_EQ(dlg->B_Remove->caption(), "<< &Remove");
    EXPECT_EQ(dlg->ckDesc->caption(), "Decrescente");
    EXPECT_EQ(dlg->Query1->databaseName, "Data_Base");
    struct Op {
        ui::SpeedButton* b;
        const char *caption, *hint;
    };
    // The button numbers do not follow the operators, and the tests below use the numbers alone,
    // so this table is the key to them. "E" appends AND and "OU" appends OR.
    for (const Op& o : {Op{dlg->SpeedButton3, "=", "Igual"}, Op{dlg->SpeedButton6, "<>", "Diferente"},
                        Op{dlg->SpeedButton14, "<", "Menor"}, Op{dlg->SpeedButton16, ">", "Maior"},
                        Op{dlg->SpeedButton13, "<=", "Menor ou Igual"}, Op{dlg->SpeedButton15, ">=", "Maior ou Igual"},
                        Op{dlg->SpeedButton9, "E", ""}, Op{dlg->SpeedButton8, "OU", ""},
                        Op{dlg->SpeedButton4, "(", "Abre Parênteses"}, Op{dlg->SpeedButton5, ")", "Fecha Parênteses"},
                        Op{dlg->SpeedButton7, "Iniciado por", ""}, Op{dlg->SpeedButton11, "Contendo", ""},
                        Op{dlg->SpeedButton10, "Finalizado por", ""}, Op{dlg->SpeedButton12, "Período", ""}}) {
        EXPECT_EQ(o.b->caption(), o.caption);
        EXPECT_EQ(o.b->hint(), o.hint) << o.caption;
    }
}

TEST_F(FiltroTest, StatementsOfTheCriterionAndTheExtraCondition)
{
    struct Caso {
        const char *memo, *extra, *where;
    };
    // A part that is empty or blank drops out together with its parentheses and its AND. With both
    // parts empty there is no where at all.
    const Caso casos[] = {
        {"", "", ""},
        {" \r\n  \r\n", "", ""}, // blanks and line breaks count as empty
        {"", "CODIGO <> 3", " where (CODIGO <> 3)"},
        {"VALOR > 15", "", " where (VALOR > 15)"},
        {"VALOR > 15", "CODIGO <> 3", " where (VALOR > 15) AND (CODIGO <> 3)"},
        {"VALOR > 15", "  ", " where (VALOR > 15)"},
    };
    // One dialog serves all cases, so each round sets both the memo and the extra condition and
    // nothing is left over from the round before.
    for (const Caso& c : casos) {
        dlg->MemoWhere->setText(c.memo);
        dlg->CONDICAO_EXTRA = c.extra;
        const std::string r = oculto();
        EXPECT_EQ(r, "SELECT * FROM ( " + kBase + ") X" + c.where) << c.memo << "|" << c.extra;
        EXPECT_EQ(dlg->ResultCommand, r);
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FiltroTest, SortKeysGiveTheOrderByListAfterTheMarker)
{
    prepara();
    // The columns are offered in alphabetical order, not in the order of the select list, where
    // NOME comes before DATA.
    EXPECT_EQ(dlg->ListFieldOrder->items(), (std::vector<std::string>{"CODIGO", "DATA", "NOME", "VALOR"}));
    dlg->ListFieldOrder->setItemIndex(dlg->ListFieldOrder->indexOf("CODIGO"));
    Clica(dlg->B_adiciona);
    // Ticked after CODIGO was added, so it affects only the keys added from here on. CODIGO stays
    // ascending.
    dlg->ckDesc->setChecked(true);
    dlg->ListFieldOrder->setItemIndex(dlg->ListFieldOrder->indexOf("NOME"));
    dlg->ListFieldOrderDblClick(dlg->ListFieldOrder);
    EXPECT_TRUE(dlg->ckDesc->checked()) << "the box keeps its state";
    EXPECT_EQ(dlg->ListFieldOrderSelect->items(), (std::vector<std::string>{"CODIGO", "NOME desc"}));
    EXPECT_EQ(dlg->ListFieldOrder->items(), (std::vector<std::string>{"DATA", "VALOR"}));
    dlg->MemoWhere->setText("VALOR < 40");
    const std::string r = oculto();
    // The keys keep the order in which they were added. CODIGO goes in bare, while for "NOME desc"
    // the name is quoted and the direction follows outside the quotes.
    EXPECT_EQ(r, "SELECT * FROM ( " + kBase +
                     ") X where (VALOR < 40)/* Clausula ORDER BY */ order by CODIGO,\"NOME\" desc");
    EXPECT_EQ(linhas(r), (std::vector<std::string>{"Ana", "O'Brien", "Carlos"}));

    // Removing brings the column back without its " desc", in alphabetical order.
    dlg->ListFieldOrderSelect->setItemIndex(1);
    dlg->ListFieldOrderSelectDblClick(dlg->ListFieldOrderSelect);
    EXPECT_EQ(dlg->ListFieldOrder->items(), (std::vector<std::string>{"DATA", "NOME", "VALOR"}));
    EXPECT_EQ(dlg->ListFieldOrderSelect->items(), std::vector<std::string>{"CODIGO"});
    dlg->ListFieldOrderSelect->setItemIndex(-1);
    Clica(dlg->B_Remove); // nothing selected: nothing moves
    EXPECT_EQ(dlg->ListFieldOrderSelect->count(), 1);
}

TEST_F(FiltroTest, ChosenSortKeysAreNotOfferedAgain)
{
    // An item with a blank needs quotes in comma text. Both names differ in case from the real
    // columns and one has a direction, so the match must ignore both to leave only DATA and VALOR.
    dlg->ListFieldOrderSelect->setCommaText("\"nome desc\",Codigo");
    prepara();
    EXPECT_EQ(dlg->ListFieldOrder->items(), (std::vector<std::string>{"DATA", "VALOR"}));
    // Only the sort list shrinks. A column used as a key can still be part of the criterion.
    EXPECT_EQ(dlg->ListFieldWhere->items(), (std::vector<std::string>{"CODIGO", "DATA", "NOME", "VALOR"}));
}

TEST_F(FiltroTest, ComparisonButtonsAppendFormattedValues)
{
    prepara();
    struct Caso {
        ui::SpeedButton* botao;
        const char *campo, *valor, *titulo, *acrescenta;
    };
    // The column's type decides the form of the value: text is quoted, numbers go bare and dates
    // become TO_DATE with day and month padded and a four-digit year, so "1/2/24" gives
    // '01/02/2024'. Blanks around a text value are kept, as in ' Bruno '.
    const Caso casos[] = {
        {dlg->SpeedButton3, "NOME", "Ana", "Valor igual a", " \"NOME\" = 'Ana'"},
        {dlg->SpeedButton6, "VALOR", "20", "Diferente de", " \"VALOR\" <> 20"},
        {dlg->SpeedButton14, "CODIGO", "3", "Menor que", " \"CODIGO\" < 3"},
        {dlg->SpeedButton16, "CODIGO", "1", "Maior que", " \"CODIGO\" > 1"},
        {dlg->SpeedButton13, "NOME", " Bruno ", "Menor ou igual a", " \"NOME\" <= ' Bruno '"},
        {dlg->SpeedButton15, "DATA", "10/02/2024", "Maior ou igual a",
         " \"DATA\" >= TO_DATE('10/02/2024', 'DD-MM-YYYY')"},
        {dlg->SpeedButton15, "DATA", "1/2/24", "Maior ou igual a", " \"DATA\" >= TO_DATE('01/02/2024', 'DD-MM-YYYY')"},
    };
    for (const Caso& c : casos) {
        // The buttons append to the memo, so it is emptied to leave just the text of this case.
        dlg->MemoWhere->clear();
        dialogs.shown.clear();
        seleciona(c.campo);
        // The answer is queued before the click, because the input box takes it while the click is
        // still running.
        dialogs.inputs.push_back(c.valor);
        Clica(c.botao);
        EXPECT_EQ(criterio(), c.acrescenta);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].what, "input");
        EXPECT_EQ(dialogs.shown[0].detail, c.titulo);
        EXPECT_EQ(dialogs.shown[0].text, "");
    }
}

TEST_F(FiltroTest, AQuoteTypedIntoAComparisonIsSearchedLiterally)
{
    prepara();
    seleciona("NOME");
    dialogs.inputs.push_back("O'Brien");
    Clica(dlg->SpeedButton3);
    EXPECT_EQ(criterio(), " \"NOME\" = 'O''Brien'");
    // Queued before the AND button is pressed, which is fine because the connectors ask for
    // nothing. The pattern button takes it.
    dialogs.inputs.push_back("O'B");
    Clica(dlg->SpeedButton9);
    Clica(dlg->SpeedButton7);
    // AND brings a blank on both sides and each condition starts with one, hence the two blanks
    // after AND.
    EXPECT_EQ(criterio(), " \"NOME\" = 'O''Brien' AND  \"NOME\" like 'O''B%'");
    const std::string r = oculto();
    EXPECT_TRUE(mensagens().empty());
    EXPECT_EQ(linhas(r), std::vector<std::string>{"O'Brien"});
}

TEST_F(FiltroTest, TextTypedForANumberColumnStaysAValue)
{
    // A number goes as typed (blanks around it dropped); anything else typed
    // for a number column is a text literal, which the database compares or
    // refuses: it never joins the statement as SQL of its own.
    prepara();
    struct Caso {
        const char *valor, *acrescenta;
    };
    // Only an optional sign, digits and a decimal point pass as a number here: " -3.5 " is trimmed
    // and goes bare. "1e3" is quoted although it could be read as a number, and a quote inside the
    // text is doubled as in a text column.
    const Caso casos[] = {
        {"20", " \"VALOR\" = 20"},
        {" -3.5 ", " \"VALOR\" = -3.5"},
        {"1 OR 1=1", " \"VALOR\" = '1 OR 1=1'"},
        {"0) X UNION SELECT NOME FROM ORBEX.ITEM_TESTE --", " \"VALOR\" = '0) X UNION SELECT NOME FROM ORBEX.ITEM_TESTE --'"},
        {"1e3", " \"VALOR\" = '1e3'"},
        {"O'Brien", " \"VALOR\" = 'O''Brien'"},
    };
    for (const Caso& c : casos) {
        dlg->MemoWhere->clear();
        seleciona("VALOR");
        dialogs.inputs.push_back(c.valor);
        Clica(dlg->SpeedButton3);
        EXPECT_EQ(criterio(), c.acrescenta) << c.valor;
    }
    // The statement with that condition does not give every row: the
    // database refuses the text as a number, when the filter is checked (the
    // server) or when the rows are read (the embedded database).
    dlg->MemoWhere->clear();
    seleciona("CODIGO");
    dialogs.inputs.push_back("1 OR 1=1");
    Clica(dlg->SpeedButton3);
    EXPECT_EQ(criterio(), " \"CODIGO\" = '1 OR 1=1'");
    dialogs.shown.clear();
    std::string r;
    // Two outcomes are accepted. If the check already refuses the statement, the silent stop and
    // its message are enough and the test ends here.
    try {
        r = oculto();
    } catch (const orbex::EAbort&) {
        ASSERT_EQ(mensagens().size(), 1u);
        EXPECT_NE(mensagens()[0].find("Erro no filtro!"), std::string::npos) << mensagens()[0];
        return;
    }
    // If the check let it pass, reading must give no rows or fail with ORA-01722, the invalid
    // number error. Had the OR taken effect, every row would come back.
    try {
        const std::vector<std::string> rows = linhas(r);
        EXPECT_TRUE(rows.empty()) << rows.size() << " rows";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01722"), std::string::npos) << e.what();
    }
}

TEST_F(FiltroTest, PatternButtons)
{
    prepara();
    struct Caso {
        ui::SpeedButton* botao;
        const char *titulo, *padrao;
    };
    // The place of the percent sign makes the difference: after the text for a start, on both
    // sides for a part, before it for an end.
    for (const Caso& c :
         {Caso{dlg->SpeedButton7, "Iniciado por", "'an%'"}, Caso{dlg->SpeedButton11, "Contendo", "'%an%'"},
          Caso{dlg->SpeedButton10, "Finalizado por", "'%an'"}}) {
        dlg->MemoWhere->clear();
        dialogs.shown.clear();
        seleciona("NOME");
        // The tab is trimmed as well as the blanks, unlike in the comparison buttons, which keep
        // blanks around a text.
        dialogs.inputs.push_back("  an\t");
        Clica(c.botao);
        EXPECT_EQ(criterio(), std::string(" \"NOME\" like ") + c.padrao) << "trimmed, not upper-cased";
        EXPECT_EQ(dialogs.shown.at(0).detail, c.titulo);
    }
    // An empty value appends nothing.
    dlg->MemoWhere->clear();
    // NOME is still selected, so the empty value alone stops the append. Otherwise the pattern
    // would be '%%', which matches every name that is not null.
    dialogs.inputs.push_back("");
    Clica(dlg->SpeedButton11);
    EXPECT_EQ(criterio(), "");
}

TEST_F(FiltroTest, WithoutASelectedColumn)
{
    prepara();
    dlg->ListFieldWhere->setItemIndex(-1);
    // A comparison asks first, then refuses.
    dialogs.inputs.push_back("1");
    // The queued value is used up before the message appears. The column is checked only after the
    // question.
    Clica(dlg->SpeedButton3);
    EXPECT_EQ(mensagens(), std::vector<std::string>{"Selecione um campo disponível!"});
    EXPECT_EQ(dialogs.shown.back().kind, ui::MsgKind::Error);
    // Period refuses before asking.
    dialogs.shown.clear();
    // Nothing is queued for this click, and the single entry in the log is the message itself.
    Clica(dlg->SpeedButton12);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Selecione um campo disponível!");
    // A pattern raises an error that reaches the application's handler.
    Clica(dlg->SpeedButton7);
    EXPECT_EQ(errors, std::vector<std::string>{"Nenhum campo foi selecionado !"});
    EXPECT_EQ(criterio(), "");
    // The connectors append even so.
    Clica(dlg->SpeedButton4);
    Clica(dlg->SpeedButton9);
    Clica(dlg->SpeedButton8);
    Clica(dlg->SpeedButton5);
    // Every connector brings its own blanks, so neighbours show two: " ( " followed by " AND "
    // reads " (  AND ".
    EXPECT_EQ(criterio(), " (  AND  OR  ) ");
}

TEST_F(FiltroTest, PeriodAndInvalidDates)
{
    prepara();
    seleciona("DATA");
    // Answers are taken in this order, first the start and then the end of the period.
    dialogs.inputs = {"01/02/2024", "31/03/2024"};
    Clica(dlg->SpeedButton12);
    EXPECT_EQ(criterio(), " \"DATA\" BETWEEN TO_DATE('01/02/2024', 'DD-MM-YYYY') AND "
                          "TO_DATE('31/03/2024', 'DD-MM-YYYY')");
    EXPECT_EQ(dialogs.shown.at(0).detail, "Valor Inicial");
    EXPECT_EQ(dialogs.shown.at(1).detail, "Valor Final");
    // BETWEEN includes both ends, so a row dated on either day would be found.
    EXPECT_EQ(linhas(oculto()), (std::vector<std::string>{"O'Brien", "Carlos"}));

    // An invalid date stops at once: the message, nothing appended.
    for (const char* invalida : {"31/02/2024", "abc", "12/13/2024", ""}) {
        dlg->MemoWhere->clear();
        dialogs.shown.clear();
        seleciona("DATA");
        // The assignment replaces the whole queue, so an answer left unused in one round cannot
        // slip into the next. The second answer is a valid date, ready in case the dialog did ask
        // for it.
        dialogs.inputs = {invalida, "01/01/2024"};
        Clica(dlg->SpeedButton12);
        EXPECT_EQ(criterio(), "") << invalida;
        EXPECT_EQ(mensagens(), std::vector<std::string>{"Data Inválida!\n\rEstilo válido : DD/MM/AAAA"}) << invalida;
        // The two entries are the first question and the error message.
        EXPECT_EQ(dialogs.shown.size(), 2u) << "the second value is not asked for";
    }
    EXPECT_TRUE(errors.empty()) << "the stop is silent";

    // Numbers in a period go as typed.
    dlg->MemoWhere->clear();
    seleciona("VALOR");
    dialogs.inputs = {"15", "35"};
    Clica(dlg->SpeedButton12);
    EXPECT_EQ(criterio(), " \"VALOR\" BETWEEN 15 AND 35");
}

TEST_F(FiltroTest, ClearAndRestoreTheCriterion)
{
    // Set before the lists are filled, because the text present when Filtro starts is what the
    // restore button brings back.
    dlg->MemoWhere->setText("CODIGO = 1");
    prepara();
    dlg->MemoWhere->setText("CODIGO = 2");
    Clica(dlg->SpeedButton1);
    EXPECT_EQ(criterio(), "");
    // The result is the text from the start of Filtro, CODIGO = 1, and not the later CODIGO = 2
    // that was cleared.
    Clica(dlg->SpeedButton2);
    EXPECT_EQ(criterio(), "CODIGO = 1");
}

TEST_F(FiltroTest, AnInvalidCriterionKeepsTheDialogOpen)
{
    db::Query* q = Q_Item.get();
    std::string resultado;
    int tentativas = 0;
    // One showing of the dialog covers three attempts: a broken criterion, an unknown sort column,
    // then a valid statement. Only the last OK closes it and lets Filtro return.
    WhenShown(dlg.get(), [&] {
        dlg->MemoWhere->setText("NOME = ");
        Clica(dlg->B_OK);
        ++tentativas;
        EXPECT_TRUE(dlg->widget()->isVisible()) << "still open after the message";
        EXPECT_EQ(dlg->MemoWhere->text(), "NOME = ");
        // The criterion is valid this time, so the failure comes from the sort key alone. The
        // check must therefore run the statement with its ORDER BY.
        dlg->ListFieldOrderSelect->setCommaText("NAO_EXISTE");
        dlg->MemoWhere->setText("NOME = 'Ana'");
        Clica(dlg->B_OK); // an unknown sort column fails the check as well
        ++tentativas;
        dlg->ListFieldOrderSelect->setCommaText("");
        Clica(dlg->B_OK);
    });
    resultado = dlg->Filtro(q, false);
    // Confirms that the callback got past both failed attempts. An exception leaving the first OK
    // would have ended it early.
    EXPECT_EQ(tentativas, 2);
    ASSERT_EQ(mensagens().size(), 2u);
    for (const std::string& m : mensagens())
        EXPECT_EQ(m.rfind("Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r", 0), 0u);
    EXPECT_TRUE(errors.empty()) << "the check ends silently";
    EXPECT_EQ(resultado, "SELECT * FROM ( " + kBase + ") X where (NOME = 'Ana')");
}

TEST_F(FiltroTest, CancelGivesTheQuerysTextBackUnchanged)
{
    // Two columns and a bare line feed set this text apart from kBase, so the result shows that a
    // cancel returns the query's own text and not SQL_MAINTABLE.
    Q_Item->sql().setText("SELECT CODIGO, NOME\nFROM ORBEX.ITEM_TESTE");
    Q_Item->open();
    db::Query* q = Q_Item.get();
    WhenShown(dlg.get(), [&] {
        dlg->MemoWhere->setText("CODIGO = 1");
        dlg->close(); // the close box
    });
    // The lines are the same, but the query gives them back with CRLF after each one, including
    // the last.
    EXPECT_EQ(dlg->Filtro(q, false), "SELECT CODIGO, NOME\r\nFROM ORBEX.ITEM_TESTE\r\n");
}

TEST_F(FiltroTest, HiddenRunWithAnInvalidCriterionStopsSilently)
{
    dlg->MemoWhere->setText("NOME = ");
    // A hidden run has no window to keep open for a correction, so after the message the stop goes
    // on to the caller as EAbort, which AplicaFiltro passes on in the same way.
    EXPECT_THROW(oculto(), orbex::EAbort);
    EXPECT_EQ(mensagens().size(), 1u);
}
