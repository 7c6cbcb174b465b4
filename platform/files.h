#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using Handle = int;

/// What a name is as a symbolic link. An output file that is a link to a file is written
/// through it: the file it leads to is replaced and the link stays a link.
enum class SymbolicLink {
  none,       ///< not a link (or nothing of that name)
  toFile,     ///< a link, or a chain of them, that ends at an ordinary file
  toNothing,  ///< a link that leads to no file: to nothing, round in a circle, to a directory
};

/// The DOS file services the system is written against. Names are matched without regard to
/// case, as DOS does, and a "\" in a name separates directories. Every failure throws a
/// DeviceError carrying the error trap's number.
class Files {
 public:
  virtual ~Files() = default;

  /// Opens a text file for sequential line reading (readLine, atEnd).
  virtual Handle openInput(const std::string& name) = 0;
  /// Creates a file, or replaces one that exists. The new contents go to a temporary file in
  /// the same directory, which takes the old file's place only when the handle is closed. A
  /// name that is a symbolic link to a file is written through: that file is replaced, from its
  /// own directory, and the link stays; a link to no file fails.
  virtual Handle openOutput(const std::string& name) = 0;
  /// Opens a file for raw reading of bytes (read, seek, length, skipLines).
  virtual Handle openBinary(const std::string& name) = 0;

  /// The next line: it ends at a CR, and an LF right after the CR belongs to the line end; any
  /// other LF stays in the line; NUL bytes are dropped; the byte 1Ah ends the file; the last
  /// line may end without a CR. Reading when the file is at its end fails with 62.
  virtual std::string readLine(Handle handle) = 0;
  /// As readLine, but gives up as soon as the line holds more than `longest` characters, so
  /// that a huge line costs no more than `longest` characters do: nothing is returned then, and
  /// the read position is somewhere inside that line.
  virtual std::optional<std::string> readLineUpTo(Handle handle, std::size_t longest) {
    std::string line = readLine(handle);
    if (line.size() > longest) return std::nullopt;
    return line;
  }
  /// The longest name a file can have here (the platform's path limit).
  virtual std::size_t longestName() const { return 4095; }
  /// True when no line is left to read (no byte left, or the next byte is 1Ah).
  virtual bool atEnd(Handle handle) = 0;
  /// Reads and discards up to `count` lines of a file opened for reading, cut as the loader
  /// cuts them: each line ends at a CR LF pair and at nothing else (a CR or an LF alone, NUL
  /// and 1Ah are characters), and bytes after the last CR LF make a last line. Scans in large
  /// blocks; returns how many lines were skipped (fewer at the end of the file) and leaves the
  /// read position at the start of the next line.
  virtual std::int64_t skipLines(Handle handle, std::int64_t count) = 0;

  /// Writes the text followed by CR LF.
  virtual void writeLine(Handle handle, std::string_view text) = 0;
  /// Writes bytes as they are.
  virtual void write(Handle handle, std::string_view bytes) = 0;

  /// Reads up to buffer.size() bytes; fewer at the end of the file, none past it.
  virtual std::size_t read(Handle handle, std::span<std::uint8_t> buffer) = 0;
  /// Sets the read position, counted in bytes from 0.
  virtual void seek(Handle handle, std::int64_t position) = 0;
  /// The read position, counted in bytes from 0.
  virtual std::int64_t position(Handle handle) = 0;
  virtual std::int64_t length(Handle handle) = 0;

  /// Closes a file; an output file is complete, and in its place, only now.
  virtual void close(Handle handle) = 0;
  /// Output files may be committed in groups of `count` (one sync for many files, each still
  /// whole or absent); commitWaiting commits the files that wait. By default each file is
  /// committed when it is closed and nothing waits.
  virtual void commitInGroups(std::size_t count) { (void)count; }
  virtual void commitWaiting() {}
  /// From now on the directory syncs that make new names last (of files committed, linked or
  /// replaced) wait for syncHeldDirectories, which makes the names of each directory last with
  /// one sync: for files that become one change together. Every file's bytes are still synced
  /// before it takes its name. discardAll ends the holding and drops the syncs held. By default
  /// nothing is held.
  virtual void holdDirectorySyncs() {}
  virtual void syncHeldDirectories() {}
  /// Closes every open file as close() does.
  virtual void closeAll() = 0;
  /// Closes every open file as the error trap does: output files that their writer did not
  /// close are thrown away and the old files stay as they were.
  virtual void discardAll() = 0;

