// The grid pack's unit loader.
#include "platform/ui/unitsloader.h"

#include <algorithm>

namespace ui {

// Keeps one registry for the whole process and runs its procedures on demand. The done flag stops
// a repeated call from running a unit twice, and order_ holds indices that finalize() pops from
// the end.
UnitsLoader& UnitsLoader::instance()
{
    static UnitsLoader loader;
    return loader;
}

void UnitsLoader::add(const std::string& unit, Proc init, Proc final)
{
    units_.push_back(Unit{unit, std::move(init), std::move(final), false});
}

void UnitsLoader::initialize()
{
    // Index-based: an initialisation may register further units.
    for (size_t i = 0; i < units_.size(); ++i) {
        if (units_[i].done) continue;
        // Marked before the procedure runs, so a nested initialize() skips this unit.
        units_[i].done = true;
        order_.push_back(i);
        if (units_[i].init) {
            // Run from a copy: an add() inside the procedure may reallocate units_ and destroy the
            // stored one.
            Proc p = units_[i].init;
            p();
        }
    }
}

void UnitsLoader::finalize()
{
    while (!order_.empty()) {
        size_t i = order_.back();
        order_.pop_back();
        units_[i].done = false;
        if (units_[i].final) {
            Proc p = units_[i].final;
            p();
        }
    }
}

bool UnitsLoader::initialized(const std::string& unit) const
{
    return std::any_of(units_.begin(), units_.end(), [&](const Unit& u) { return u.name == unit && u.done; });
}

int UnitsLoader::pendingCount() const
{
    return static_cast<int>(std::count_if(units_.begin(), units_.end(), [](const Unit& u) { return !u.done; }));
}

} // namespace ui
