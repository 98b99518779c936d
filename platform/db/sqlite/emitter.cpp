// The SQLite emitter (see emitter.h).
#include "platform/db/sqlite/emitter.h"

#include <string>
#include <vector>

namespace db::dialect {

namespace {

class SqliteEmitter final : public Emitter {
public:
    std::string noOpStatement() const override { return "SELECT NULL WHERE 0"; }
    const char* name() const override { return "sqlite"; }

protected:
    std::string placeholder(int number) const override { return "?" + std::to_string(number); }
    // A whole number past SQLite's 64-bit integers keeps its digits as text
    // (SQLite would read it as a double); the arithmetic functions compute
    // on such integers exactly up to 38 digits.
    std::string numberLiteral(const std::string& text) const override
    {
        if (text.size() < 19 || text.size() > 38 || text.find_first_not_of("0123456789") != std::string::npos)
            return text;
        if (text.size() == 19 && text <= "9223372036854775807") return text;
        return "'" + text + "'";
    }
    std::string nullSafeEquals() const override { return "IS"; }
    std::string divisionOperator() const override { return "* 1.0 /"; }
    std::string joinComma() const override { return ","; }
    // A sub-query with a LIMIT is never flattened into the query around it.
    std::string subqueryFence() const override { return "LIMIT -1 OFFSET 0"; }
    std::string function(const std::string& name, const std::vector<std::string>& args) const override
    {
        std::string list;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) list += ", ";
            list += args[i];
        }
        if (name == "ROWNUM") return "ROW_NUMBER() OVER ()";
        if (name == "GREATEST") return "MAX(" + list + ")";
        if (name == "LEAST") return "MIN(" + list + ")";
        if (name == "CHR") return "CHAR(" + list + ")";
        if (name == "ASCII") return "UNICODE(" + list + ")";
        // CHAR values are stored with their blanks.
        if (name == "CHAR_VALUE") return list;
        if (name == "CHAR_TRIM") return "rtrim(" + list + ", ' ')";
        if (name == "CAST_DOUBLE") return "CAST(" + list + " AS REAL)";
        if (name == "SIBLING_KEY") return "printf('%010d', " + list + ")";
        return "ORBEX_" + name + "(" + list + ")";
    }
    // Exact decimals: the engine's own functions (see functions.h).
    std::string arithmetic(char op, const std::string& left, const std::string& right) const override
    {
        const char* fn = op == '+' ? "ORBEX_ADD" : op == '-' ? "ORBEX_SUB" : op == '*' ? "ORBEX_MUL" : "ORBEX_DIV";
        return std::string(fn) + "(" + left + ", " + right + ")";
    }
    // Columns hold any value: the engine rounds to the scale before storing.
    std::string storeNumber(const std::string& value, const std::string& scale) const override
    {
        return "ORBEX_STORE_NUMBER(" + value + ", " + scale + ")";
    }
    // A bound value is rounded by the session as it binds it (RoundStoredNumber).
    bool roundsBoundValues() const override { return true; }
};

} // namespace


} // namespace db::dialect

namespace db::sqlite {

const dialect::Emitter& Dialect()
{
    static const dialect::SqliteEmitter emitter;
    return emitter;
}

} // namespace db::sqlite
