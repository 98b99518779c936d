// The custody routines' text helpers: field formatting, file names, the
// code page conversion and the line files.
#include "custody/CodePage.h"
#include "custody/LineFile.h"
#include "custody/U_RemessaCustodiaChequeBradesco.h"
#include "custody/U_RetornoCustodiaChequeBradesco.h"

#include "platform/base/exceptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Checks the custody text helpers in three groups: plain string functions against literal results,
// the code page in both directions, and the line reader and writer on real files. Most inputs and
// expected strings sit in small tables, so a change in padding, cutting or character counting
// shows up as one failing row. The file tests share a fixture that gives each test an empty
// temporary folder. They put raw bytes into it, run the reader or writer over them and compare the
// exact bytes or lines that result.
struct FieldCase {
    std::string text;
    char kind;
    int width;
    bool cut;
    std::string expected;
};

class FormataCampoTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormataCampoTest, FormatsAsTheLayoutNeeds)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(FormataCampo(c.text, c.kind, c.width, c.cut), c.expected);
}

// Kind 'A' is trimmed and filled with blanks on the right, kind 'N' with zeros on the left.
// Trimming comes before control characters inside turn into blanks: in the A, B, C row the last
// byte is dropped, the five characters left are A B C, and one blank fills up to 6. With cut
// false, a longer value comes back whole. The split literals are needed because a hex escape
// swallows every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormataCampoTest,
    ::testing::Values(FieldCase{"  AB \t", 'A', 5, true, "AB   "}, FieldCase{" 42 ", 'N', 6, true, "000042"},
                      FieldCase{"12345678901234", 'N', 13, true, "1234567890123"}, // leftmost digits stay
                      FieldCase{"ABCDEF", 'A', 3, true, "ABC"}, FieldCase{"ABCDEF", 'A', 3, false, "ABCDEF"},
                      FieldCase{"", 'N', 4, true, "0000"}, FieldCase{"", 'A', 2, true, "  "},
                      FieldCase{" x ", 'X', 4, true, "x"}, // other kinds: no padding
                      FieldCase{"abcdef", 'X', 4, true, "abcd"},
                      FieldCase{"ação", 'A', 6, true, "ação  "}, // widths count characters
                      FieldCase{"ÇÃOxyz", 'A', 3, true, "ÇÃO"},
                      FieldCase{"\x01"
                                "7\r\n",
                                'N', 3, true, "007"}, // control characters trimmed
                      // inside, written as blanks: a line break in a value never breaks the line
                      FieldCase{"12\r\n34", 'N', 8, true, "0012  34"},
                      FieldCase{"A\tB\x7f"
                                "C\x1f",
                                'A', 6, true, "A B C "},
                      FieldCase{"abc", 'A', 0, true, ""}, FieldCase{"abc", 'N', -2, true, ""}));

TEST(NomeArquivoValido, AcceptsUpTo21CharactersAndRefusesBlank)
{
    EXPECT_TRUE(NomeArquivoValido(std::string(21, 'a')));
    EXPECT_FALSE(NomeArquivoValido(std::string(22, 'a')));
    // Nine of these characters take two bytes each in UTF-8, which makes 30 bytes, so a limit
    // counted in bytes would refuse the name.
    EXPECT_TRUE(NomeArquivoValido("remessa_çãoéíóúâêô.tx")); // 21 characters, more bytes
    EXPECT_FALSE(NomeArquivoValido(""));
    EXPECT_FALSE(NomeArquivoValido("   "));
    EXPECT_FALSE(NomeArquivoValido(" " + std::string(21, 'a'))); // counted untrimmed
}

TEST(Espacos, GivesBlanks)
{
    EXPECT_EQ(Espacos(3), "   ");
    EXPECT_EQ(Espacos(0), "");
    EXPECT_EQ(Espacos(-5), "");
}

TEST(RemoveZerosEsquerda, DropsLeadingZerosOnly)
{
    EXPECT_EQ(RemoveZerosEsquerda("0000000004711"), "4711");
    EXPECT_EQ(RemoveZerosEsquerda("4710"), "4710");
    // A value made only of zeros comes back empty, not as a single zero, so callers must be ready
    // for an empty result.
    EXPECT_EQ(RemoveZerosEsquerda("000"), "");
    EXPECT_EQ(RemoveZerosEsquerda(""), "");
    EXPECT_EQ(RemoveZerosEsquerda("0 1"), " 1");
}

