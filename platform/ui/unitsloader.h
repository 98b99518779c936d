// The grid pack's unit loader: a registry of initialisation and finalisation
// procedures that units register when the library is loaded, run on demand.
// initialize() runs every initialisation still pending, in registration
// order; finalize() runs the finalisations of the initialised units, last
// initialised first, and makes them pending again.
//
// Stands on the standard library only; used by programs that register units.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

class UnitsLoader {
public:
    static UnitsLoader& instance();

    using Proc = std::function<void()>;
    void add(const std::string& unit, Proc init, Proc final = {});
    void initialize();
    void finalize();
    bool initialized(const std::string& unit) const;
    int pendingCount() const;
    int count() const { return static_cast<int>(units_.size()); }
    // Forget every unit (tests).
    void clear()
    {
        units_.clear();
        order_.clear();
    }

private:
    struct Unit {
        std::string name;
        Proc init, final;
        bool done = false;
    };
    std::vector<Unit> units_;
    std::vector<size_t> order_; // initialised units in the order they ran
};

} // namespace ui
