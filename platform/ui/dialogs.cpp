// The dialog service: the installed service, the Qt one, and the scripted one
// used by tests and command-line hosts.
#include "platform/ui/dialogs.h"

#include "platform/ui/activation.h"
#include "platform/ui/application.h"
#include "platform/ui/qtdialogs.h"
#include "platform/ui/ui_private.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

using detail::qs;
using detail::ss;

namespace {

// Sends message boxes, input boxes, file dialogs and clipboard access through one replaceable
// service. Dialogs() hands out the installed service, or a shared Qt one while the pointer is
// null, and SetDialogs() swaps that pointer. The scripted service logs each dialog request first
// and then takes a reply from the front of a queue, falling back to a fixed answer. The Qt service
// makes sure a QApplication exists, builds a dialog on the stack and blocks in exec() until the
// user answers. Both of its file dialogs share runFileDialog(), which gets its filters from
// QtFileFilter().
DialogService* g_service = nullptr;

QtDialogs& qtDialogs()
{
    // Built on first use, so a host that installs its own service before any dialog call never
    // constructs the Qt one.
    static QtDialogs d;
    return d;
}

std::string trim(const std::string& s)
{
    // Strips blanks and tabs only. Text made of nothing else gives npos here and comes back empty;
    // for " a b " b is 1 and e is 3, so three characters, "a b", are kept.
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Null when no window of the application is active; the dialog is then a top-level window without
// a parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

} // namespace

DialogService& Dialogs() { return g_service ? *g_service : qtDialogs(); }

// The pointer is not owned: the caller must keep the service alive until another one replaces it.
// The returned value may be null, meaning the default was in use, and can be passed back here as
// it is; DialogsScope relies on that when it restores.
DialogService* SetDialogs(DialogService* service)
{
    DialogService* prev = g_service;
    g_service = service;
    return prev;
}

// ---- ScriptedDialogs -------------------------------------------------------------------

ModalResult ScriptedDialogs::messageBox(const std::string& text, MsgKind kind, MsgButtons buttons,
                                        const std::string& caption)
{
    // Logged before a reply is chosen, so the record holds every box in order, whatever the answer
    // was.
    shown.push_back(Shown{"message", text, kind, buttons, caption});
    // A prepared answer is returned without checking it against `buttons`: a queued Cancel comes
    // back even from a Yes/No box.
    if (!answers.empty()) {
        ModalResult r = answers.front();
        answers.pop_front();
        return r;
    }
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return ModalResult::Yes;
    case MsgButtons::OK:
    case MsgButtons::OKCancel:
        break;
    }
    return ModalResult::OK;
}

std::string ScriptedDialogs::inputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultValue)
{
    shown.push_back(Shown{"input", prompt, MsgKind::None, MsgButtons::OKCancel, caption});
    // An empty queued string counts as a real reply here, unlike in the file dialogs, where it
    // means cancel.
    if (!inputs.empty()) {
        std::string r = inputs.front();
        inputs.pop_front();
        return r;
    }
    return defaultValue;
}

bool ScriptedDialogs::openFile(const FileDialogRequest& req, std::string& path)
{
    // The filter is logged in its classic form, not as QtFileFilter() would render it.
    shown.push_back(Shown{"open", req.title, MsgKind::None, MsgButtons::OKCancel, req.filter});
    if (files.empty()) return false;
    std::string f = files.front();
    // Taken off the queue before the empty test, so one "" entry cancels exactly one dialog.
    // `path` is written only on success.
    files.pop_front();
    if (f.empty()) return false;
    path = f;
    return true;
}

bool ScriptedDialogs::saveFile(const FileDialogRequest& req, std::string& path)
{
    shown.push_back(Shown{"save", req.title, MsgKind::None, MsgButtons::OKCancel, req.filter});
    // Draws on the same queue as openFile(), so replies must be queued in the order the open and
    // save dialogs will appear.
    if (files.empty()) return false;
    std::string f = files.front();
    files.pop_front();
    if (f.empty()) return false;
    path = f;
    return true;
}

// ---- Qt dialogs -----------------------------------------------------------------------------

std::string QtFileFilter(const std::string& classicFilter)
{
    // An empty result tells runFileDialog() to set no filter at all. Otherwise "Text
    // (*.txt)|*.txt;*.log|All (*.*)|*.*" becomes "Text (*.txt *.log);;All (*)".
    if (classicFilter.empty()) return {};
    std::vector<std::string> parts;
    size_t p = 0;
    for (;;) {
        size_t q = classicFilter.find('|', p);
        parts.push_back(classicFilter.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos) break;
        p = q + 1;
    }
    std::string out;
    // Parts come in pairs, description then patterns, hence the step of two.
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::string desc = trim(parts[i]);
        // A last description without a pattern part matches everything: "Text" alone gives "Text
        // (*)".
        std::string pats = i + 1 < parts.size() ? trim(parts[i + 1]) : std::string("*");
        // Patterns: ';'-separated in the classic form, blank-separated in Qt's.
        std::string qtPats;
        size_t a = 0;
        for (;;) {
            size_t b = pats.find(';', a);
            std::string one = trim(pats.substr(a, b == std::string::npos ? std::string::npos : b - a));
            // As a wildcard "*.*" demands a dot in the name; "*" also lets through files without
            // an extension.
            if (one == "*.*") one = "*";
            // Empty pieces, as from "*.a;;*.b" or a trailing semicolon, are dropped, and a blank
            // is added only between patterns.
            if (!one.empty()) qtPats += (qtPats.empty() ? "" : " ") + one;
            if (b == std::string::npos) break;
            a = b + 1;
        }
        if (qtPats.empty()) qtPats = "*";
        // The description's own "(patterns)" is replaced by the Qt ones.
        if (!desc.empty() && desc.back() == ')') {
            // The search runs from the end so that only the last group is cut: "Logs (old)
            // (*.log)" keeps "Logs (old)".
            size_t open = desc.rfind('(');
            if (open != std::string::npos) desc = trim(desc.substr(0, open));
        }
        // The patterns serve as the label when no description is left: "|*.txt" gives "*.txt
        // (*.txt)".
        if (desc.empty()) desc = qtPats;
        if (!out.empty()) out += ";;";
        out += desc + " (" + qtPats + ")";
    }
    return out;
}

