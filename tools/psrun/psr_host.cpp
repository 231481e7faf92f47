/*
 * Turns script source into an image string and runs such an image, gathering what the script
 * prints in memory. The compile step declares the print procedures and the run step binds native
 * methods to them, so a change to one side needs the same change to the other. Only the image
 * passes between the two steps.
 */
#include "psr_host.h"

#include "scriptlang/ps_compiler.h"
#include "scriptlang/ps_defs.h"
#include "scriptlang/ps_runtime.h"

namespace quarn {

namespace {

struct TOutput {
  std::string text;
  void Write(std::string s) { text += s; }
  void WriteLn(std::string s) {
    text += s;
    text += '\n';
  }
};

}  // namespace

bool PSR_Compile(const std::string& source, std::string& image, std::vector<std::string>& messages) {
  TPSPascalCompiler c(GameKeywords, GameKeywordCount);
  c.OnUses = [](TPSPascalCompiler* comp, const std::string& unit) {
    if (unit == "SYSTEM") {
      comp->AddFunctionFromHeader("procedure Write(s: String);");
      comp->AddFunctionFromHeader("procedure WriteLn(s: String);");
    }
    return true;
  };
  bool ok = c.Compile(source);
  messages.clear();
  // Messages are copied even when the compile succeeds; PSR_Run then drops them.
  for (int32_t i = 0; i < c.GetMessageCount(); ++i) messages.push_back(c.GetMessage(i)->FullText());
  image.clear();
  return ok && c.GetOutput(image);
}

psrrun_t PSR_RunImage(const std::string& image, int64_t stackLimit) {
  psrrun_t r;
  // Declared before exec, so it is destroyed after the executor that was given its address.
  TOutput out;
  TPSExec exec;
  if (stackLimit > 0) exec.StackLimit = stackLimit;
  RegisterNativeMethod(exec, &out, "WRITE", &TOutput::Write);
  RegisterNativeMethod(exec, &out, "WRITELN", &TOutput::WriteLn);
  if (!exec.LoadData(image)) {
    r.exitCode = 1;
    r.error = "psrun: the image does not load: " + RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam);
    return r;
  }
  if (!exec.Run()) {
    r.exitCode = 2;
    std::string name;
    TPSProcRec* p = exec.GetProcedure(exec.ExceptionProcNo);
    // Only a non-external record may be cast to read ExportName; otherwise the text shows just the
    // number.
    if (p && !p->IsExternal()) name = static_cast<TPSInternalProcRec*>(p)->ExportName;
    r.error = "psrun: run-time error: " + RuntimeErrorToText(exec.ErrorCode, exec.ErrorParam) +
              " in procedure " + std::to_string(exec.ExceptionProcNo) +
              (name.empty() ? std::string() : " (" + name + ")") + " at position " +
              std::to_string(exec.ExceptionPos);
  }
  // Also reached after a run-time error, so text printed before the failure is kept.
  r.output = std::move(out.text);
  return r;
}

psrrun_t PSR_Run(const std::string& source, int64_t stackLimit) {
  std::string image;
  std::vector<std::string> messages;
  if (!PSR_Compile(source, image, messages)) {
    psrrun_t r;
    r.exitCode = 1;
    for (const std::string& m : messages) r.error += m + "\n";
    return r;
  }
  return PSR_RunImage(image, stackLimit);
}

}  // namespace quarn
