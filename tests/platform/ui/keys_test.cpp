// Keys on real widgets: pop-up menu shortcuts along the focused control's
// chain, disabled items, key preview, Tab order.
#include "tests/platform/ui/ui_fixture.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"

#include <QLineEdit>

using namespace uitest;

namespace {

// Panel1 holds Edit1 (with its own menu); Edit2 sits on the form.
struct ChainForm {
    // Builds one menu per level of the chain from Edit1 to Panel1 to the form. F3 is on both the
    // panel's and the form's menu, so the counters tell which level answered. The handlers capture
    // this, so a ChainForm must stay at its address while keys are being sent; copying or moving
    // it would leave them counting in the old object. The controls and menus are given the form as
    // owner, and nothing here deletes them.
    explicit ChainForm(ui::Component* owner)
    {
        form = ui::CreateForm<ui::Form>(owner);
        Panel1 = new ui::Panel(form, form, "Panel1");
        Panel1->setBounds(0, 0, 300, 60);
        Edit1 = new ui::Edit(form, Panel1, "Edit1");
        Edit1->setBounds(8, 8, 100, 21);
        Edit2 = new ui::Edit(form, form, "Edit2");
        Edit2->setBounds(8, 80, 100, 21);
        PM_Edit = new ui::PopupMenu(form, "PM_Edit");
        PM_Panel = new ui::PopupMenu(form, "PM_Panel");
        PM_Form = new ui::PopupMenu(form, "PM_Form");
        EditFind =
            PM_Edit->add("EditFind", "Find", ui::TextToShortCut("Ctrl+F"), [this](ui::Component*) { ++editFind; });
        PanelF3 = PM_Panel->add("PanelF3", "Search", ui::TextToShortCut("F3"), [this](ui::Component*) { ++panelF3; });
        FormF3 = PM_Form->add("FormF3", "Search", ui::TextToShortCut("F3"), [this](ui::Component*) { ++formF3; });
        FormIns = PM_Form->add("FormIns", "New", ui::TextToShortCut("Ins"), [this](ui::Component*) { ++formIns; });
        Edit1->setPopupMenu(PM_Edit);
        Panel1->setPopupMenu(PM_Panel);
        form->setPopupMenu(PM_Form);
    }
    ui::Form* form;
    ui::Panel* Panel1;
    ui::Edit *Edit1, *Edit2;
    ui::PopupMenu *PM_Edit, *PM_Panel, *PM_Form;
    ui::MenuItem *EditFind, *PanelF3, *FormF3, *FormIns;
    int editFind = 0, panelF3 = 0, formF3 = 0, formIns = 0;
};

class KeysTest : public UiTest {};

} // namespace

