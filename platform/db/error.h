// Database errors: exceptions carrying the backend's message, its native code
// and the Oracle code the message gives.
#pragma once

#include "platform/base/exceptions.h"

namespace db {

class Error : public orbex::Exception {
public:
    // `message` as the backends and the dialect word it: Oracle's code first
    // ("ORA-00054: resource busy ..."), possibly after what was being done
    // ("Opening X: ORA-01115: ..."). The first "ORA-" and five digits in it
    // is the error's Oracle code.
    explicit Error(const std::string& message, int nativeCode = 0)
        : orbex::Exception(message), nativeCode_(nativeCode), oracleCode_(OracleCodeIn(message))
    {}
    // The backend's own code (SQLite's extended result code, the server's
    // SQLSTATE as a number), 0 when there is none.
    int nativeCode() const { return nativeCode_; }
    // Oracle's number for the error (54 for ORA-00054), 0 when the message
    // gives none. Decide on this, never on the message text.
    int oracleCode() const { return oracleCode_; }

    // The number of the first "ORA-nnnnn" in `message`, 0 when there is none.
    static int OracleCodeIn(const std::string& message);

private:
    int nativeCode_;
    int oracleCode_;
};

} // namespace db
