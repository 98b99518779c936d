// Line files of the custody routines (see LineFile.h).
#include "custody/LineFile.h"

#include "platform/base/exceptions.h"
#include "platform/base/fault.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace custody {

namespace {

// Threshold at which writeLine flushes, not a cap: the line that crosses it is buffered whole
// first, so one long line can make the buffer larger.
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

std::string Describe(const std::string& what, const std::string& path, int err)
{
    return what + " \"" + path + "\": " + std::strerror(err);
}

// ---------------------------------------------------------------------------
// LineFileWriter

// The file a plain write of `path` would write: symbolic links followed (a
// relative link is read from its own folder). Nothing is created here.
std::string FollowLinks(const std::string& path)
{
    // A path that does not exist is returned as it stands, so a dangling link yields the missing
    // file it points to. After 40 hops the loop gives up, which keeps links that point at each
    // other from hanging it.
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return target;
        link.resize(static_cast<size_t>(n));
        const size_t slash = target.find_last_of('/');
        // With target "/out/a.txt" and link text "b/c.txt" the result is "/out/b/c.txt". An
        // absolute link, or a target without a folder part, is replaced by the link text whole.
        target = link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    return target;
}

// Working files are named ".<name>.<pid>.<n>.tmp" beside their target. One
// whose process is gone was left by a run that was killed: removed.
void RemoveDebris(const std::string& folder, const std::string& base)
{
    const std::string prefix = "." + base + ".";
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The length test leaves at least one character between prefix and ".tmp", so the
        // subtraction below cannot wrap around.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 4); // "<pid>.<n>"
        const size_t dot = rest.find('.');
        // Exactly one dot and otherwise digits. For base "A", the file ".A.1.50.2.tmp" belongs to
        // target "A.1": its rest "1.50.2" has two dots and is left alone.
        if (dot == 0 || dot == std::string::npos || rest.find_first_not_of("0123456789.") != std::string::npos ||
            rest.find('.', dot + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        // This process may have another writer open on the same target, so its own files are kept.
        // Zero would make kill address a process group.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes. Any error but ESRCH, such as EPERM for another user's process,
        // means the process may exist, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue; // still running
        ::unlink((folder + name).c_str());
    }
    ::closedir(dir);
}

} // namespace

LineFileWriter::LineFileWriter(std::string path) : path_(std::move(path)), target_(FollowLinks(path_))
{
    const size_t slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Leaves room for the pid, the counter and ".tmp" within the file system's limit on name
    // length. The shortened base also goes to RemoveDebris, so both build the same prefix.
    if (base.size() > 100) base.resize(100);

    // Only a regular file is replaced: a folder, a device, a FIFO or a socket
    // at the target is refused and left alone. A file already in place keeps
    // its permissions; one we could not overwrite is refused as overwriting it
    // would be.
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail("Cannot create file", EISDIR);
    if (exists && !S_ISREG(existing.st_mode))
        throw orbex::EInOutError("Cannot create file \"" + path_ + "\": not a regular file");
    // rename needs write permission on the folder only, so without this test a read-only file
    // would be replaced.
    if (exists && ::access(target_.c_str(), W_OK) != 0) fail("Cannot create file", errno);

    RemoveDebris(folder, base);
    static unsigned counter = 0;
    // O_EXCL refuses a name already in use, and only that error moves on to the next counter
    // value. The counter is shared by the writers of this process, so two on one target get
    // different names.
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
    // The mode passed to open is narrowed by the umask; fchmod sets the old file's bits exactly.
    if (exists) (void)::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reserve(kWriteBuffer + 512);
}

// Also covers a commit that threw: committed_ is still false, so the working file goes. Buffered
// lines are dropped, not written.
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
    // write may take only part of the data, so the loop advances by what was accepted. The buffer
    // is emptied only after all of it is out.
    while (left > 0) {
        if (orbex::fault::Hit(orbex::fault::Point::Write)) fail("Cannot write file", EIO);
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
    // Cleared before close so that the destructor cannot close the same descriptor number again if
    // this step throws. From here on, writeLine and a second commit are refused.
    fd_ = -1;
    // close can report a write error that surfaced late; the target is then still untouched.
    if (::close(fd) != 0) fail("Cannot write file", errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) fail("Cannot create file", errno);
    committed_ = true;
}

// ---------------------------------------------------------------------------
// LineFileReader

LineFileReader::LineFileReader(std::string path, size_t keep) : path_(std::move(path)), keep_(keep)
{
    // Opened without waiting (a FIFO would block until someone writes to it),
    // then refused unless it is a regular file.
    fd_ = path_.empty() ? -1 : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // An empty path never reaches open, so errno would be stale; ENOENT is given instead.
    if (fd_ < 0) throw orbex::EInOutError(Describe("Cannot open file", path_, path_.empty() ? ENOENT : errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st starts zeroed, so after a failed fstat this gives 0 and the general message is used.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : 0;
        ::close(fd_);
        fd_ = -1;
        if (err) throw orbex::EInOutError(Describe("Cannot open file", path_, err));
        throw orbex::EInOutError("Cannot open file \"" + path_ + "\": not a regular file");
    }
    (void)::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

LineFileReader::~LineFileReader()
{
    if (fd_ >= 0) ::close(fd_);
}

bool LineFileReader::fill()
{
    // Once read has returned 0 the end is final, even if the file grows later.
    if (atEnd_) return false;
    // Drops consumed bytes, which moves the data: pointers into the buffer are invalid after this
    // call, and callers must use pos_ again.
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
    // May read a chunk ahead to find out; the bytes stay buffered for readLine.
    if (pos_ < buffer_.size()) return false;
    return !fill();
}

bool LineFileReader::readLine(std::string& line)
{
    line.clear();
    // Tells a last line without a line end (true) from no line at all (false).
    bool any = false;
    for (;;) {
        if (pos_ >= buffer_.size() && !fill()) return any;
        any = true;
        const char* begin = buffer_.data() + pos_;
        const char* stop = buffer_.data() + buffer_.size();
        // The first line end, LF or CR (each looked for with memchr: lines are long).
        const void* lf = std::memchr(begin, '\n', static_cast<size_t>(stop - begin));
        const char* limit = lf ? static_cast<const char*>(lf) : stop;
        // Searched only up to the LF. In "ab\rcd\n" the CR at 2 wins over the LF at 5, so the line
        // is "ab" and "cd" comes next.
        const void* cr = std::memchr(begin, '\r', static_cast<size_t>(limit - begin));
        const char* end = cr ? static_cast<const char*>(cr) : limit;
        const size_t len = static_cast<size_t>(end - begin);
        if (line.size() < keep_) line.append(begin, std::min(len, keep_ - line.size()));
        // No line end in the buffer: everything is consumed and the next chunk continues the same
        // line. Bytes beyond keep_ are passed over but not stored.
        if (end == stop) {
            pos_ += len;
            continue;
        }
        pos_ += len + 1;
        if (*end == '\r') {
            // CR LF is one line end, a lone CR another.
            if (pos_ >= buffer_.size()) fill();
            // When the CR was the last byte buffered, its LF arrives with the next chunk; left
            // there, it would read as an extra empty line.
            if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
        }
        return true;
    }
}

} // namespace custody