TEST_F(KeysTest, ShortcutReachesOnlyTheMenusOfTheFocusedChain)
{
    ChainForm c(&app);
    ASSERT_TRUE(ShowActive(*c.form));

    c.Edit1->setFocus();
    // Edit1's own menu has no F3, so the search goes up to the panel's menu and stops there.
    Key(*c.form, Qt::Key_F3);
    EXPECT_EQ(c.panelF3, 1) << "the panel's menu is nearer than the form's";
    EXPECT_EQ(c.formF3, 0);
    Key(*c.form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(c.editFind, 1);

    c.Edit2->setFocus();
    // Makes sure the focus really moved, since the counts below mean nothing if Edit1 still has
    // it.
    ASSERT_EQ(c.form->activeControl(), c.Edit2);
    Key(*c.form, Qt::Key_F3);
    EXPECT_EQ(c.formF3, 1);
    EXPECT_EQ(c.panelF3, 1);
    Key(*c.form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(c.editFind, 1) << "Edit1's menu is not in Edit2's chain";
}

TEST_F(KeysTest, DisabledItemDoesNotReactAndTheKeyGoesOn)
{
    ChainForm c(&app);
    ASSERT_TRUE(ShowActive(*c.form));
    c.Edit1->setFocus();

    // Disabling the nearer F3 must not end the search: it passes over PM_Panel and finds the
    // form's item.
    c.PanelF3->enabled = false;
    Key(*c.form, Qt::Key_F3);
    EXPECT_EQ(c.panelF3, 0);
    EXPECT_EQ(c.formF3, 1) << "the next menu of the chain with an enabled item runs";

    c.FormIns->enabled = false;
    int keyDowns = 0;
    // The handler counts Insert alone, so other keys cannot disturb the number.
    c.Edit1->onKeyDown = [&](ui::Component*, unsigned short& key, ui::ShiftState) {
        if (key == ui::VK_INSERT) ++keyDowns;
    };
    // PM_Form holds the one Ins item and it is disabled, so no menu takes the key and it goes on
    // to Edit1.
    Key(*c.form, Qt::Key_Insert);
    EXPECT_EQ(c.formIns, 0);
    EXPECT_EQ(keyDowns, 1) << "the key reaches the control";

    c.FormIns->click();
    EXPECT_EQ(c.formIns, 0) << "clicking a disabled item does nothing";
    c.FormIns->enabled = true;
    c.FormIns->click();
    EXPECT_EQ(c.formIns, 1);
}

TEST_F(KeysTest, KeyPreviewSeesKeysFirstAndCanSwallowOrChangeThem)
{
    ChainForm c(&app);
    std::vector<std::string> order;
    // The character comes by reference: setting it to 0 stops it, and any other value is what the
    // focused control gets.
    c.form->onKeyPress = [&](ui::Component*, char16_t& k) {
        order.push_back("form");
        if (k == u'x')
            k = 0;
        else if (k == u'a')
            k = u'b';
    };
    c.Edit2->onKeyPress = [&](ui::Component*, char16_t&) { order.push_back("edit"); };
    ASSERT_TRUE(ShowActive(*c.form));
    c.Edit2->setFocus();

    Type(*c.form, "q");
    EXPECT_EQ(order, (std::vector<std::string>{"edit"})) << "without key preview the form sees nothing";
    EXPECT_EQ(c.Edit2->text(), "q");
    order.clear();

    c.form->keyPreview = true;
    // Two keys give three entries: x is seen by the form and dropped there, a is seen by the form
    // and then, as b, by the edit.
    Type(*c.form, "xa");
    EXPECT_EQ(c.Edit2->text(), "qb") << "x swallowed, a typed as b";
    EXPECT_EQ(order, (std::vector<std::string>{"form", "form", "edit"}));
}

// Tab order starts as creation order, E1, then the panel with E2 and E3, then E4, and a panel's
// children are visited in the panel's place.
TEST_F(KeysTest, TabAndSelectNextFollowTabOrderSkippingAndWrapping)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* e1 = new ui::Edit(f, f, "E1");
    auto* p = new ui::Panel(f, f, "P");
    auto* e2 = new ui::Edit(f, p, "E2");
    auto* e3 = new ui::Edit(f, p, "E3");
    auto* e4 = new ui::Edit(f, f, "E4");
    e1->setBounds(0, 0, 50, 20);
    p->setBounds(0, 30, 200, 60);
    e4->setBounds(0, 100, 50, 20);
    e3->setTabStop(false);
    ASSERT_TRUE(ShowActive(*f));

    e1->setFocus();
    Key(*f, Qt::Key_Tab);
    EXPECT_EQ(f->activeControl(), e2) << "into the panel";
    Key(*f, Qt::Key_Tab);
    EXPECT_EQ(f->activeControl(), e4) << "E3 is not a tab stop";
    Key(*f, Qt::Key_Tab);
    EXPECT_EQ(f->activeControl(), e1) << "wraps";
    // Qt reports Shift+Tab as its own key, Backtab, with Shift still held.
    Key(*f, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f->activeControl(), e4);

    e4->setTabOrder(0); // E4 first
    // With no starting control, the search gives the first one in the order.
    EXPECT_EQ(f->findNextControl(nullptr, true, true), e4);
    e1->setEnabled(false);
    // The order is now E4, E1, then E2 and E3 in the panel, so going forward from E2 passes E3 and
    // wraps to E4.
    f->selectNext(e2, true, true);
    EXPECT_EQ(f->activeControl(), e4) << "E3 skipped, E1 disabled: wraps to E4";
    // The form's idea of the active control and Qt's real focus must agree.
    EXPECT_EQ(QApplication::focusWidget(), e4->widget());
    delete f;
}

TEST_F(KeysTest, EnterAndExitFollowTheFocus)
{
    auto* f = ui::CreateForm<ui::Form>(&app);
    auto* e1 = new ui::Edit(f, f, "E1");
    auto* e2 = new ui::Edit(f, f, "E2");
    e2->setTop(30);
    std::vector<std::string> log;
    e1->onEnter = [&](ui::Component* s) { log.push_back("enter " + s->name()); };
    e1->onExit = [&](ui::Component* s) { log.push_back("exit " + s->name()); };
    // Both edits share the handlers, and the sender's name tells the entries apart.
    e2->onEnter = e1->onEnter;
    e2->onExit = e1->onExit;
    ASSERT_TRUE(ShowActive(*f));
    e1->setFocus();
    // Drops what showing the form and the first setFocus logged, so the click alone is compared.
    log.clear();
    QTest::mouseClick(e2->widget(), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"exit E1", "enter E2"}));
    // Clearing the active control is a real leave: the exit handler runs though no other control
    // is entered.
    f->setActiveControl(nullptr);
    EXPECT_EQ(log.back(), "exit E2");
    EXPECT_EQ(f->activeControl(), nullptr);
    delete f;
}

// Each row is checked in both directions. The text read back is the normal spelling, so "ctrl+p"
// returns as "Ctrl+P", and unknown text gives 0, which turns back into an empty string.
TEST(ShortCutText, ClassicNames)
{
    struct Case {
        const char* text;
        // Modifier flags are combined with the key code in one value; the casts in the table are
        // there because | on these operands yields a wider type.
        ui::ShortCut sc;
        const char* back;
    } cases[] = {
        {"Esc", ui::VK_ESCAPE, "Esc"},
        {"Enter", ui::VK_RETURN, "Enter"},
        {"Ins", ui::VK_INSERT, "Ins"},
        {"Ctrl+Del", static_cast<ui::ShortCut>(ui::scCtrl | ui::VK_DELETE), "Ctrl+Del"},
        {"Alt+Enter", static_cast<ui::ShortCut>(ui::scAlt | ui::VK_RETURN), "Alt+Enter"},
        {"Ctrl+F", static_cast<ui::ShortCut>(ui::scCtrl | 'F'), "Ctrl+F"},
        {"ctrl+p", static_cast<ui::ShortCut>(ui::scCtrl | 'P'), "Ctrl+P"},
        {"Alt+F4", static_cast<ui::ShortCut>(ui::scAlt | ui::VK_F4), "Alt+F4"},
        {"F3", ui::VK_F3, "F3"},
        {"Shift+Ctrl+S", static_cast<ui::ShortCut>(ui::scShift | ui::scCtrl | 'S'), "Shift+Ctrl+S"},
        {"Nonsense", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::TextToShortCut(c.text), c.sc) << c.text;
        EXPECT_EQ(ui::ShortCutToText(c.sc), c.back) << c.text;
    }
    EXPECT_EQ(ui::VK_F3, 114);
}