ModalResult QtDialogs::messageBox(const std::string& text, MsgKind kind, MsgButtons buttons, const std::string& caption)
{
    // Must come first, since Qt cannot construct a widget without a QApplication.
    Application::ensureQApplication();
    QMessageBox box(dialogParent());
    box.setText(qs(text));
    // The caller's caption wins; the kinds below only fill in a title when it is empty.
    QString title = qs(caption);
    switch (kind) {
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        if (title.isEmpty()) title = QStringLiteral("Erro");
        break;
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        if (title.isEmpty()) title = QStringLiteral("Aviso");
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        if (title.isEmpty()) title = QStringLiteral("Confirmação");
        break;
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        if (title.isEmpty()) title = QStringLiteral("Informação");
        break;
    case MsgKind::None:
        break;
    }
    if (title.isEmpty()) title = QApplication::applicationDisplayName();
    box.setWindowTitle(title);
    // Enter answers the first button (OK, Yes), Esc the last (No, Cancel).
    QMessageBox::StandardButton first = QMessageBox::Ok, last = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        last = QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        first = QMessageBox::Yes;
        last = QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        first = QMessageBox::Yes;
        last = QMessageBox::Cancel;
        break;
    }
    box.setDefaultButton(first);
    // Also decides what closing the box from its title bar returns. With a lone OK button `last`
    // stays Ok, so Esc answers OK.
    box.setEscapeButton(last);
    TakeKeyboardWhenShown(&box);
    // Declared after the box, so it is destroyed before it, once exec() has returned.
    const KeyboardReturn giveBack;
    int r = box.exec();
    switch (r) {
    case QMessageBox::Ok:
        return ModalResult::OK;
    case QMessageBox::Cancel:
        return ModalResult::Cancel;
    case QMessageBox::Yes:
        return ModalResult::Yes;
    case QMessageBox::No:
        return ModalResult::No;
    default:
        break;
    }
    // Yes/No offers no Cancel, so No stands in for it there.
    return buttons == MsgButtons::YesNo ? ModalResult::No : ModalResult::Cancel;
}

std::string QtDialogs::inputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue)
{
    Application::ensureQApplication();
    QInputDialog dlg(dialogParent());
    dlg.setWindowTitle(qs(caption));
    dlg.setLabelText(qs(prompt));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextEchoMode(QLineEdit::Normal);
    dlg.setTextValue(qs(defaultValue));
    TakeKeyboardWhenShown(&dlg);
    const KeyboardReturn giveBack;
    // Cancelling is indistinguishable from accepting the proposed text unchanged.
    if (dlg.exec() != QDialog::Accepted) return defaultValue;
    return ss(dlg.textValue());
}

namespace {

bool runFileDialog(const FileDialogRequest& req, std::string& path, bool save)
{
    Application::ensureQApplication();
    QFileDialog dlg(dialogParent(), qs(req.title), qs(req.initialDir));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening insists on one existing file.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    std::string filter = QtFileFilter(req.filter);
    if (!filter.empty()) dlg.setNameFilters(qs(filter).split(QStringLiteral(";;")));
    // Qt appends this suffix when the chosen name has none.
    if (!req.defaultExt.empty()) dlg.setDefaultSuffix(qs(req.defaultExt));
    if (!req.fileName.empty()) dlg.selectFile(qs(req.fileName));
    TakeKeyboardWhenShown(&dlg);
    const KeyboardReturn giveBack;
    // The selection is looked at only after acceptance, and `path` keeps its old value on every
    // false return.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    path = ss(dlg.selectedFiles().front());
    return true;
}

} // namespace

bool QtDialogs::openFile(const FileDialogRequest& req, std::string& path) { return runFileDialog(req, path, false); }

bool QtDialogs::saveFile(const FileDialogRequest& req, std::string& path) { return runFileDialog(req, path, true); }

void QtDialogs::setClipboardText(const std::string& text)
{
    // The clipboard belongs to the application object, so it is needed even in a program that has
    // opened no window.
    Application::ensureQApplication();
    QGuiApplication::clipboard()->setText(qs(text));
}

std::string QtDialogs::clipboardText()
{
    Application::ensureQApplication();
    return ss(QGuiApplication::clipboard()->text());
}

} // namespace ui
