#pragma once
// A test-side disassembler of the machine's instructions and a machine that
// loads any image, binding every import to a stand-in native entry.
#include <string>

#include "scriptlang/ps_runtime.h"

namespace quarn::test {

// Binds every import, named or not, to a routine that does nothing.
class TStandInExec : public TPSExec {
 public:
  bool ResolveImport(std::string_view name, TPSExternalProcRec* proc) override;
};

// One instruction a line, operands as G<n> (global), S+<k> / S-<k> (frame
// relative), <var>[<index>] and #<type>:<value> (immediate); the text
// "?<offset>" ends a listing at bytes that do not decode.
std::string ListCode(const std::string& code, const TPSExec& exec);

// Every procedure of a loaded machine: "<no> <name>" and its listing indented.
std::string ListProcedures(const TPSExec& exec);

// The listing of the named procedure (upper case), or "?" when it is absent.
std::string ListProcedure(const TPSExec& exec, std::string_view name);

}  // namespace quarn::test