  /// The ordinary files of the current directory that match a DOS pattern ("*.*", "*.QVF"),
  /// without regard to case, sorted by name.
  virtual std::vector<std::string> list(const std::string& pattern) = 0;
  virtual bool exists(const std::string& name) = 0;
  /// The size of a file in bytes, as a directory search gives it.
  virtual std::int64_t fileSize(const std::string& name) = 0;
  virtual void remove(const std::string& name) = 0;
  /// Renames a file; fails when a file of the new name exists already.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  /// Puts the file `from` in the place of `to` in one step: whatever happens, `to` is its old
  /// file or the new one (when there was none, it is the new one). The directory is synced.
  virtual void replace(const std::string& from, const std::string& to) = 0;
  /// The same operations for a name that is already a file's own name on disk, as pathOf gives
  /// it, or a name formed from one (a backup, a staged file): it stands for the file of exactly
  /// that name, never for one whose name differs from it only in case, which stays untouched.
  /// An operation that has resolved its name once acts on that one file through these. By
  /// default the ordinary operations, for services whose names are their files' own.
  virtual bool existsExactly(const std::string& name) { return exists(name); }
  virtual Handle openOutputExactly(const std::string& name) { return openOutput(name); }
  virtual void removeExactly(const std::string& name) { remove(name); }
  virtual void replaceExactly(const std::string& from, const std::string& to) { replace(from, to); }
  /// Gives the ordinary file of exactly the name `from` a second name, `to` (taken exactly as
  /// well), which is made or replaced in one step and lasts through a power cut (the directory
  /// is synced): both names are then one file, until either is replaced by a new one. False,
  /// with nothing changed, where the file system gives a file no second name (another file
  /// system, a file system without links, a file with as many names as it may have, a file
  /// the system does not let this user link), when `from` is a symbolic link and when it has
  /// other names already (which whoever holds them may write in place): the caller copies the
  /// file instead. By default false, for services without links.
  virtual bool linkExactly(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return false;
  }
  /// Makes a directory and the directories above it that are missing, as `mkdir -p` does; a
  /// directory that is there already is left as it is.
  virtual void makeDirectories(const std::string& path) = 0;

  /// The file that a name stands for, as the file system names it, so that two names of one
  /// file can be told to be one ("guide.qvf" for GUIDE.QVF). This default is for services
  /// whose names are their files' own: "\" becomes "/".
  virtual std::string pathOf(const std::string& name) {
    std::string path = name;
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }

  /// A text that is the same for every name of one file and differs between files, so that a
  /// file reached by two names is known to be one: "GUIDE.QVF", "guide.qvf", a symbolic link
  /// to it, "SUB\..\GUIDE.QVF". This default is for services whose names are their files'
  /// own and that have no links.
  virtual std::string fileIdentity(const std::string& name) { return pathOf(name); }

  /// Whether the name itself (its last part) is a symbolic link, and where it leads. This
  /// default is for services without links.
  virtual SymbolicLink symbolicLinkOf(const std::string& name) {
    (void)name;
    return SymbolicLink::none;
  }

  /// The file that openOutput of the name writes, as a path the system takes as it stands: the
  /// name's own file, as pathOf gives it, or, when that is a symbolic link to an ordinary file,
  /// the file the link leads to through every link of a chain. An operation that replaces a
  /// file in steps of its own (a staged file renamed over it) works on this file, beside it and
  /// under its name, so that a link stays a link. A link to no ordinary file fails as
  /// openOutput does. This default is for services without links.
  virtual std::string writtenFileOf(const std::string& name) { return pathOf(name); }

  /// True when the name, with every symbolic link on its way followed, leads to a place inside
  /// the current directory (or a directory below it); the file itself need not exist. This
  /// default is for files without links, where the name alone tells: neither absolute nor
  /// climbing out with "..".
  virtual bool insideCurrentDirectory(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
      std::size_t end = name.find_first_of("/\\", start);
      if (end == std::string::npos) end = name.size();
      const std::string_view part(name.data() + start, end - start);
      if (part == "..") {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
      start = end + 1;
    }
    return depth > 0;
  }
};

}  // namespace qv