TEST(CodePage, Windows1252OneBytePerCharacter)
{
    const custody::CodePage& cp = custody::CodePage::named("WINDOWS-1252");
    EXPECT_EQ(cp.encode("Agência €"), "Ag\xEAncia \x80");
    EXPECT_EQ(cp.decode("Ag\xEAncia \x80"), "Agência €");
    // Not in the code page, or not UTF-8 at all: one '?' per character.
    EXPECT_EQ(cp.encode("a\xE2\x82\xBD"
                        "b\xFF"
                        "c"),
              "a?b?c"); // the ruble sign; a stray byte
    // Each of the two characters has three bytes; the result is two question marks, not six.
    EXPECT_EQ(cp.encode("日本"), "??");
    // A byte the code page does not define reads as '?'.
    EXPECT_EQ(cp.decode("x\x81y"), "x?y");
    std::string all;
    // The five values left out have no character in Windows-1252. They would decode to '?' and
    // encode back as 0x3F, so the round trip can hold only without them.
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all += static_cast<char>(b);
    EXPECT_EQ(cp.encode(cp.decode(all)), all);
}

TEST(CodePage, UnknownNameIsAClearError)
{
    try {
        custody::CodePage::named("NO-SUCH-CODEPAGE-42");
        // Reached only when named() returns normally. An exception of another type passes the
        // catch below and fails the test too.
        FAIL() << "expected an error";
    } catch (const orbex::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("NO-SUCH-CODEPAGE-42"), std::string::npos);
    }
}

