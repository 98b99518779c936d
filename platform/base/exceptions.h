// Exception classes shared by every layer.
//
// Failures are exceptions. `Exception` is the root of the system's own
// exceptions; `EAbort` is the silent abort: raised after a routine has shown
// its own message, it is passed over by every handler without a second message.
#pragma once

#include <stdexcept>
#include <string>

namespace orbex {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// The silent abort signal.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// Raise the silent abort signal.
[[noreturn]] inline void Abort() { throw EAbort(); }

// An input/output failure of a file routine (missing file, unwritable folder).
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

} // namespace orbex
