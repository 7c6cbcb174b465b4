#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/name_resolver.h"
#include "platform/system_calls.h"

namespace qv {

/// The file services over the operating system's files, relative to the current directory.
/// Files are opened, written, synced, named and removed through `calls` (the real system
/// calls unless a test gives its own).
class DiskFiles : public Files {
 public:
  explicit DiskFiles(SystemCalls& calls = SystemCalls::real());
  ~DiskFiles() override;

  Handle openInput(const std::string& name) override;
  Handle openOutput(const std::string& name) override;
  Handle openBinary(const std::string& name) override;
  std::string readLine(Handle handle) override;
  std::optional<std::string> readLineUpTo(Handle handle, std::size_t longest) override;
  std::size_t longestName() const override;
  bool atEnd(Handle handle) override;
  std::int64_t skipLines(Handle handle, std::int64_t count) override;
  void writeLine(Handle handle, std::string_view text) override;
  void write(Handle handle, std::string_view bytes) override;
  std::size_t read(Handle handle, std::span<std::uint8_t> buffer) override;
  void seek(Handle handle, std::int64_t position) override;
  std::int64_t position(Handle handle) override;
  std::int64_t length(Handle handle) override;
  void close(Handle handle) override;
  void closeAll() override;
  void discardAll() override;
  std::vector<std::string> list(const std::string& pattern) override;
  bool exists(const std::string& name) override;
  std::int64_t fileSize(const std::string& name) override;
  void remove(const std::string& name) override;
  void rename(const std::string& from, const std::string& to) override;
  void replace(const std::string& from, const std::string& to) override;
  bool existsExactly(const std::string& name) override;
  Handle openOutputExactly(const std::string& name) override;
  void removeExactly(const std::string& name) override;
  void replaceExactly(const std::string& from, const std::string& to) override;
  /// A hard link (linkat) under a hidden temporary name beside `to`, renamed over it; then the
  /// directory is synced. Refused (false) on EPERM, EXDEV, EMLINK and ENOTSUP, for a symbolic
  /// link, which is never linked itself, and for a file with other names.
  bool linkExactly(const std::string& from, const std::string& to) override;
  void makeDirectories(const std::string& path) override;
  /// resolve(name).
  std::string pathOf(const std::string& name) override;
  bool insideCurrentDirectory(const std::string& name) override;
  SymbolicLink symbolicLinkOf(const std::string& name) override;
  /// The link resolved as openOutput resolves it (realpath): an absolute path.
  std::string writtenFileOf(const std::string& name) override;
  /// The device and inode of the file the name resolves to, with symbolic links followed;
  /// for a file that is not there, its resolved path made absolute and without "." and "..".
  std::string fileIdentity(const std::string& name) override;

  /// The path on disk that a DOS name stands for: "\" becomes "/", and each part of the path
  /// takes the case of an existing entry that matches it without regard to case.
  static std::string resolve(const std::string& name);

  /// From now on output files are committed in groups of `count`: closing one writes it whole
  /// under its hidden temporary name, and once `count` are waiting the file system is synced
  /// once for all of them (or, while the system has much else to write, each file on its own
  /// descriptor), each then takes its name, and their directories are synced. A crash leaves
  /// each such file whole or absent, as one at a time does, at one sync for many files. 0 (the default) commits each file when it is closed. While files are grouped, the
  /// directory of the output files is listed once, when its first file is opened, for the
  /// names (in other cases) and the leftovers of earlier crashes (see openOutput), rather than
  /// at every file: the many files of one run (the pages of an export) would otherwise list a
  /// directory that grows with each of them.
  void commitInGroups(std::size_t count) override;
  /// Commits the files that wait for their group; closeAll does it too, discardAll throws
  /// them away.
  void commitWaiting() override;
  void holdDirectorySyncs() override;
  void syncHeldDirectories() override;

  struct OpenFile;

 private:
  Handle add(std::unique_ptr<OpenFile> file);
  // The operations on a path on disk, once the name has been resolved (or taken exactly).
  Handle openOutputAt(const std::string& path);
  bool existsAt(const std::string& path);
  void removeAt(const std::string& path);
  void replaceAt(const std::string& source, const std::string& target);
  OpenFile& get(Handle handle);
  void name(OpenFile& file, int fd);
  void nameAndClose(OpenFile& file, int fd);
  void commit(OpenFile& file);
  void discard(OpenFile& file);
  void removeLeftovers(const std::string& path, const std::string& dir);
  // Makes the name of a file last: its directory is synced now, or held for later.
  void syncDirectoryOrHold(const std::string& path);
  std::string resolveOutput(const std::string& name);

  struct Waiting {
    std::string temporary;  // the whole file, under its hidden name
    std::string path;
    int fd = -1;  // kept for its own sync, when the group is synced file by file
  };

  SystemCalls& calls_;
  std::map<Handle, std::unique_ptr<OpenFile>> open_;
  Handle next_ = 1;
  std::size_t groupSize_ = 0;
  std::vector<Waiting> waiting_;
  bool syncEachFile_ = false;  // the waiting group is synced file by file, not by a syncfs
  bool holdingSyncs_ = false;
  std::vector<std::string> heldSyncs_;  // a file of each directory whose sync is held
  // While files are grouped: the directory of the output files as listed, with the names the
  // grouping gave since, and the names in it that may be leftovers and are not removed yet.
  std::optional<DirectoryListing> listing_;
  std::vector<std::string> possibleLeftovers_;
  const DirectoryListing& listingOf(const std::string& dir);
};

}  // namespace qv
