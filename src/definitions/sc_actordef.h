#pragma once
// The actor definition language: thing types with properties, flags and
// state sequences, defined in ACTORDEF lumps and pak entries and written
// back as actor definitions.
//
//   ACTOR Imp2 : Imp 3010
//   {
//     Health 80
//     +FLOATBOB -SOLID
//     Seesound imp/sight
//     States
//     {
//     Spawn:
//       TROO AB 10 A_Look
//       Loop
//     Death:
//       TROO I 8 BRIGHT A_Scream
//       TROO J -1
//     }
//   }
//
// Actor definitions never write the tables themselves: each parsed actor is
// written as DeHackEd text (a Thing section, Frame sections for its new
// states and SubmitNewFrames) and read by the DeHackEd reader. The same
// texts carry thing-type aliases, DeHackEd includes, script blocks for the
// script manager and thinker declarations (invisible actors that run a
// script at an interval).
//
// Texts pass through the include preprocessor first, which also serves the
// other definition readers; sound names go through the SNDINFO aliases.
// Every problem is a warning naming the file and line, and reading goes on
// with the next actor.
#include <cstdint>
#include <string>

#include "base/d_morvel.h"
#include "base/sc_engine.h"
#include "definitions/sc_sndinfo.h"

namespace quarn {

// The tokenizer of actor definitions. Script blocks inside a text are read
// as raw lines, which the tokenizer does not count; the reader keeps the
// count so that messages name the right line.
class TActordefScriptEngine : public TScriptEngine {
 public:
  explicit TActordefScriptEngine(std::string_view text = std::string_view()) : TScriptEngine(text) {}

  // The raw rest of the current line after the character that ended the
  // last token, without its line end; empty when the token ended the line.
  std::string RestOfLine();
  // The whole next raw line; false at the end of the text.
  bool NextRawLine(std::string& line);
  // The 1-based line of the current token, raw lines included.
  int32_t CurrentLine() const { return Line + rawlines_; }

 private:
  int32_t rawlines_ = 0;
};

// ---------------------------------------------------------------------------
// Include preprocessor
// ---------------------------------------------------------------------------

// Set by a VANILLA_DEMO_OFF line in any definition text; never cleared. Old
// demos are then not played back.
extern bool vanilla_demo_off;

// The text with its #INCLUDE and #INCLUDE_ALL lines ({$INCLUDE ...} too)
// replaced by the pak texts they name, nested up to 30 levels, every line
// ended by CR LF and bytes of 128 and above dropped. The trace flag puts
// marker lines around each included text.
std::string SC_Preprocess(const std::string& text, bool trace);

// Names that game data may ask for: relative names inside the pak file
// system and the data folders, without a drive, a leading separator or "..".
bool SC_IsDataFileName(const std::string& name);

// ---------------------------------------------------------------------------
// Actor definitions
// ---------------------------------------------------------------------------

// Preprocesses the text (with the include trace under -devparm) and parses
// it. The source names the text in messages.
void SC_ParseActordefLump(const std::string& text, const std::string& source = "ACTORDEF");
// Parses a preprocessed text from start to end.
void SC_ActordefToDEH(const std::string& text, const std::string& source = "ACTORDEF");
// Start-up: the state names of STATEDEF, then every ACTORDEF lump in
// directory order (the start-up window's second bar counting them), then
// the pak entries ACTORDEF and ACTORDEF.txt, oldest first; the start-up
// window does not mirror what is printed meanwhile.
void SC_ParseActordefLumps();

// A thinker declaration: THINKER name [id] SCRIPT name [REPEAT n [TIMES] |
// REPEAT FOREVER] [INTERVAL tics].
struct thinkerdeclaration_t {
  std::string name;
  std::string script;
  int32_t id = -1;        // editor number of the generated actor
  int32_t repeat = 0;     // 0: for ever
  int32_t interval = 1;   // tics between calls
};
// Writes the invisible actor that calls A_RunScript every interval tics and
// parses it.
void SC_SubmitThinker(const thinkerdeclaration_t& declaration);

// One thing type as actor definition text (CR LF lines), with the states
// reachable from its labels.
std::string SC_MobjInfoToActordef(int32_t type);


// ---------------------------------------------------------------------------
// Script engine start-up
// ---------------------------------------------------------------------------

// Creates the sound alias list and the actor evaluator and registers the
// console commands that print and save the actor definitions.
void SC_Init();
// Frees the sound alias list, the state names and the actor evaluator.
void SC_ShutDown();

}  // namespace quarn
