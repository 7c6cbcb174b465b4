#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "platform/files.h"
#include "shell/step.h"

namespace qv {

struct Program;

/// What a control file holds, read in full before any of it is used.
struct ControlFileContents {
  std::string textFileName;
  std::int32_t lineCount = 0;
  std::int32_t linkCount = 0;
  std::vector<Link> links;
};

/// Why a control file cannot be used: the line (from 1) and what is wrong with it.
struct ControlFileRefusal {
  std::int32_t lineNumber;
  std::string what;
};

/// Reads the layout of a control file from an open file; throws ControlFileRefusal when it
/// does not have that layout. Failures of the file services go out as the services throw
/// them (through the error trap when `files` is the program's).
ControlFileContents readControlFileContents(Files& files, Handle file);

/// Opens the document of controlFileName: its text file name, line and link counts and links.
Step readControlFile(Program& p);
/// The reading steps: closes every file, opens controlFileName exactly as it stands (with
/// fileContext set to `openContext` during the open) and reads the text file name, the counts
/// and the link table into the document. Back uses it with context 0.
void readControlFileData(Program& p, std::int32_t openContext);
/// Writes the control file of the open document.
void writeControlFile(Program& p);
/// The same under a name taken exactly, as the file's own (the import's staged control file).
void writeControlFile(Program& p, const std::string& name);

}  // namespace qv
