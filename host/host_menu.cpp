// The main window's menu registry (see host_menu.h).
#include "host/host_menu.h"

#include <algorithm>
#include <map>

namespace host {

namespace {

// Keeps one menu entry per id and lists them by menu caption, then position, with ties in id
// order. Entries register from static objects in several files, in no order to rely on, so a real
// entry must win over its placeholder whichever of them comes first.
std::map<std::string, HostMenuEntry>& Entries()
{
    static std::map<std::string, HostMenuEntry> entries;
    return entries;
}

} // namespace

void HostMenu::add(HostMenuEntry entry)
{
    auto& entries = Entries();
    auto it = entries.find(entry.id);
    if (it != entries.end() && entry.placeholder && !it->second.placeholder) return; // the real entry is there already
    std::string id = entry.id;
    entries[id] = std::move(entry);
}

std::vector<const HostMenuEntry*> HostMenu::all()
{
    std::vector<const HostMenuEntry*> out;
    for (const auto& [id, entry] : Entries()) out.push_back(&entry);
    std::stable_sort(out.begin(), out.end(), [](const HostMenuEntry* a, const HostMenuEntry* b) {
        if (a->menu != b->menu) return a->menu < b->menu;
        return a->order < b->order;
    });
    return out;
}

} // namespace host
