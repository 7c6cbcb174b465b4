#include "platform/disk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>

#include "platform/device_error.h"
#include "platform/directories.h"
#include "platform/name_resolver.h"
#include "platform/system_calls.h"
#include "platform/text/ascii_case.h"
#include "platform/text/cp437.h"
#include "platform/text/crlf.h"
#include "platform/text/sequential_lines.h"

namespace qv {

namespace {

constexpr std::size_t bufferSize = 1 << 17;
// A read of at least this size, with nothing buffered, goes straight to the caller: a reader
// with a buffer of its own (the search reads 64 KB at a time) then needs no buffer of the file.
constexpr std::size_t directReadSize = 1 << 16;
// A new file's bytes are handed to the disk in pieces of this size as they are written, so that
// the disk writes while the program still works and the sync when the file is closed waits for
// the last piece rather than for all of it. The system alone would start only once a tenth of
// the memory is dirty: a file of a gigabyte would then be written whole by its sync. Pieces of
// a megabyte rather than eight: the encoded file of a 5 MB text was below the first piece and
// was written whole by its sync, as dd's output is (encoding it took 15-17 ms, now 12-13).
constexpr std::int64_t writeBehindSize = 1 << 20;
constexpr auto endOfFileMark = static_cast<std::uint8_t>(endOfText);
// Dirty and written-back pages of the whole system above which a group of files is synced
// file by file rather than by a syncfs, which would wait for all of them. Each file's own
// sync costs a flush of the disk's cache (some 70 us on the virtual disk measured): 17500
// pages of an export took 30% longer so, while one syncfs waited 10 to 300 ms for another
// program's writing.
constexpr std::int64_t busySystem = 4 << 20;

enum class Mode { input, binary, output };

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The number for a failed open: a missing directory on the way is "path not found".
[[noreturn]] void failOpen(const std::string& path, bool writing) {
  const int saved = errno;
  int number = errorNumberFor(saved, writing);
  if (saved == ENOENT && !isDirectory(parentOf(path))) number = ErrorNumber::pathNotFound;
  throw DeviceError(number, path + ": " + std::strerror(saved));
}

[[noreturn]] void fail(const std::string& path, bool writing) {
  const int saved = errno;
  throw DeviceError(errorNumberFor(saved, writing), path + ": " + std::strerror(saved));
}

// Syncs the directory that holds a file that has just taken its name, so that the name lasts
// through a power cut. A directory that cannot be opened, or a file system that cannot sync
// one (EINVAL), is left as it is; a sync that fails is a failure of the save: the file is in
// its place, but may not stay there.
void syncDirectoryOf(SystemCalls& calls, const std::string& path) {
  const int fd = calls.open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  if (calls.fsync(fd) != 0 && errno != EINVAL) {
    const int saved = errno;
    calls.close(fd);
    errno = saved;
    fail(path, true);
  }
  calls.close(fd);
}

// The name of a new file while it is written, when it needs one: beside the file, hidden,
// ".NAME.XXXXXX" with six letters or digits.
constexpr std::size_t temporarySuffix = 6;

std::string temporaryPrefix(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".";
}

bool isAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string randomSuffix() {
  static std::mt19937 generator{std::random_device{}()};
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(letters) - 2);
  std::string suffix;
  for (std::size_t i = 0; i < temporarySuffix; ++i)
    suffix += letters[pick(generator)];
  return suffix;
}

// True when `name` (without a directory) is a temporary name: `wanted` (".NAME.") followed by
// the random suffix.
bool isTemporaryNameOf(const std::string& name, const std::string& wanted) {
  return name.size() == wanted.size() + temporarySuffix &&
         name.compare(0, wanted.size(), wanted) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(wanted.size()), name.end(),
                     isAlphanumeric);
}

// True when `name` may be a temporary file of some file: ".", a name, "." and the random
// suffix.
bool mayBeTemporary(const std::string& name) {
  const std::size_t dot = name.size() > temporarySuffix ? name.size() - temporarySuffix - 1 : 0;
  return name.size() > temporarySuffix + 2 && name[0] == '.' && name[dot] == '.' &&
         isTemporaryNameOf(name, name.substr(0, dot + 1));
}

}  // namespace

const DirectoryListing& DiskFiles::listingOf(const std::string& dir) {
  if (!listing_ || listing_->directory() != dir) {
    possibleLeftovers_.clear();
    listing_.emplace(dir, [&](const char* entry) {
      if (mayBeTemporary(entry)) possibleLeftovers_.emplace_back(entry);
    });
  }
  return *listing_;
}

