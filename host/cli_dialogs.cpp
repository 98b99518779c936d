// Messages of the command-line host as lines on standard error.
#include "host/cli_dialogs.h"

#include <cstdio>

namespace host {

// Answers dialog requests without waiting for anybody: a message is flattened to one labelled line
// and written to the stream, and a fixed reply goes back at once.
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
            // Skips the second half of a CR LF pair, so "a\r\nb" gives one blank while "a\n\nb"
            // gives two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            oneLine += ' ';
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // A control character (ESC, BEL...) from a file or the database
            // must not reach the terminal: shown escaped.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            oneLine += buf;
        } else {
            // Bytes from 0x80 up also come here, so accented UTF-8 text stays intact; without the
            // unsigned cast in the test above, a signed char would make them negative and escape
            // them.
            oneLine += c;
        }
    }
    return std::string(label) + ": " + oneLine;
}

// The caption is dropped. A caller that asks for confirmation goes on as if the user had agreed.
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

// False means cancelled; the path argument is left untouched.
bool CliDialogs::openFile(const ui::FileDialogRequest&, std::string&) { return false; }

bool CliDialogs::saveFile(const ui::FileDialogRequest&, std::string&) { return false; }

} // namespace host
