// The entries of the main window's menu. Each entry point of the plug-in that
// the host offers registers its menu entry from its own file:
//
//     static RegisterMenuEntry reg({"remessa", "&Custódia", "&Remessa...", 10, false, OpenRemessa});
//
// An entry replaces a placeholder of the same id.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace host {

class HostSession;

struct HostMenuEntry {
    std::string id;      // "especie-modal", "especie", "remessa", "retorno", ...
    std::string menu;    // top-level menu caption
    std::string caption; // item caption
    int order = 0;       // position within the menu
    bool placeholder = false;
    // Runs on the user-interface thread. Exceptions are shown by the main window
    // (the silent abort shows nothing).
    std::function<void(HostSession& session, QWidget* mainWindow)> run;
};

class HostMenu {
public:
    static void add(HostMenuEntry entry);
    static std::vector<const HostMenuEntry*> all(); // by menu, then order
};

struct RegisterMenuEntry {
    explicit RegisterMenuEntry(HostMenuEntry entry) { HostMenu::add(std::move(entry)); }
};

} // namespace host
