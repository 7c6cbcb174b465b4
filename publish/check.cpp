/*
 * Runs a document walk that keeps no links and prints what it found, document by document.
 */
#include "publish/check.h"

#include "publish/document_walk.h"

namespace qv {

int runCheck(Files& files, CommandInterpreter& interpreter, const std::string& name,
             std::ostream& out, std::ostream& err) {
  const std::optional<Walk> walked = walkOrExplain(files, interpreter, name, err, KeptLinks::none);
  if (!walked) return exitUnreadable;
  const Walk& walk = *walked;
  for (const WalkedDocument& d : walk.documents)
    for (const Problem& problem : d.problems)
      out << problemLine(problem);
  out.flush();
  // Notes are printed above but not counted, so output of notes alone still gives exitClean.
  return walk.problemCount() == 0 ? exitClean : exitProblems;
}

}  // namespace qv