// Temporary files of this file left by a crash of an earlier save: ordinary files named
// ".NAME.XXXXXX" beside it. They are of no use to anyone, so the next save removes them.
void DiskFiles::removeLeftovers(const std::string& path, const std::string& dir) {
  const std::string prefix = temporaryPrefix(path);
  const auto slash = prefix.rfind('/');
  const std::string wanted = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  if (groupSize_ == 0) listing_.reset();  // every file lists its directory
  listingOf(dir);
  const auto isLeftover = [&](const std::string& name) {
    if (!isTemporaryNameOf(name, wanted)) return false;
    const std::string leftover = (dir == "." ? std::string() : dir + "/") + name;
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) calls_.unlink(leftover.c_str());
    return true;
  };
  std::erase_if(possibleLeftovers_, isLeftover);
  if (groupSize_ == 0) listing_.reset();
}

namespace {

// Gives an unnamed file (O_TMPFILE) a temporary name beside its final one; false when no
// name could be found free.
bool linkUnnamed(SystemCalls& calls, int fd, const std::string& path, std::string& linked) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    linked = temporaryPrefix(path) + randomSuffix();
    // With CAP_DAC_READ_SEARCH the descriptor itself can be linked; otherwise through /proc.
    if (calls.linkat(fd, "", AT_FDCWD, linked.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) continue;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (calls.linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// The file that a new file of this path replaces: the path itself or, when it is a symbolic
// link, the ordinary file that the link (through every link of a chain) leads to, so that the
// link stays a link and whatever shares that file sees the new contents. The link is resolved
// once, here; the new file is then made, committed and synced in the directory of that file.
// A link that leads to no ordinary file is not written through, and not replaced either.
std::string writtenPathOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) fail(path, true);
  std::string target = real;
  std::free(real);
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw DeviceError(ErrorNumber::fileNotFound, path + ": a link to no ordinary file");
  return target;
}

// A name DOS could not take: wildcards and control characters.
bool badName(const std::string& name) {
  return name.find_first_of("*?\"<>|") != std::string::npos ||
         std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// A name taken as the file's own: only "\" becomes "/", no part is matched without case.
std::string exactPath(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

void refuseBadOutputName(const std::string& name) {
  if (badName(name) || name.empty())
    throw DeviceError(ErrorNumber::badFileName, name + ": bad file name");
}

}  // namespace

int errorNumberFor(int errnoValue, bool writing) {
  switch (errnoValue) {
    case ENOENT:
      return ErrorNumber::fileNotFound;
    case ENOTDIR:
      return ErrorNumber::pathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return ErrorNumber::badFileName;
    case EACCES:
    case EPERM:
      return writing ? ErrorNumber::diskWriteProtected : ErrorNumber::pathFileAccessError;
    case EROFS:
      return ErrorNumber::diskWriteProtected;
    case ENOSPC:
    case EDQUOT:
      return ErrorNumber::diskFull;
    case EMFILE:
    case ENFILE:
      return ErrorNumber::tooManyFiles;
    case EIO:
      return ErrorNumber::deviceIoError;
    case ENXIO:
    case ENODEV:
      return ErrorNumber::deviceUnavailable;
    case ETIMEDOUT:
      return ErrorNumber::deviceTimeout;
    case ENOMEM:
      return ErrorNumber::outOfMemory;
    case EISDIR:
      return ErrorNumber::pathFileAccessError;
    case EBADF:
      return ErrorNumber::badFileNumber;
    case ELOOP:
      return ErrorNumber::symbolicLinkLoop;
    default:
      return ErrorNumber::otherSystemError + errnoValue;
  }
}

namespace {

// The buffer of an open file, made when bytes are first put in it and not set then: a file read
// in large blocks, which go past the buffer straight to the caller, costs no memory for it, and
// the memory that a large block of the program's own gave back is left for the next one.
class FileBuffer {
 public:
  void resize(std::size_t size) {
    bytes_.reset();
    size_ = size;
  }
  std::uint8_t* data() {
    if (!bytes_) bytes_.reset(new std::uint8_t[size_]);
    return bytes_.get();
  }
  std::size_t size() const { return size_; }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

}  // namespace

struct DiskFiles::OpenFile {
  SystemCalls* calls = nullptr;  // the DiskFiles' own
  Mode mode;
  int fd = -1;
  std::string path;       // the file as named on disk
  std::string temporary;  // output only: the new contents' name; none while unnamed (O_TMPFILE)
  FileBuffer buffer;
  std::size_t begin = 0;          // next unread byte in buffer
  std::size_t end = 0;            // bytes held in buffer
  std::int64_t filePos = 0;       // file position of buffer[end]
  bool sawEndMark = false;        // a 1Ah byte ended the text
  std::size_t markAt = 0;         // where the first 1Ah byte of the buffer stands, or end
  std::int64_t written = 0;       // output only: the bytes written to the file
  std::int64_t handedToDisk = 0;  // output only: the bytes whose writing has been started

  // Makes sure at least one unread byte is buffered; false at the end of the file.
  bool fill() {
    if (begin < end) return true;
    if (sawEndMark) return false;
    begin = end = 0;
    for (;;) {
      const std::ptrdiff_t got = calls->read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(path, false);
      end = static_cast<std::size_t>(got);
      filePos += got;
      const void* mark = std::memchr(buffer.data(), endOfFileMark, end);
      markAt =
          mark ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer.data())
               : end;
      return got > 0;
    }
  }
  std::int64_t readPosition() const { return filePos - static_cast<std::int64_t>(end - begin); }
  void flush() {
    writeOut(buffer.data(), end);
    end = 0;
  }
  void writeOut(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const std::ptrdiff_t put = calls->write(fd, data + done, size - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) fail(path, true);
      done += static_cast<std::size_t>(put);
    }
    written += static_cast<std::int64_t>(size);
    if (written - handedToDisk >= writeBehindSize) {
      // Only started, not waited for; where the system cannot, the sync does it all.
      ::sync_file_range(fd, handedToDisk, written - handedToDisk, SYNC_FILE_RANGE_WRITE);
      handedToDisk = written;
    }
  }
};

DiskFiles::DiskFiles(SystemCalls& calls) : calls_(calls) {}

DiskFiles::~DiskFiles() {
  discardAll();
}

std::string DiskFiles::fileIdentity(const std::string& name) {
  const std::string path = resolve(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return "path " + (error ? path : absolute.lexically_normal().string());
}

std::string DiskFiles::resolve(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  std::size_t start = path[0] == '/' ? 1 : 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty()) {
      std::string chosen = part;
      if (part != "." && part != "..") {
        // A name typed on the screen holds code page 437 bytes where the file system has
        // UTF-8: an entry matches in either form, and a new name is made in UTF-8.
        if (const auto found = findEntry(resolved.empty() ? "." : resolved, part, EntryKind::any))
          chosen = *found;
        else if (!isUtf8(part))
          chosen = nameInUtf8(part);
      }
      resolved += chosen;
      if (slash < path.size()) resolved += '/';
    }
    start = slash + 1;
  }
  return resolved;
}

