#pragma once
// The values of an executor's global variables as a block of bytes, for
// savegames: int32 size of what follows, int32 count of globals, then each
// global by its run-time type (numbers as they lie, Extended as 10 bytes,
// strings and arrays with int32 lengths, records with their field count).
// Class, pointer, Variant and the other kinds contribute nothing.
#include <cstdint>
#include <string>

#include "base/d_morvel.h"

namespace quarn {

class TPSExec;
class TPSTypeRec;

class TScriptSerializer {
 public:
  explicit TScriptSerializer(TPSExec* exec) : exec_(exec) {}

  static bool SaveVariable(TDStream& stream, const void* value, const TPSTypeRec* type);
  bool SaveToStream(TDStream& stream);
  // Reads a block at the stream's position. The whole block is checked
  // against the executor's globals first: the counts, every length against
  // what remains of the block, the record, static array and set shapes and
  // the stored size. On any mismatch a warning names it, every global keeps
  // its value and false comes back.
  bool LoadFromStream(TDStream& stream);
  bool SaveToFile(const std::string& name);
  bool LoadFromFile(const std::string& name);
  // Bytes SaveToStream writes; 0 when saving fails.
  int32_t DataSize();

 private:
  TPSExec* exec_;
};

// On the manager's map executor; false (or 0) without one.
bool PS_SaveScriptVariables(const std::string& name);
int32_t PS_ScriptVariablesSize();
bool PS_LoadScriptVariables(const std::string& name);
// The same over any stream, for the savegame's section interface.
bool PS_SaveScriptVariablesToStream(TDStream& stream);
bool PS_LoadScriptVariablesFromStream(TDStream& stream);

}  // namespace quarn
