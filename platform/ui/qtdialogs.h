// The default dialog service: real Qt message boxes, input boxes, file
// dialogs and the system clipboard.
//
// Private to dialogs.cpp and to tests that need the real dialogs.
#pragma once

#include "platform/ui/dialogs.h"

#include <string>

namespace ui {

class QtDialogs : public DialogService {
public:
    ModalResult messageBox(const std::string& text, MsgKind kind, MsgButtons buttons,
                           const std::string& caption = {}) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultValue) override;
    bool openFile(const FileDialogRequest& req, std::string& path) override;
    bool saveFile(const FileDialogRequest& req, std::string& path) override;
    void setClipboardText(const std::string& text) override;
    std::string clipboardText() override;
};

// A classic filter ("Text (*.txt)|*.txt|All (*.*)|*.*") in Qt's form
// ("Text (*.txt);;All (*.*)"); "*.*" is kept (Qt reads it as any name with a dot)
// and a lone "*.*" pattern becomes "*" so files without an extension show too.
std::string QtFileFilter(const std::string& classicFilter);

} // namespace ui
