// Image output at the end of a successful compile.
#include "scriptlang/ps_compiler.h"

namespace quarn {

// The host may refuse the output; the image bytes themselves are written by
// the image writer, which is not part of the compiler front end yet.
bool TPSPascalCompiler::WriteImage() {
  if (OnOutputReady && !OnOutputReady(this)) return false;
  return true;
}

}  // namespace quarn
