// The include preprocessor of the definition texts.
#include <unordered_map>

#include "base/i_system.h"
#include "base/w_pak.h"
#include "definitions/sc_actordef_local.h"

namespace quarn {

// Expand sets this when it meets the directive and nothing in this code clears it, so it stays
// true after the run that found it.
bool vanilla_demo_off = false;

namespace {

// The given text is level 1; texts at this level are not expanded.
constexpr int32_t kMaxIncludeDepth = 32;
// What one run may include in all: a few lines that include each other
// again and again would otherwise expand without end in time and memory.
constexpr int32_t kMaxIncludedTexts = 10000;
// 64 shifted left by 20 is 67,108,864 bytes; the warning in WithinBudget shifts back by 20 to
// print 64 MB.
constexpr size_t kMaxOutputBytes = size_t(64) << 20;

std::string DropHighBytes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The cast matters where char is signed: bytes from 128 up would be negative there and pass the
  // test.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 128) out += c;
  return out;
}

// Lines ended by CR, LF or CR LF; a last line without an end counts.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF is taken as one end. Without the skip "a\r\nb" would give an empty line between a and
    // b, and the line numbers after it would be too high.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class TPreprocessor {
 public:
  TPreprocessor(bool trace, sourcemap_t* map) : trace_(trace), map_(map) {}

  void Expand(const std::string& text, int32_t file);
  std::string out;

 private:
  // Adds one map entry per output line, so that the map's file and line lists run parallel to the
  // lines of out. The line passed in must not hold an end of its own.
  void Emit(const std::string& line, int32_t file, int32_t lineno) {
    out += line;
    out += "\r\n";
    if (map_ != nullptr) {
      map_->file.push_back(file);
      map_->line.push_back(lineno);
    }
  }
  // A text inserted as it is: its own line ends stay.
  void EmitRaw(const std::string& text, int32_t file) {
    out += text;
    if (map_ == nullptr) return;
    int32_t lineno = 1;
    // One entry per LF keeps the map in step with out. A last part without an end gets no entry
    // here; the empty line that Expand emits after an include closes it and brings the entry.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') continue;
      map_->file.push_back(file);
      map_->line.push_back(lineno++);
    }
  }
  // Returns the index under which the map entries refer to this name. A file included twice gets
  // two entries; without a map the index is unused, so 0 will do.
  int32_t AddFile(const std::string& name) {
    if (map_ == nullptr) return 0;
    map_->files.push_back(name);
    return static_cast<int32_t>(map_->files.size()) - 1;
  }

  // The text of an include, read once per run.
  const std::string& IncludedText(const std::string& name, bool all) {
    // The star keeps the joined texts of an include-all apart from the newest text of the same
    // name.
    const std::string key = (all ? "*" : "") + UpperCaseAscii(name);
    const auto found = texts_.find(key);
    if (found != texts_.end()) return found->second;
    // An empty result is kept too, so it is not read again. The returned reference stays valid
    // while nested includes add entries, because unordered_map keeps its elements in place.
    return texts_[key] = DropHighBytes(all ? PAK_ReadAllTexts(name) : PAK_ReadNewestText(name));
  }
  // False, with one warning per run, once the run has included its most.
  bool WithinBudget(const std::string& name, size_t bytes) {
    // Tested before the text is expanded, with its size added to what is already written: at 60 MB
    // of output a text of 4 MB still fits and one of 5 MB is refused.
    if (included_ < kMaxIncludedTexts && out.size() + bytes <= kMaxOutputBytes) return true;
    if (!overbudget_)
      I_WarningFmt("SC_Preprocess(): Include file %s skipped: one text may include at most %d texts and %d MB\r\n",
                   name, kMaxIncludedTexts, static_cast<int32_t>(kMaxOutputBytes >> 20));
    overbudget_ = true;
    return false;
  }

  bool trace_;
  sourcemap_t* map_;
  int32_t depth_ = 0;
  // The upper-case file names of the includes being expanded at this moment, outermost first; a
  // name found here would include itself.
  TDStringList stack_;
  std::unordered_map<std::string, std::string> texts_;
  int32_t included_ = 0;
  bool overbudget_ = false;
};

