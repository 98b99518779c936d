// Messages of the command-line host as lines on standard error.
#include "host/cli_dialogs.h"

namespace host {

std::string CliDialogs::Line(const std::string& text, ui::MsgKind kind)
{
    const char* label = "INFORMATION";
    switch (kind) {
    case ui::MsgKind::Error:
        label = "ERROR";
        break;
    case ui::MsgKind::Warning:
        label = "WARNING";
        break;
    case ui::MsgKind::Confirmation:
        label = "CONFIRMATION";
        break;
    case ui::MsgKind::Information:
    case ui::MsgKind::None:
        label = "INFORMATION";
        break;
    }
    std::string oneLine;
    oneLine.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            oneLine += ' ';
        } else {
            oneLine += c;
        }
    }
    return std::string(label) + ": " + oneLine;
}

ui::ModalResult CliDialogs::messageBox(const std::string& text, ui::MsgKind kind, ui::MsgButtons buttons,
                                       const std::string&)
{
    out_ << Line(text, kind) << std::endl;
    switch (buttons) {
    case ui::MsgButtons::YesNo:
    case ui::MsgButtons::YesNoCancel:
        return ui::ModalResult::Yes;
    case ui::MsgButtons::OK:
    case ui::MsgButtons::OKCancel:
        break;
    }
    return ui::ModalResult::OK;
}

std::string CliDialogs::inputBox(const std::string&, const std::string&, const std::string& defaultValue)
{
    return defaultValue;
}

bool CliDialogs::openFile(const ui::FileDialogRequest&, std::string&) { return false; }

bool CliDialogs::saveFile(const ui::FileDialogRequest&, std::string&) { return false; }

} // namespace host