// The name of an output file, as resolve gives it. While files are grouped, its last part is
// found in the listing of its directory made for the grouping (the directories on its way
// are few and found as always).
std::string DiskFiles::resolveOutput(const std::string& name) {
  if (groupSize_ == 0) return resolve(name);
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::size_t slash = path.rfind('/');
  const std::string part = slash == std::string::npos ? path : path.substr(slash + 1);
  if (part.empty() || part == "." || part == "..") return resolve(name);
  const std::string directory = slash == std::string::npos ? std::string()
                                : slash == 0               ? "/"
                                                           : resolve(path.substr(0, slash));
  std::string chosen = part;
  if (const auto found =
          findEntry(listingOf(directory.empty() ? "." : directory), part, EntryKind::any))
    chosen = *found;
  else if (!isUtf8(part))
    chosen = nameInUtf8(part);
  if (directory.empty()) return chosen;
  return directory.ends_with('/') ? directory + chosen : directory + "/" + chosen;
}

Handle DiskFiles::add(std::unique_ptr<OpenFile> file) {
  const Handle handle = next_++;
  open_.emplace(handle, std::move(file));
  return handle;
}

DiskFiles::OpenFile& DiskFiles::get(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) throw DeviceError(ErrorNumber::badFileNumber, "file not open");
  return *it->second;
}

