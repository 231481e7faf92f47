#pragma once
// The native routines a model script sees: each given by the header the
// compiler reads and by the adapter the machine registers under the name the
// compiler gave it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

class TPSExec;
class TPSPascalCompiler;

// Registers one native routine on a machine under the given name.
using mdlnativebinder_t = std::function<void(TPSExec&, const std::string& name)>;

struct mdlprocedure_t {
  mdlnativebinder_t routine;
  std::string declaration;     // trimmed, ends in ";"
  std::string registeredName;  // set by the compiler's registration
  bool registered = true;
};

class TMDLProcedureList {
 public:
  TMDLProcedureList() = default;
  virtual ~TMDLProcedureList() = default;
  TMDLProcedureList(const TMDLProcedureList&) = delete;
  TMDLProcedureList& operator=(const TMDLProcedureList&) = delete;

  // An empty declaration is ignored; a missing ";" is appended.
  virtual void Add(const std::string& declaration, mdlnativebinder_t routine);
  virtual void RegisterCompiler(TPSPascalCompiler& compiler);
  virtual void RegisterExec(TPSExec& exec) const;

  const std::vector<mdlprocedure_t>& Items() const { return items_; }

 private:
  std::vector<mdlprocedure_t> items_;
};

// The list of one script run, from MDL_InitProcedures to MDL_FreeProcedures.
extern std::unique_ptr<TMDLProcedureList> mdlprocedures;

void MDL_InitProcedures();
void MDL_FreeProcedures();
void MDL_RegisterCompilerProcedures(TPSPascalCompiler& compiler);
void MDL_RegisterExecProcedures(TPSExec& exec);

// The model-building routines, after the general ones of
// mdl_script_functions.
void MDL_AddModelProcedures(TMDLProcedureList& list);

}  // namespace quarn
