// The dialog service: every message box, input box, file dialog and clipboard
// access of a program goes through it. The default shows real Qt dialogs;
// tests and command-line hosts install their own (see ScriptedDialogs).
//
// Stands on Qt only; used by the toolkit, by hosts (which may install their own service) and by programs built on it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class MsgKind { Error, Warning, Confirmation, Information, None };
enum class MsgButtons { OK, YesNo, YesNoCancel, OKCancel };
enum class ModalResult : int { None = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct FileDialogRequest {
    std::string title;
    std::string filter; // classic "Text (*.txt)|*.txt|All (*.*)|*.*"
    std::string initialDir;
    std::string fileName; // proposed name
    std::string defaultExt;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // A message box; returns the button pressed.
    virtual ModalResult messageBox(const std::string& text, MsgKind kind, MsgButtons buttons,
                                   const std::string& caption = {}) = 0;
    // A plain message (ShowMessage): no icon, one OK button.
    virtual void showMessage(const std::string& text) { messageBox(text, MsgKind::None, MsgButtons::OK); }
    // An input box; Cancel gives `defaultValue`.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultValue) = 0;
    // File dialogs; false when the user cancelled.
    virtual bool openFile(const FileDialogRequest& req, std::string& path) = 0;
    virtual bool saveFile(const FileDialogRequest& req, std::string& path) = 0;
    // The clipboard as plain text.
    virtual void setClipboardText(const std::string& text) = 0;
    virtual std::string clipboardText() = 0;
};

// The service in use (the Qt one unless another was installed).
DialogService& Dialogs();
// Installs a service (nullptr restores the default); returns the previous one.
DialogService* SetDialogs(DialogService* service);

// Shortcut used all over the system: MessageDlg(text, kind, buttons).
inline ModalResult MessageDlg(const std::string& text, MsgKind kind, MsgButtons buttons)
{
    return Dialogs().messageBox(text, kind, buttons);
}

// A service that records what was shown and answers from prepared replies.
// With no prepared answer a message box answers with its first button
// (OK or Yes), an input box with its default, a file dialog with cancel.
class ScriptedDialogs : public DialogService {
public:
    struct Shown {
        std::string what; // "message", "input", "open", "save"
        std::string text; // message text or prompt
        MsgKind kind = MsgKind::None;
        MsgButtons buttons = MsgButtons::OK;
        std::string detail; // caption, or filter for file dialogs
    };
    std::vector<Shown> shown;
    std::deque<ModalResult> answers;
    std::deque<std::string> inputs; // input box replies
    std::deque<std::string> files;  // file dialog replies ("" = cancel)
    std::string clipboard;

    ModalResult messageBox(const std::string& text, MsgKind kind, MsgButtons buttons,
                           const std::string& caption = {}) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultValue) override;
    bool openFile(const FileDialogRequest& req, std::string& path) override;
    bool saveFile(const FileDialogRequest& req, std::string& path) override;
    void setClipboardText(const std::string& text) override { clipboard = text; }
    std::string clipboardText() override { return clipboard; }
};

// Installs a service for the lifetime of the scope.
class DialogsScope {
public:
    explicit DialogsScope(DialogService* s) : prev_(SetDialogs(s)) {}
    ~DialogsScope() { SetDialogs(prev_); }
    DialogsScope(const DialogsScope&) = delete;
    DialogsScope& operator=(const DialogsScope&) = delete;

private:
    DialogService* prev_;
};

} // namespace ui
