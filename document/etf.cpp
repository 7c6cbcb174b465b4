#include "document/etf.h"

#include "shell/program.h"

namespace qv {

// Encoded text files are not built yet.
void encodeEtf(Program&) {}
Step decodeEtf(Program&) {
  return Step::endProgram;
}

}  // namespace qv