TEST(Utf8Mid, TakesWhatExistsOfTheRange)
{
    // Positions count from 1, so position 2 with count 3 gives the second to fourth letters.
    EXPECT_EQ(custody::Utf8Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(custody::Utf8Mid("abcdef", 5, 10), "ef");
    EXPECT_EQ(custody::Utf8Mid("abc", 4, 2), "");
    EXPECT_EQ(custody::Utf8Mid("aéi", 2, 1), "é");
    // Long ASCII runs are cut by bytes; a character of several bytes before
    // or inside the piece still counts as one.
    const std::string ascii(40, 'a');
    // The 40 letters put the first digit at position 41. With an é in front it moves to 42, and a
    // cut by bytes would then give "a01" instead of "012". Position 0 reads like position 1 and
    // does not shorten the piece.
    struct Case {
        std::string text;
        size_t pos, count;
        std::string piece;
    } cases[] = {
        {ascii + "0123456789", 41, 4, "0123"},
        {ascii + "0123456789", 48, 10, "789"},
        {ascii + "0123456789", 51, 1, ""},
        {"é" + ascii + "0123", 42, 3, "012"},
        {ascii + "çã" + ascii, 41, 3, "çãa"},
        {ascii + "0123é", 41, 5, "0123é"},
        {ascii + "0123é", 41, 4, "0123"},
        {"abcdefghijklmnop", 0, 3, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(custody::Utf8Mid(c.text, c.pos, c.count), c.piece) << c.text;
    // Lengths and left parts count characters, whatever their bytes.
    struct LengthCase {
        std::string text;
        size_t length;
        size_t leftCount;
        std::string left;
    } lengths[] = {
        {ascii, 40, 3, "aaa"},
        {ascii + "é", 41, 41, ascii + "é"},
        {ascii + "é", 41, 40, ascii},
        {"é" + ascii, 41, 2, "éa"},
        {"abcdefghijé", 11, 100, "abcdefghijé"},
        {"", 0, 5, ""},
    };
    // A count beyond the end gives the whole text. Taking 40 of 41 characters must stop before the
    // é and leave no half of it behind.
    for (const LengthCase& c : lengths) {
        EXPECT_EQ(custody::Utf8Length(c.text), c.length) << c.text;
        EXPECT_EQ(custody::Utf8Left(c.text, c.leftCount), c.left) << c.text;
    }
}

class LineFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("custody_text_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id and test name may have left, since
        // entries() counts everything in the folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Removing entries needs write access to the folder, so the owner's rights are restored
        // first in case a test took them away.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the path is handed out. Binary mode keeps CR and LF as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> lines(const std::string& bytes, size_t keep = 4096)
    {
        custody::LineFileReader r(write("in.txt", bytes), keep);
        std::vector<std::string> out;
        std::string l;
        // The first read comes before eof() is asked, so an empty file yields one empty line.
        // After that, eof() has to be true once the last line end is consumed, or "a\r\n" would
        // yield an extra line.
        r.readLine(l);
        out.push_back(l);
        while (!r.eof()) {
            r.readLine(l);
            out.push_back(l);
        }
        return out;
    }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
    fs::path dir;
};

TEST_F(LineFiles, ReaderSplitsAtLfCrLfAndALoneCr)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(lines(""), V{""});
    EXPECT_EQ(lines("a\r\nb\nc"), (V{"a", "b", "c"}));
    EXPECT_EQ(lines("a\r\n"), V{"a"});
    EXPECT_EQ(lines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
    EXPECT_EQ(lines("a\rb\r\n\r"), (V{"a", "b", ""}));
    EXPECT_EQ(lines("\r"), V{""});
    EXPECT_EQ(lines("a\rb\rc"), (V{"a", "b", "c"}));
    EXPECT_EQ(lines("a\n\rb"), (V{"a", "", "b"})); // LF then a lone CR: two line ends
    // The explicit length 4 keeps the NUL in the input, where a plain literal would end at it. The
    // reader must treat NUL as content.
    EXPECT_EQ(lines(std::string("x\0y\n", 4)), V{std::string("x\0y", 3)});
}

TEST_F(LineFiles, ReaderKeepsOnlyTheStartOfAHugeLine)
{
    const std::string huge(3 * 1024 * 1024, 'h');
    const auto got = lines(huge + "\r\nnext\r\n", 100);
    // The unread rest of the huge line must be skipped, not returned as further lines. The
    // assertion also guards the two index accesses below.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(100, 'h'));
    EXPECT_EQ(got[1], "next");
    // A CR LF that falls just after the kept part is not content.
    EXPECT_EQ(lines(std::string(100, 'k') + "\r\nz", 100), (std::vector<std::string>{std::string(100, 'k'), "z"}));
}

TEST_F(LineFiles, ReaderReportsAMissingFile)
{
    EXPECT_THROW(custody::LineFileReader((dir / "none.txt").string()), orbex::EInOutError);
    EXPECT_THROW(custody::LineFileReader(""), orbex::EInOutError);
    // A folder is refused when it is opened.
    EXPECT_THROW(custody::LineFileReader folder(dir.string()), orbex::EInOutError);
}

TEST_F(LineFiles, WriterPutsTheFileInPlaceOnlyWhenComplete)
{
    const std::string target = write("out.txt", "earlier\r\n");
    {
        custody::LineFileWriter w(target);
        w.writeLine("one");
        // Written lines stay out of the target until commit(), so anyone reading it meanwhile sees
        // the earlier content.
        EXPECT_EQ(read(target), "earlier\r\n");
        EXPECT_EQ(entries(), 2u); // the working file sits beside the target
        w.commit();
    }
    EXPECT_EQ(read(target), "one\r\n");
    EXPECT_EQ(entries(), 1u);
    {
        // Destroying a writer without commit() must remove its working file and leave the target
        // as the last commit left it, even after data has reached the disk.
        custody::LineFileWriter w(target);
        w.writeLine(std::string(600000, 'z')); // beyond the buffer: reaches the disk
    }                                          // never committed
    EXPECT_EQ(read(target), "one\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(LineFiles, WriterFailsAsCreatingTheFileWould)
{
    EXPECT_THROW(custody::LineFileWriter((dir / "missing" / "x.txt").string()), orbex::EInOutError);
    const std::string target = write("ro.txt", "keep");
    ::chmod(target.c_str(), 0444);
    // Root may write to a file of mode 0444, so the refusal can be expected only for other users.
    // Replacing a file by rename needs rights on the folder alone, so the target's own mode has to
    // be respected separately.
    if (::geteuid() != 0) {
        EXPECT_THROW(custody::LineFileWriter w(target), orbex::EInOutError);
        EXPECT_EQ(read(target), "keep");
    }
    // A folder at the target is refused before anything is written, and stays.
    fs::create_directory(dir / "sub");
    EXPECT_THROW(custody::LineFileWriter w((dir / "sub").string()), orbex::EInOutError);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

} // namespace