void TPreprocessor::Expand(const std::string& text, int32_t file) {
  if (++depth_ >= kMaxIncludeDepth) {
    I_WarningFmt("SC_Preprocess(): Include file maximum depth(%d) exceeded\r\n", depth_);
    // The early return must undo its own count as well, since the including text goes on with its
    // remaining lines at its own depth.
    --depth_;
    EmitRaw(text, file);
    return;
  }
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int32_t lineno = static_cast<int32_t>(n) + 1;
    // Cut at // first, so an include that is commented out is no directive. The name is in upper
    // case from here on.
    const std::string directive = UpperCaseAscii(TrimText(LeftOfString(line, "//")));
    // The blank at the end of each prefix matters: without it #INCLUDE would also match
    // #INCLUDE_ALL.
    const bool include = StartsWith(directive, "#INCLUDE ") || StartsWith(directive, "{$INCLUDE ") ||
                         StartsWith(directive, "{$INCLUDE} ");
    const bool includeall = StartsWith(directive, "#INCLUDE_ALL ") || StartsWith(directive, "{$INCLUDE_ALL ") ||
                            StartsWith(directive, "{$INCLUDE_ALL} ");
    if (include || includeall) {
      // {$INCLUDE "A.TXT"} leaves "A.TXT"} here; blanking the quotes and braces and trimming gives
      // A.TXT.
      std::string name = directive.substr(directive.find(' ') + 1);
      for (char& c : name)
        if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '{' || c == '}') c = ' ';
      name = TrimText(name);
      if (name.empty()) continue;
      if (!SC_IsDataFileName(name)) {
        I_WarningFmt("SC_Preprocess(): Include file %s refused: only names inside the game data are read\r\n", name);
        continue;
      }
      const std::string& included = IncludedText(name, includeall);
      // Entries are found by their file name, so a file is the same one
      // whatever folder the directive names.
      const std::string key = UpperCaseAscii(LastPathComponent(name));
      // An include with an empty text and one that is already open are both skipped, with the same
      // warning.
      if (included.empty() || stack_.IndexOf(key) >= 0) {
        I_WarningFmt("SC_Preprocess(): Invalid recoursive call of include file %s\r\n", name);
        continue;
      }
      if (!WithinBudget(name, included.size())) continue;
      ++included_;
      const std::string marker = "//---->" + LeftOfString(line, "//");
      stack_.Add(key);
      if (trace_) Emit(marker, file, lineno);
      Expand(included, AddFile(name));
      // Ends a last line that a text inserted as it is may have left open, so the next line of
      // this file starts on its own.
      Emit("", file, lineno);
      if (trace_) Emit(marker + " + <--- end of include", file, lineno);
      // Taken off again so that a later line may include the same file once more; only nesting is
      // refused.
      stack_.Delete(stack_.Count() - 1);
      continue;
    }
    // Unlike directive, this keeps a // comment, so the word counts only when it stands alone on
    // its line.
    const std::string whole = UpperCaseAscii(TrimText(line));
    if (whole == "VANILLA_DEMO_OFF" || whole == "#VANILLA_DEMO_OFF" || whole == "{$VANILLA_DEMO_OFF}") {
      vanilla_demo_off = true;
      continue;
    }
    Emit(line, file, lineno);
  }
  --depth_;
}

}  // namespace

// Takes a line number of the output, counted from 1. Where the map has no entry for it, the answer
// is the first file name, or ACTORDEF without one, with the output line itself.
std::string sourcemap_t::Where(int32_t outputline) const {
  const size_t k = static_cast<size_t>(outputline - 1);
  if (outputline >= 1 && k < file.size() && file[k] >= 0 && static_cast<size_t>(file[k]) < files.size())
    return FormatText("%s, line %d", files[static_cast<size_t>(file[k])], line[k]);
  return FormatText("%s, line %d", files.empty() ? std::string("ACTORDEF") : files[0], outputline);
}

std::string SC_PreprocessMapped(const std::string& text, bool trace, const std::string& source, sourcemap_t* map) {
  if (map != nullptr) {
    // Index 0 is the given text itself, which is why Expand starts with file 0; clearing the lists
    // lets a map be used again.
    map->files.assign(1, source);
    map->file.clear();
    map->line.clear();
  }
  TPreprocessor p(trace, map);
  p.Expand(DropHighBytes(text), 0);
  return p.out;
}

std::string SC_Preprocess(const std::string& text, bool trace) {
  return SC_PreprocessMapped(text, trace, "", nullptr);
}

// Accepts names relative to the game data: an empty name, a leading slash or backslash, a colon in
// second place as in C: and a path part that is exactly ".." are refused. A..B passes, X/../Y does
// not.
bool SC_IsDataFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::unique_ptr<TDStringList> parts = SplitByChars(name, "/\\");
  for (int32_t i = 0; i < parts->Count(); ++i)
    if (parts->Get(i) == "..") return false;
  return true;
}

}  // namespace quarn