Handle DiskFiles::openInput(const std::string& name) {
  if (badName(name)) throw DeviceError(ErrorNumber::badFileName, name + ": bad file name");
  auto file = std::make_unique<OpenFile>();
  file->calls = &calls_;
  file->mode = Mode::input;
  file->path = resolve(name);
  // Only ordinary files are opened (a symbolic link counts as what it points to): opening a
  // FIFO waits for a writer, a device may act on being opened, and neither is a document. For
  // the program they are not there at all.
  struct stat st {};
  if (::stat(file->path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw DeviceError(ErrorNumber::fileNotFound, file->path + ": not an ordinary file");
  file->fd = calls_.open(file->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (file->fd < 0) failOpen(file->path, false);
  if (::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced since the stat
    calls_.close(file->fd);
    throw DeviceError(ErrorNumber::fileNotFound, file->path + ": not an ordinary file");
  }
  ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
  file->buffer.resize(bufferSize);
  return add(std::move(file));
}

Handle DiskFiles::openBinary(const std::string& name) {
  const Handle handle = openInput(name);
  get(handle).mode = Mode::binary;
  return handle;
}

Handle DiskFiles::openOutput(const std::string& name) {
  refuseBadOutputName(name);
  return openOutputAt(writtenPathOf(resolveOutput(name)));
}

// The file of exactly that name, which is never written through: a symbolic link of that name
// is replaced by the new file.
Handle DiskFiles::openOutputExactly(const std::string& name) {
  refuseBadOutputName(name);
  return openOutputAt(exactPath(name));
}

Handle DiskFiles::openOutputAt(const std::string& path) {
  auto file = std::make_unique<OpenFile>();
  file->calls = &calls_;
  file->mode = Mode::output;
  file->path = path;
  struct stat old {};
  const bool replacing = ::stat(file->path.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode))
    throw DeviceError(ErrorNumber::pathFileAccessError, file->path + ": is a directory");
  const std::string dir = parentOf(file->path);
  removeLeftovers(file->path, dir);
  // Where the system allows it the new file has no name at all until it is committed, so that
  // a crash leaves nothing behind; elsewhere it is a hidden file beside the old one. A file
  // that replaces none is made with the permissions that new files get here (the umask, or
  // the directory's default ACL), one that replaces another takes that one's own.
  file->fd = calls_.open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, replacing ? 0600 : 0666);
  bool madeWithItsMode = file->fd >= 0 && !replacing;
  if (file->fd < 0) {
    std::string pattern = temporaryPrefix(file->path) + "XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    file->fd = calls_.mkstemp(temp.data());
    if (file->fd < 0) failOpen(file->path, true);
    file->temporary = temp.data();
    ::fcntl(file->fd, F_SETFD, FD_CLOEXEC);
    madeWithItsMode = false;  // mkstemp makes it 0600
  }
  if (!madeWithItsMode) {
    mode_t mode;
    if (replacing) {
      mode = old.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    calls_.fchmod(file->fd, mode);
  }
  file->buffer.resize(bufferSize);
  return add(std::move(file));
}

std::string DiskFiles::readLine(Handle handle) {
  return *readLineUpTo(handle, std::string::npos);
}

std::size_t DiskFiles::longestName() const {
  return PATH_MAX - 1;  // the limit counts the closing NUL
}

std::optional<std::string> DiskFiles::readLineUpTo(Handle handle, std::size_t longest) {
  OpenFile& f = get(handle);
  if (f.mode == Mode::output)
    throw DeviceError(ErrorNumber::badFileNumber, "file not open for reading");
  if (!f.fill() || f.buffer[f.begin] == endOfFileMark) {
    f.sawEndMark = f.sawEndMark || (f.begin < f.end && f.buffer[f.begin] == endOfFileMark);
    throw DeviceError(ErrorNumber::inputPastEnd, f.path + ": input past end of file");
  }
  // Most lines stand whole in the buffer before its first 1Ah, without NULs, their CR and the
  // byte after it there too: taken at once.
  if (f.markAt >= f.begin) {
    const std::uint8_t* const from = f.buffer.data() + f.begin;
    const auto* const cr =
        static_cast<const std::uint8_t*>(std::memchr(from, '\r', f.markAt - f.begin));
    const std::size_t length = cr ? static_cast<std::size_t>(cr - from) : 0;
    if (cr && length <= longest && f.begin + length + 1 < f.end &&
        !std::memchr(from, '\0', length)) {
      std::string line(reinterpret_cast<const char*>(from), length);
      f.begin += length + 1;
      if (f.buffer[f.begin] == '\n') ++f.begin;
      return line;
    }
  }
  std::string line;
  for (;;) {
    if (!f.fill()) return line;
    const std::string_view available(reinterpret_cast<const char*>(f.buffer.data() + f.begin),
                                     f.end - f.begin);
    const LinePart part = sequentialLinePart(available);
    appendLineBytes(line, available.substr(0, part.length));
    f.begin += part.length;
    if (line.size() > longest) return std::nullopt;
    if (part.end == LinePartEnd::endMark) {
      f.sawEndMark = true;
      return line;
    }
    if (part.end == LinePartEnd::carriageReturn) {
      ++f.begin;  // the CR; an LF right after it belongs to the line end
      if (f.fill() && f.buffer[f.begin] == '\n') ++f.begin;
      return line;
    }
  }
}

bool DiskFiles::atEnd(Handle handle) {
  OpenFile& f = get(handle);
  if (f.mode == Mode::output)
    throw DeviceError(ErrorNumber::badFileNumber, "file not open for reading");
  if (f.sawEndMark || !f.fill()) return true;
  return f.buffer[f.begin] == endOfFileMark;
}

std::int64_t DiskFiles::skipLines(Handle handle, std::int64_t count) {
  OpenFile& f = get(handle);
  if (f.mode == Mode::output)
    throw DeviceError(ErrorNumber::badFileNumber, "file not open for reading");
  f.sawEndMark = false;  // 1Ah is a character here
  std::int64_t skipped = 0;
  bool midLine = false;  // bytes of an unfinished line were skipped
  bool afterCr = false;  // the last byte skipped was a CR: an LF that follows ends the line
  while (skipped < count && f.fill()) {
    if (afterCr) {
      afterCr = false;
      if (f.buffer[f.begin] == '\n') {
        ++f.begin;
        ++skipped;
        midLine = false;
        continue;
      }
    }
    const std::uint8_t* from = f.buffer.data() + f.begin;
    const std::size_t available = f.end - f.begin;
    // The pairs that lie wholly in the buffer: a CR in its last byte waits for the next fill.
    const std::int64_t pairs = countCrLf(from, available - 1).pairs;
    if (skipped + pairs < count) {  // the whole buffer goes
      skipped += pairs;
      // Just after the last pair, when there is one.
      const std::size_t lastEnd = pairs > 0 ? findLastCrLf(from, 0, available - 1) + 2 : 0;
      afterCr = from[available - 1] == '\r';
      midLine = (pairs > 0 ? lastEnd < available : midLine || available > 0);
      f.begin = f.end;
      continue;
    }
    std::size_t at = 0;
    for (; skipped < count; ++skipped)
      at = findCrLf(from, at, available - 1) + 2;
    f.begin += at;
    midLine = false;
  }
  if (skipped < count && midLine) ++skipped;  // a last line without CR LF
  return skipped;
}

void DiskFiles::write(Handle handle, std::string_view bytes) {
  OpenFile& f = get(handle);
  if (f.mode != Mode::output)
    throw DeviceError(ErrorNumber::badFileNumber, "file not open for writing");
  while (!bytes.empty()) {
    if (f.end == 0 && bytes.size() >= f.buffer.size()) {  // large writes go straight to the file
      f.writeOut(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      return;
    }
    const std::size_t room = f.buffer.size() - f.end;
    const std::size_t n = std::min(room, bytes.size());
    std::memcpy(f.buffer.data() + f.end, bytes.data(), n);
    f.end += n;
    bytes.remove_prefix(n);
    if (f.end == f.buffer.size()) f.flush();
  }
}

void DiskFiles::writeLine(Handle handle, std::string_view text) {
  write(handle, text);
  write(handle, "\r\n");
}

std::size_t DiskFiles::read(Handle handle, std::span<std::uint8_t> out) {
  OpenFile& f = get(handle);
  if (f.mode == Mode::output)
    throw DeviceError(ErrorNumber::badFileNumber, "file not open for reading");
  std::size_t done = 0;
  while (done < out.size()) {
    if (f.begin < f.end) {
      const std::size_t n = std::min(out.size() - done, f.end - f.begin);
      std::memcpy(out.data() + done, f.buffer.data() + f.begin, n);
      f.begin += n;
      done += n;
      continue;
    }
    if (out.size() - done >= directReadSize) {  // large reads go straight to the caller
      const std::ptrdiff_t got = calls_.read(f.fd, out.data() + done, out.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(f.path, false);
      if (got == 0) break;
      f.filePos += got;
      done += static_cast<std::size_t>(got);
      continue;
    }
    f.sawEndMark = false;
    if (!f.fill()) break;
  }
  return done;
}

void DiskFiles::seek(Handle handle, std::int64_t position) {
  OpenFile& f = get(handle);
  if (f.mode == Mode::output)
    throw DeviceError(ErrorNumber::badFileNumber, "file not open for reading");
  if (position < 0) throw DeviceError(ErrorNumber::badRecordNumber, f.path + ": bad record number");
  if (::lseek(f.fd, position, SEEK_SET) < 0) fail(f.path, false);
  f.begin = f.end = 0;
  f.filePos = position;
  f.sawEndMark = false;
}

std::int64_t DiskFiles::position(Handle handle) {
  OpenFile& f = get(handle);
  if (f.mode == Mode::output) return f.filePos + static_cast<std::int64_t>(f.end);
  return f.readPosition();
}

std::int64_t DiskFiles::length(Handle handle) {
  OpenFile& f = get(handle);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fail(f.path, false);
  return f.mode == Mode::output ? st.st_size + static_cast<std::int64_t>(f.end) : st.st_size;
}

void DiskFiles::commitInGroups(std::size_t count) {
  groupSize_ = count;
  listing_.reset();  // a grouping lists its directory anew
  possibleLeftovers_.clear();
}

// The group's files are made to last: each is whole on the disk before it takes its name.
// One syncfs does it for all of them where the file system has little else to write; it
// waits for every dirty page of the file system, so while other programs have more than
// `busySystem` to write, each file is synced on its own descriptor, as dd syncs its output.
void DiskFiles::commitWaiting() {
  if (waiting_.empty()) return;
  std::vector<Waiting> group = std::move(waiting_);
  waiting_.clear();
  const auto dropAll = [&] {
    for (const Waiting& w : group) {
      if (w.fd >= 0) calls_.close(w.fd);
      calls_.unlink(w.temporary.c_str());
    }
  };
  std::size_t failed = group.size();
  int error = 0;
  if (group.front().fd >= 0) {
    for (std::size_t i = 0; i < group.size() && failed == group.size(); ++i)
      if (calls_.fsync(group[i].fd) != 0 && errno != EINVAL) {
        failed = i;
        error = errno;
      }
    for (std::size_t i = 0; i < group.size(); ++i) {
      const int fd = std::exchange(group[i].fd, -1);
      if (calls_.close(fd) != 0 && failed == group.size()) {
        failed = i;
        error = errno;
      }
    }
  } else {
    const int dirFd =
        calls_.open(parentOf(group.front().path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0 || calls_.syncfs(dirFd) != 0) {
      failed = 0;
      error = errno;
    }
    if (dirFd >= 0) calls_.close(dirFd);
  }
  if (failed < group.size()) {
    dropAll();
    errno = error;
    fail(group[failed].path, true);
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (calls_.rename(group[i].temporary.c_str(), group[i].path.c_str()) != 0) {
      const int saved = errno;
      for (std::size_t j = i; j < group.size(); ++j)
        calls_.unlink(group[j].temporary.c_str());
      errno = saved;
      fail(group[i].path, true);
    }
  }
  std::string synced;
  for (const Waiting& w : group) {
    const std::string parent = parentOf(w.path);
    if (parent == synced) continue;
    synced = parent;
    syncDirectoryOf(calls_, w.path);
  }
}

// The written file gets its hidden temporary name when it was made without one; a failure
// closes it.
void DiskFiles::name(OpenFile& f, int fd) {
  if (f.temporary.empty() && !linkUnnamed(calls_, fd, f.path, f.temporary)) {
    const int saved = errno;
    calls_.close(fd);
    f.temporary.clear();
    errno = saved;
    fail(f.path, true);
  }
}

// The written file gets its hidden temporary name (when it was made without one) and its
// descriptor is closed; a failure of either takes the temporary name away again.
void DiskFiles::nameAndClose(OpenFile& f, int fd) {
  name(f, fd);
  if (calls_.close(fd) != 0) {
    const int saved = errno;
    calls_.unlink(f.temporary.c_str());
    errno = saved;
    fail(f.path, true);
  }
}

void DiskFiles::commit(OpenFile& f) {
  f.flush();
  const int fd = f.fd;
  f.fd = -1;
  if (groupSize_ > 0) {
    // Whole under its hidden name now; synced and named with its group. How is decided as
    // the group begins: while the system is busy, each file's writing is begun now (not
    // waited for) and its descriptor kept for its own sync.
    if (waiting_.empty()) {
      const std::int64_t dirty = calls_.dirtyBytes();
      syncEachFile_ = dirty < 0 || dirty > busySystem;
    }
    if (syncEachFile_) {
      ::sync_file_range(fd, f.handedToDisk, 0, SYNC_FILE_RANGE_WRITE);
      name(f, fd);
      waiting_.push_back(Waiting{f.temporary, f.path, fd});
    } else {
      nameAndClose(f, fd);
      waiting_.push_back(Waiting{f.temporary, f.path, -1});
    }
    f.temporary.clear();  // it is the group's now
    if (waiting_.size() >= groupSize_) commitWaiting();
    return;
  }
  if (calls_.fsync(fd) != 0 && errno != EINVAL) {
    const int saved = errno;
    calls_.close(fd);
    if (!f.temporary.empty()) calls_.unlink(f.temporary.c_str());
    errno = saved;
    fail(f.path, true);
  }
  nameAndClose(f, fd);
  if (calls_.rename(f.temporary.c_str(), f.path.c_str()) != 0) {
    const int saved = errno;
    calls_.unlink(f.temporary.c_str());
    errno = saved;
    fail(f.path, true);
  }
  syncDirectoryOrHold(f.path);
}

void DiskFiles::syncDirectoryOrHold(const std::string& path) {
  if (!holdingSyncs_) {
    syncDirectoryOf(calls_, path);
    return;
  }
  const std::string directory = parentOf(path);
  const bool held = std::any_of(heldSyncs_.begin(), heldSyncs_.end(),
                                [&](const std::string& p) { return parentOf(p) == directory; });
  if (!held) heldSyncs_.push_back(path);
}

void DiskFiles::holdDirectorySyncs() {
  holdingSyncs_ = true;
}

void DiskFiles::syncHeldDirectories() {
  holdingSyncs_ = false;
  // A sync that fails stays held with those after it, for a second try.
  while (!heldSyncs_.empty()) {
    syncDirectoryOf(calls_, heldSyncs_.front());
    heldSyncs_.erase(heldSyncs_.begin());
  }
}

void DiskFiles::discard(OpenFile& f) {
  if (f.fd >= 0) calls_.close(f.fd);
  f.fd = -1;
  if (f.mode == Mode::output && !f.temporary.empty()) calls_.unlink(f.temporary.c_str());
}

void DiskFiles::close(Handle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) throw DeviceError(ErrorNumber::badFileNumber, "file not open");
  std::unique_ptr<OpenFile> file = std::move(it->second);
  open_.erase(it);
  if (file->mode != Mode::output) {
    calls_.close(file->fd);
    return;
  }
  try {
    // flush() needs the descriptor; commit takes it over.
    commit(*file);
  } catch (...) {
    discard(*file);
    throw;
  }
}

void DiskFiles::closeAll() {
  std::exception_ptr first;
  while (!open_.empty()) {
    try {
      close(open_.begin()->first);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  try {
    commitWaiting();
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (first) std::rethrow_exception(first);
}

void DiskFiles::discardAll() {
  holdingSyncs_ = false;
  heldSyncs_.clear();
  for (auto& [handle, file] : open_)
    discard(*file);
  open_.clear();
  for (const Waiting& w : waiting_) {
    if (w.fd >= 0) calls_.close(w.fd);
    calls_.unlink(w.temporary.c_str());
  }
  waiting_.clear();
}

std::vector<std::string> DiskFiles::list(const std::string& pattern) {
  std::vector<std::string> names;
  DIR* d = ::opendir(".");
  if (!d) fail(".", false);
  const bool everything = pattern == "*.*" || pattern == "*";
  const std::string wanted = upperCase(pattern);
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden, like DOS's hidden and system files
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (everything || ::fnmatch(wanted.c_str(), upperCase(name).c_str(), 0) == 0)
      names.push_back(name);
  }
  ::closedir(d);
  // By name without regard to case, as DOS listed them; names equal but for case in byte order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = upperCase(a), ub = upperCase(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

bool DiskFiles::exists(const std::string& name) {
  return !name.empty() && existsAt(resolve(name));
}

bool DiskFiles::existsExactly(const std::string& name) {
  return !name.empty() && existsAt(exactPath(name));
}

bool DiskFiles::existsAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t DiskFiles::fileSize(const std::string& name) {
  const std::string path = resolve(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) failOpen(path, false);
  return st.st_size;
}

void DiskFiles::remove(const std::string& name) {
  removeAt(resolve(name));
}

void DiskFiles::removeExactly(const std::string& name) {
  removeAt(exactPath(name));
}

void DiskFiles::removeAt(const std::string& path) {
  if (calls_.unlink(path.c_str()) != 0) failOpen(path, true);
}

void DiskFiles::rename(const std::string& from, const std::string& to) {
  const std::string source = resolve(from);
  const std::string target = resolve(to);
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) failOpen(source, true);
  if (source != target && ::lstat(target.c_str(), &st) == 0)
    throw DeviceError(ErrorNumber::fileAlreadyExists, target + ": file already exists");
  if (calls_.rename(source.c_str(), target.c_str()) != 0) failOpen(target, true);
}

void DiskFiles::replace(const std::string& from, const std::string& to) {
  replaceAt(resolve(from), resolve(to));
}

void DiskFiles::replaceExactly(const std::string& from, const std::string& to) {
  replaceAt(exactPath(from), exactPath(to));
}

void DiskFiles::replaceAt(const std::string& source, const std::string& target) {
  if (calls_.rename(source.c_str(), target.c_str()) != 0) failOpen(target, true);
  syncDirectoryOrHold(target);
}

namespace {

// The errors of a file system that gives no file a second name here: another file system
// (EXDEV), none that has links at all (EPERM on vfat, ENOTSUP), a file with as many names as
// it may have (EMLINK), or a file that the system lets only its owner link (EPERM).
bool linkRefused(int error) {
  return error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP
#if EOPNOTSUPP != ENOTSUP
         || error == EOPNOTSUPP
#endif
      ;
}

}  // namespace

bool DiskFiles::linkExactly(const std::string& from, const std::string& to) {
  refuseBadOutputName(to);
  const std::string source = exactPath(from);
  const std::string target = exactPath(to);
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) failOpen(source, false);
  // A symbolic link is copied as what it leads to; a file with other names is copied, so that
  // nothing written in place under one of them changes the new name's bytes.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  // The new name is made under a hidden temporary name first, so that it takes the place of an
  // older file of that name in one step; one left by a crash goes as a save's leftovers go.
  removeLeftovers(target, parentOf(target));
  std::string linked;
  for (int attempt = 0;; ++attempt) {
    linked = temporaryPrefix(target) + randomSuffix();
    if (calls_.linkat(AT_FDCWD, source.c_str(), AT_FDCWD, linked.c_str(), 0) == 0) break;
    if (linkRefused(errno)) return false;
    if (errno != EEXIST || attempt == 100) failOpen(target, true);
  }
  if (calls_.rename(linked.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    calls_.unlink(linked.c_str());
    errno = saved;
    failOpen(target, true);
  }
  syncDirectoryOrHold(target);
  return true;
}

void DiskFiles::makeDirectories(const std::string& path) {
  qv::makeDirectories(path);
}

std::string DiskFiles::pathOf(const std::string& name) {
  return resolve(name);
}

SymbolicLink DiskFiles::symbolicLinkOf(const std::string& name) {
  const std::string path = resolve(name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return SymbolicLink::none;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? SymbolicLink::toFile
                                                               : SymbolicLink::toNothing;
}

std::string DiskFiles::writtenFileOf(const std::string& name) {
  return writtenPathOf(resolve(name));
}

bool DiskFiles::insideCurrentDirectory(const std::string& name) {
  if (name.empty()) return false;
  char* real = ::realpath(".", nullptr);
  if (!real) return false;
  std::string here = real;  // without a closing "/": the root is ""
  std::free(real);
  if (here == "/") here.clear();

  // The path is followed part by part as the system follows it: each link is replaced by what
  // it holds, read from the directory the link is in; parts that do not exist yet are taken
  // as they stand.
  // A name that several entries match in different cases, none exactly, is taken as it stands:
  // it is no entry yet.
  std::string path;
  try {
    path = resolve(name);
  } catch (const DeviceError&) {
    path = exactPath(name);
  }
  std::deque<std::string> parts;
  auto pushFront = [&](const std::string& text) {
    std::deque<std::string> split;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      split.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    parts.insert(parts.begin(), split.begin(), split.end());
  };
  pushFront(path);
  std::string at = path[0] == '/' ? std::string() : here;
  int linksFollowed = 0;
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      const std::size_t slash = at.rfind('/');
      at.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    const std::string next = at + "/" + part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (++linksFollowed > 40) return false;  // links in a circle
    char target[PATH_MAX];
    const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    const std::string held(target, static_cast<std::size_t>(length));
    if (held[0] == '/') at.clear();
    pushFront(held);
  }
  return at.size() > here.size() && at.compare(0, here.size(), here) == 0 && at[here.size()] == '/';
}

}  // namespace qv
