#pragma once
// The game-script compiler and executor, and the compiled-script container:
// "VZPS", version 103, the byte length n of the unit list, the list ("Quarn"
// then every used unit, each line ending in CR LF), then the compiled image.
// A text without the magic is a plain image that uses SYSTEM only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

constexpr int32_t VZPS_VERSION = 103;

// Where the bytes of a preprocessed text came from: from each segment's
// output offset on, the bytes are those of its file from its offset on.
struct pslinesegment_t {
  size_t outOffset;
  std::string file;  // empty for the main text
  size_t srcOffset;
};
struct pslinemap_t {
  std::vector<pslinesegment_t> segments;
  std::vector<std::pair<std::string, std::string>> texts;  // file, its text
  bool includedAny = false;
  // The file, 1-based row and column and 0-based position in that file of
  // an offset of the preprocessed text; false for an offset past the text.
  bool Translate(size_t out, std::string& file, uint32_t& row, uint32_t& col, int32_t& pos) const;
  const std::string* TextOf(const std::string& file) const;
};

// Live game-script compilers (at most one).
extern int32_t ps_compileractive;

class TZethCompiler : public TPSPascalCompiler {
 public:
  TZethCompiler();  // fatal when another one exists
  ~TZethCompiler() override;
  // Compiles a source into a container; the container is built also after
  // a failed compile (with an empty image).
  bool CompileScript(const std::string& source, std::string& container);
  const std::vector<std::string>& UsedUnits() const { return usedUnits_; }
  // The texts of the latest compile: the main one (empty name) and its
  // includes, which messages name as their module.
  const std::string* SourceText(const std::string& file) const { return lines_.TextOf(file); }

 private:
  std::vector<std::string> usedUnits_;
  pslinemap_t lines_;
};

// Instructions one run may execute before it ends with a run-time error.
constexpr int64_t PS_RUN_BUDGET = 100000000;

class TZethExec : public TPSExec {
 public:
  TZethExec();
  // A container or a plain image; false for another game's container, a
  // wrong version or a cut container.
  bool LoadData(std::string_view data) override;
  // Counts the instructions of the runs since ResetBudget; past
  // PS_RUN_BUDGET the run ends with a run-time error, so a looping script
  // cannot freeze the game.
  void StepHook() override;
  bool HasStepHook() const override { return true; }
  void ResetBudget(int64_t budget = PS_RUN_BUDGET) { budget_ = budget; }
  // Registers a unit's routines once per executor.
  void RegisterUnitOnce(const std::string& upperName);

 private:
  std::vector<std::string> units_;  // units registered so far
  int64_t budget_ = PS_RUN_BUDGET;
};

// The run-time classes of game scripts, from TObject on; every game-script
// executor imports its classes from here.
TPSRuntimeClassImporter& PS_ClassImporter();

// Registers the routines of the named unit (or of every unit for "ALL").
bool RegisterRTLUnit(const std::string& name, TZethExec& exec);

// The game's preprocessor: {$IFDEF}, {$IFNDEF}, {$ELSE}, {$ENDIF},
// {$DEFINE}, {$UNDEF}, {$I} and {$INCLUDE}; includes are pak texts found by
// file name, at most 30 deep, never a file that includes itself. Skipped
// text and directives become blanks so that rows and columns of the main
// text stay; unknown directives stay as comments. False with the error.
bool PS_Preprocess(const std::string& source, std::vector<std::string>& defines, std::string& out,
                   std::string& error, std::vector<std::string>& includes, pslinemap_t* lines = nullptr);

// Splits a container; false when it is not a well-formed one.
bool PS_SplitContainer(std::string_view data, std::vector<std::string>& units, std::string_view& image);

}  // namespace quarn
