// Database errors (see error.h).
#include "platform/db/error.h"

namespace db {

int Error::OracleCodeIn(const std::string& message)
{
    for (size_t at = message.find("ORA-"); at != std::string::npos; at = message.find("ORA-", at + 1)) {
        // Four characters and five digits need nine places; a later match would have even fewer,
        // so the search ends.
        if (at + 9 > message.size()) break;
        int code = 0;
        size_t k = at + 4;
        for (; k < at + 9 && message[k] >= '0' && message[k] <= '9'; ++k) code = code * 10 + (message[k] - '0');
        // "ORA-00054" gives 54; with fewer digits the search goes on.
        if (k == at + 9) return code;
    }
    return 0;
}

} // namespace db
