// Statement blocks. Only the frame of a block is compiled here: its opening
// word, the closing END and what must follow it, and the return at the end.
// Statements inside a block are refused with "'END' expected".
#include "scriptlang/ps_compiler.h"

namespace quarn {

bool TPSPascalCompiler::CompileBlock(TPSBlockInfo* block) {
  TPSPascalParser* parser = parser_;
  parser->Next();  // BEGIN, INITIALIZATION or FINALIZATION
  const TPSBlockKind kind = block->SubType;
  const bool stopsAtFinalization = kind == bkUnitInitialization;
  if (parser->Token() != tokEnd && !(stopsAtFinalization && parser->Token() == tokFinalization)) {
    AddErrorMessage("", ekEndExpected, "");
    return false;
  }
  switch (kind) {
    case bkMainBegin:
    case bkProcBegin:
    case bkUnitInitialization:
    case bkUnitFinalization:
      WriteLineInfo(block);
      BlockWriteByte(block, OpReturn);
      if (parser->Token() != tokEnd) return true;
      parser->Next();
      if (kind == bkProcBegin) {
        if (parser->Token() != tokSemicolon) {
          AddErrorMessage("", ekSemicolonExpected, "");
          return false;
        }
      } else if (parser->Token() != tokPeriod) {
        AddErrorMessage("", ekPeriodExpected, "");
        return false;
      }
      parser->Next();
      return true;
    default:
      return true;
  }
}

}  // namespace quarn
