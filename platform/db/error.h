// Database errors: exceptions carrying the backend's message and native code.
#pragma once

#include "platform/base/exceptions.h"

namespace db {

class Error : public orbex::Exception {
public:
    explicit Error(const std::string& message, int nativeCode = 0) : orbex::Exception(message), nativeCode_(nativeCode)
    {}
    int nativeCode() const { return nativeCode_; }

private:
    int nativeCode_;
};

} // namespace db
