// Line files of the custody routines: a writer that puts a file in place only
// once it is complete, and a reader of lines of any length and any content.
//
// LineFileWriter. Lines go to a new file beside the target (same folder, a
// hidden name of its own), through a large buffer, each ended by CR LF. Only
// commit() puts the finished file in place of the target, in one rename, so a
// routine that fails half-way leaves neither a half-written file where the
// bank file is expected nor a damaged earlier file of that name: an
// uncommitted writer removes its file when it is destroyed, and a working file
// left by a run that was killed is removed by the next writer of that target.
// The target is what a plain write would write: a symbolic link is followed
// and the file it points to replaced; a folder, device, FIFO or socket is
// refused and left alone.
//
// LineFileReader. Reads a regular file only (anything else is refused without
// waiting on it). A line ends at CR LF, at LF or at a lone CR. The last line
// needs no line end; a file that ends with a line end has no empty line after
// it. Only the first `keep` bytes of a line are kept (a line of any length is
// read past without growing memory). eof() is true once nothing follows the
// lines read so far.
//
// Failures of the file system raise orbex::EInOutError naming the file.
//
// What may use it: the custody file routines and their tests; it knows
// nothing of layouts, code pages or the database.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace custody {

class LineFileWriter {
public:
    // Creates the working file beside `path`. Fails as creating `path` would
    // (missing or unwritable folder, a read-only file in the way).
    explicit LineFileWriter(std::string path);
    ~LineFileWriter();
    LineFileWriter(const LineFileWriter&) = delete;
    LineFileWriter& operator=(const LineFileWriter&) = delete;

    // Appends the bytes and CR LF.
    void writeLine(std::string_view bytes);
    // Writes what is buffered, closes, and puts the file in place of the target.
    void commit();

    const std::string& path() const { return path_; }

private:
    void flush();
    [[noreturn]] void fail(const std::string& what, int err);

    std::string path_;   // as given (messages)
    std::string target_; // the file written: path_ with its links followed
    std::string tempPath_;
    std::string buffer_;
    int fd_ = -1;
    bool committed_ = false;
};

class LineFileReader {
public:
    static constexpr size_t kDefaultKeep = 4096;

    explicit LineFileReader(std::string path, size_t keep = kDefaultKeep);
    ~LineFileReader();
    LineFileReader(const LineFileReader&) = delete;
    LineFileReader& operator=(const LineFileReader&) = delete;

    // The next line without its line end (at most `keep` bytes of it); false,
    // with `line` empty, when the file has no more lines.
    bool readLine(std::string& line);
    bool eof();

private:
    bool fill(); // false at the end of the file

    std::string path_;
    size_t keep_;
    int fd_ = -1;
    std::string buffer_;
    size_t pos_ = 0;
    bool atEnd_ = false;
};

} // namespace custody
