#pragma once
// Script units: named groups of native routines, each given by the header
// the compiler reads and by the adapter the executor registers. The unit
// registry holds PS_FIXED, PS_GAME, PS_OVERLAY and SYSTEM; the compiler's
// uses handler declares a unit's routines (SYSTEM with the game's types and
// constants) and records the units a compile accepted.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn {

class TPSExec;
class TPSPascalCompiler;

// Registers one native routine on an executor under the given name.
using psnativebinder_t = std::function<void(TPSExec&, const std::string& name)>;

struct procedureitem_t {
  psnativebinder_t routine;
  std::string declaration;     // always ends in ";"
  std::string registeredName;  // upper case; empty until registered
  std::string resultType;      // for procedures registered with a result type
  std::string altDeclaration;  // the declaration as the script sees it
  bool marked = true;
};

class TProcedureList {
 public:
  explicit TProcedureList(std::string unitName) : name_(std::move(unitName)) {}
  void Add(const std::string& declaration, psnativebinder_t routine);
  void AddWithResultType(const std::string& declaration, const std::string& resultType,
                         psnativebinder_t routine, const std::string& altDeclaration);
  // Declares every routine on the compiler and marks the ones it accepted;
  // a refused header raises the compiler's registration error.
  void RegisterCompiler(TPSPascalCompiler& compiler);
  // Registers the marked routines on an executor; with all, every routine
  // (a loaded container lists the units whose routines it imports).
  void RegisterExec(TPSExec& exec, bool all = false) const;
  void ResetRegistered();
  const std::string& Name() const { return name_; }
  const std::vector<procedureitem_t>& Items() const { return items_; }

 private:
  std::vector<procedureitem_t> items_;
  std::string name_;
};

// Sorted without regard to case; from PS_InitProcedureLists to
// PS_FreeProcedureLists.
struct psunitless_t {
  bool operator()(const std::string& a, const std::string& b) const;
};
using psunitregistry_t = std::map<std::string, std::unique_ptr<TProcedureList>, psunitless_t>;
extern psunitregistry_t* ps_unitregistry;

void PS_InitProcedureLists();
void PS_FreeProcedureLists();
void PS_ResetProcedureMarks();
TProcedureList* PS_FindUnit(const std::string& name);

// The compiler's uses handler; accepted names go to usedUnits.
bool PS_OnUses(TPSPascalCompiler& compiler, const std::string& name,
               std::vector<std::string>& usedUnits);

// The routines of SYSTEM and of PS_FIXED.
void PSI_AddSystemRoutines(TProcedureList& unit);
void PSI_AddFixedRoutines(TProcedureList& unit);
// The date and time routines: the compiler's declarations (with the type
// TDateTime) and the routines every game-script executor registers.
void PSI_DeclareDateRoutines(TPSPascalCompiler& compiler);
void PSI_RegisterDateRoutines(TPSExec& exec);
// The break-point text of the last BreakPoint call.
extern std::string ps_breakpoint;

}  // namespace quarn
