// The dialog service of the command-line host: every message goes to standard
// error as one line "<KIND>: <text>" (KIND one of ERROR, WARNING, INFORMATION,
// CONFIRMATION); questions take their first button (OK or Yes), input boxes
// their default, file dialogs are cancelled (command-line paths come as options).
#pragma once

#include "platform/ui/dialogs.h"

#include <ostream>

namespace host {

class CliDialogs : public ui::DialogService {
public:
    explicit CliDialogs(std::ostream& out) : out_(out) {}

    ui::ModalResult messageBox(const std::string& text, ui::MsgKind kind, ui::MsgButtons buttons,
                               const std::string& caption = {}) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultValue) override;
    bool openFile(const ui::FileDialogRequest& req, std::string& path) override;
    bool saveFile(const ui::FileDialogRequest& req, std::string& path) override;
    void setClipboardText(const std::string& text) override { clipboard_ = text; }
    std::string clipboardText() override { return clipboard_; }

    // The line written for a message: "<KIND>: <text>", line breaks turned into blanks.
    static std::string Line(const std::string& text, ui::MsgKind kind);

private:
    std::ostream& out_;
    std::string clipboard_;
};

} // namespace host
