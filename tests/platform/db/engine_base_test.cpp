// Base helpers the engine stands on: text, numbers, dates, lines, values.
#include "platform/base/datetime.h"
#include "platform/base/stringlist.h"
#include "platform/base/strutils.h"
#include "platform/db/error.h"
#include "platform/db/value.h"

#include <gtest/gtest.h>

using namespace orbex;

// Pins down the exact results of the text, number, date, string-list and value helpers by
// comparing them with literals, edge cases included. Each test builds its own inputs and shares
// nothing with the others, so they can run in any order. The value tests also lean on the date
// helpers: they build their expected dates with EncodeDateTime, so a fault there can show up in
// both places.
TEST(EngineBase, TrimAndAsciiCase)
{
    // The \x01 goes as well: control characters at the ends are trimmed like blanks, while the
    // space inside the text stays.
    EXPECT_EQ(Trim(" \t\r\n ab c\x01 "), "ab c");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a \n"), "  a");
    // Only a to z change. The bytes of "ú" pass through untouched, which is also why SameText
    // tells "é" from "É".
    EXPECT_EQ(AsciiUpper("Indústria alfa"), "INDúSTRIA ALFA");
    EXPECT_EQ(AsciiLower("ÁBC"), "Ábc");
    EXPECT_TRUE(SameText("Data_Base", "DATA_BASE"));
    EXPECT_FALSE(SameText("é", "É"));
}

TEST(EngineBase, NumberParsing)
{
    struct Case {
        const char* text;
        bool ok;
        long long value;
    } ints[] = {{"12", true, 12},
                {" -7 ", true, -7},
                {"+3", true, 3},
                {"", false, 0},
                {"1.5", false, 0},
                {"abc", false, 0},
                {"-", false, 0},
                {"9223372036854775807", true, 9223372036854775807LL},
                {"9223372036854775808", false, 0}};
    for (const auto& c : ints) {
        auto v = StrToIntOpt(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // A failed EXPECT_EQ doesn't stop the test, so v is checked again before it is
        // dereferenced.
        if (c.ok && v) { EXPECT_EQ(*v, c.value) << c.text; }
    }
    struct FCase {
        const char* text;
        bool ok;
        double value;
    } floats[] = {{"1234.56", true, 1234.56}, {"1234,56", true, 1234.56},
                  {" -0.5 ", true, -0.5},     {"1e3", true, 1000},
                  {"1.2.3", false, 0},        {"", false, 0},
                  {"12a", false, 0},          {".", false, 0}};
    for (const auto& c : floats) {
        auto v = StrToFloatOpt(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) { EXPECT_DOUBLE_EQ(*v, c.value) << c.text; }
    }
}

TEST(EngineBase, NumberFormatting)
{
    EXPECT_EQ(FloatToStr(15), "15");
    EXPECT_EQ(FloatToStr(-2), "-2");
    EXPECT_EQ(FloatToStr(10.5), "10.5");
    // The sum as a double is slightly above 0.3 (0.30000000000000004), so the text must be rounded
    // to fewer digits than the double can carry.
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.3");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FormatFloat("0000", 7), "0007");
    EXPECT_EQ(FormatFloat("0000", 12345), "12345");
    EXPECT_EQ(FormatFloat("0000000000", 123456), "0000123456");
    EXPECT_EQ(FormatFloat("0.00", 2.5), "2.50");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891), "1,234,567.89");
    // 2.5 is exact in binary, so this is a true tie: halves go away from zero, not to the nearest
    // even number.
    EXPECT_EQ(FormatFloat("0", 2.5), "3");
    EXPECT_EQ(FormatFloat("0", -2.5), "-3");
}

TEST(EngineBase, DatesRoundTrip)
{
    DateParts p;
    p.year = 2024;
    p.month = 2;
    p.day = 29;
    p.hour = 13;
    p.minute = 5;
    p.second = 9;
    double v = EncodeDateTime(p);
    EXPECT_EQ(ToIsoDateTime(v), "2024-02-29 13:05:09");
    EXPECT_DOUBLE_EQ(EncodeDateTime(DateParts{1899, 12, 30, 0, 0, 0, 0}), 0.0);
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2 and noon adds 0.5.
    EXPECT_DOUBLE_EQ(EncodeDateTime(DateParts{1900, 1, 1, 12, 0, 0, 0}), 2.5);
    // Minutes are "nn", since "mm" is the month.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", v), "29/02/2024 13:05:09");
    EXPECT_EQ(FormatDateTime("YYYYMMDD", v), "20240229");
    EXPECT_EQ(FormatDateTime("ddmmyy", v), "290224");
    // Before day 0 the fraction still counts forward from midnight: -1 gives 29 December and .25
    // gives 06:00, not 18:00 on the 28th.
    EXPECT_EQ(ToIsoDateTime(-1.25), "1899-12-29 06:00:00");

    double d = 0;
    EXPECT_TRUE(ParseIsoDateTime("2024-01-31 08:30:00", d));
    EXPECT_EQ(ToIsoDateTime(d), "2024-01-31 08:30:00");
    EXPECT_TRUE(ParseIsoDateTime("2024-01-31", d));
    EXPECT_EQ(ToIsoDateTime(d), "2024-01-31 00:00:00");
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-01-31 24:00:00", "31/01/2024", "", "2024-01-31x"})
        EXPECT_FALSE(ParseIsoDateTime(bad, d)) << bad;
}

