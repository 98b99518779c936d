// Line files of the custody routines (see LineFile.h).
#include "custody/LineFile.h"

#include "platform/base/exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace custody {

namespace {

constexpr size_t kWriteBuffer = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

std::string Describe(const std::string& what, const std::string& path, int err)
{
    return what + " \"" + path + "\": " + std::strerror(err);
}

} // namespace

// ---------------------------------------------------------------------------
// LineFileWriter

LineFileWriter::LineFileWriter(std::string path) : path_(std::move(path))
{
    const size_t slash = path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.size() > 100) base.resize(100);

    // A file already in place keeps its permissions; one we could not
    // overwrite is refused as overwriting it would be.
    struct stat existing {};
    const bool exists = ::stat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (exists && ::access(path_.c_str(), W_OK) != 0) fail("Cannot create file", errno);

    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = folder + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int err = errno;
        tempPath_.clear();
        fail("Cannot create file", err);
    }
    if (exists) (void)::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reserve(kWriteBuffer + 512);
}

LineFileWriter::~LineFileWriter()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void LineFileWriter::fail(const std::string& what, int err) { throw orbex::EInOutError(Describe(what, path_, err)); }

void LineFileWriter::writeLine(std::string_view bytes)
{
    if (fd_ < 0) throw orbex::EInOutError("File \"" + path_ + "\" is not open for writing");
    buffer_.append(bytes);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kWriteBuffer) flush();
}

void LineFileWriter::flush()
{
    const char* p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write file", errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    buffer_.clear();
}

void LineFileWriter::commit()
{
    if (fd_ < 0) throw orbex::EInOutError("File \"" + path_ + "\" is not open for writing");
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot write file", errno);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) fail("Cannot create file", errno);
    committed_ = true;
}

// ---------------------------------------------------------------------------
// LineFileReader

LineFileReader::LineFileReader(std::string path, size_t keep) : path_(std::move(path)), keep_(keep)
{
    fd_ = path_.empty() ? -1 : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw orbex::EInOutError(Describe("Cannot open file", path_, path_.empty() ? ENOENT : errno));
}

LineFileReader::~LineFileReader()
{
    if (fd_ >= 0) ::close(fd_);
}

bool LineFileReader::fill()
{
    if (atEnd_) return false;
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    const size_t old = buffer_.size();
    buffer_.resize(old + kReadChunk);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + old, kReadChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            buffer_.resize(old);
            throw orbex::EInOutError(Describe("Cannot read file", path_, err));
        }
        buffer_.resize(old + static_cast<size_t>(n));
        if (n == 0) atEnd_ = true;
        return n > 0;
    }
}

bool LineFileReader::eof()
{
    if (pos_ < buffer_.size()) return false;
    return !fill();
}

bool LineFileReader::readLine(std::string& line)
{
    line.clear();
    bool any = false;
    size_t total = 0; // bytes of the whole line, kept or not
    char last = 0;    // the line's last byte before the line feed
    for (;;) {
        if (pos_ >= buffer_.size() && !fill()) return any;
        any = true;
        const char* begin = buffer_.data() + pos_;
        const size_t avail = buffer_.size() - pos_;
        const void* lf = std::memchr(begin, '\n', avail);
        const size_t len = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : avail;
        if (line.size() < keep_) line.append(begin, std::min(len, keep_ - line.size()));
        if (len > 0) last = begin[len - 1];
        total += len;
        if (lf) {
            pos_ += len + 1;
            if (last == '\r' && total <= keep_) line.pop_back();
            return true;
        }
        pos_ += len;
    }
}

} // namespace custody
