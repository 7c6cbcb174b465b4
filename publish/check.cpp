#include "publish/check.h"

#include "platform/disk_files.h"
#include "publish/document_walk.h"

namespace qv {

int runCheck(const std::string& name, std::ostream& out, std::ostream& err) {
  DiskFiles files;
  Walk walk;
  try {
    walk = walkDocuments(files, name);
  } catch (const UnreadableName& error) {
    err << "quorvane: " << error.what() << "\n";
    return exitUnreadable;
  }
  for (const WalkedDocument& d : walk.documents)
    for (const Problem& problem : d.problems)
      out << problem.file << ':' << problem.line << ':' << problem.column << ": " << problem.message
          << '\n';
  out.flush();
  return walk.problemCount() == 0 ? exitClean : exitProblems;
}

}  // namespace qv