TEST(EngineBase, StringListTextAndValues)
{
    StringList l;
    int changes = 0;
    l.onChange = [&] { ++changes; };
    // CRLF, a lone CR and a lone LF each end one line, hence four lines; text() joins them with LF
    // and adds none at the end.
    l.setText("a=1\r\nLANGUAGE=2\rb\nlanguage=3");
    EXPECT_EQ(l.count(), 4);
    EXPECT_EQ(l.text(), "a=1\nLANGUAGE=2\nb\nlanguage=3");
    EXPECT_EQ(l.value("Language"), "2"); // first match, case ignored
    EXPECT_EQ(l.indexOfName("B"), -1);   // a line without '=' has no name
    EXPECT_EQ(l.value("missing"), "");
    l.add("x=");
    // One notice for the whole setText, however many lines it brings, and one for add.
    EXPECT_EQ(changes, 2);

    StringList guarded;
    // onChanging runs before the list is touched, so throwing from it vetoes the add.
    guarded.onChanging = [] { throw std::runtime_error("no"); };
    EXPECT_THROW(guarded.add("x"), std::runtime_error);
    EXPECT_EQ(guarded.count(), 0);
}

TEST(EngineBase, ValueConversions)
{
    using db::Value;
    EXPECT_EQ(Value().asString(), "");
    EXPECT_EQ(Value(42).asString(), "42");
    EXPECT_EQ(Value(2.5).asString(), "2.5");
    // A time of midnight is left out of the text.
    EXPECT_EQ(Value::dateTime(EncodeDateTime(DateParts{2024, 1, 31, 0, 0, 0, 0})).asString(), "31/01/2024");
    EXPECT_EQ(Value::dateTime(EncodeDateTime(DateParts{2024, 1, 31, 8, 30, 0, 0})).asString(), "31/01/2024 08:30:00");
    EXPECT_EQ(Value(2.5).asInteger(), 3);
    EXPECT_EQ(Value(-2.5).asInteger(), -3);
    EXPECT_EQ(Value("12").asInteger(), 12);
    EXPECT_DOUBLE_EQ(Value("1,5").asFloat(), 1.5);
    EXPECT_THROW(Value("abc").asFloat(), db::Error);
    EXPECT_THROW(Value("abc").asInteger(), db::Error);
    EXPECT_DOUBLE_EQ(Value("2024-01-31 12:00:00").asDateTime(), EncodeDateTime(DateParts{2024, 1, 31, 12, 0, 0, 0}));
    EXPECT_TRUE(Value(1).asBoolean());
    EXPECT_FALSE(Value("0").asBoolean());
    EXPECT_NE(Value(1), Value(1.0)); // kinds differ
    EXPECT_EQ(Value("a"), Value(std::string("a")));
}

// The in-place setters give what assigning a new value gives, from any kind
// to any kind, also when the bytes come from the value itself.
TEST(EngineBase, InPlaceSettersGiveTheValueAssigned)
{
    using db::Value;
    const std::string longText(100, 'x');
    // One start value per kind, with text and blob also in a 100-byte length that outgrows the
    // usual in-object string buffer.
    const std::vector<Value> from = {Value(), Value(7), Value(2.5), Value("short"), Value(longText),
                                     Value::dateTime(45000.5), Value::blob("bytes"), Value::blob(longText)};
    for (size_t i = 0; i < from.size(); ++i) {
        for (const std::string& t : {std::string(), std::string("abc"), longText}) {
            Value v = from[i];
            v.setText(t.data(), t.size());
            EXPECT_EQ(v, Value(t)) << i << " text " << t.size();
            v = from[i];
            v.setBlob(t.data(), t.size());
            EXPECT_EQ(v, Value::blob(t)) << i << " blob " << t.size();
        }
        Value v = from[i];
        v.setInteger(-3);
        EXPECT_EQ(v, Value(-3)) << i;
        v = from[i];
        v.setFloat(0.25);
        EXPECT_EQ(v, Value(0.25)) << i;
        v = from[i];
        v.setDateTime(45001);
        EXPECT_EQ(v, Value::dateTime(45001)) << i;
        v = from[i];
        v.setNull();
        EXPECT_TRUE(v.isNull()) << i;
    }
    // Bytes taken from the value itself: a text from its own blob, a part of its own text.
    Value v = Value::blob(longText + "tail");
    // This reference points into v's own storage, which changes kind during setText, so the setter
    // must secure the bytes before dropping the blob. Offset 100, length 4 is "tail".
    const std::string& bytes = std::get<db::BlobValue>(v.raw()).bytes;
    v.setText(bytes.data() + longText.size(), 4);
    EXPECT_EQ(v, Value("tail"));
    v = Value(longText + "end");
    const std::string& text = std::get<std::string>(v.raw());
    v.setText(text.data() + 50, text.size() - 50);
    EXPECT_EQ(v, Value(std::string(50, 'x') + "end"));
    v = Value(longText + "end");
    const std::string& own = std::get<std::string>(v.raw());
    // The text is 103 bytes long, so 6 bytes from offset 97 are the last three x's and "end".
    v.setBlob(own.data() + 97, 6);
    EXPECT_EQ(v, Value::blob("xxxend"));
}
