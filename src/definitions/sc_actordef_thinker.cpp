// Thinker declarations: an invisible actor whose spawn states run a script
// every interval tics, for ever or a number of times.
#include "base/i_system.h"
#include "definitions/sc_actordef.h"

namespace quarn {

// Writes the thinker as ordinary actor text and hands it to the actor parser, so it takes the same
// path as an actor in a definition lump.
void SC_SubmitThinker(const thinkerdeclaration_t& declaration) {
  const thinkerdeclaration_t& d = declaration;
  if (d.repeat < 0) {
    I_WarningFmt("SC_SubmitThinker(): Thinker %s has negative repeat count=%d\r\n", d.name, d.repeat);
    return;
  }
  // The interval becomes the duration of the state, which must be positive for the script to wait
  // between runs.
  if (d.interval <= 0) {
    I_WarningFmt("SC_SubmitThinker(): Thinker %s has invalid interval=%d\r\n", d.name, d.interval);
    return;
  }
  std::string text;
  auto line = [&](const std::string& l) {
    text += "\r\n";
    text += l;
  };
  line(FormatText("actor %s %d", d.name, d.id));
  line("{");
  for (const char* property : {"Health 10000", "Radius 128", "Height 128", "Speed 0", "Mass 1000", "DONTDRAW"})
    line(std::string("    ") + property);
  line("    States");
  line("    {");
  line("    Spawn:");
  const std::string call = FormatText("        NULL A %d A_RunScript(%s)", d.interval, d.script);
  // A repeat of 3 writes three equal states and Stop; 0 means for ever and writes one state and
  // Loop.
  if (d.repeat > 0) {
    for (int32_t i = 0; i < d.repeat; ++i) line(call);
    line("        Stop");
  } else {
    line(call);
    line("        Loop");
  }
  line("    }");
  line("}");
  SC_ParseActordefLump(text, "THINKER " + d.name);
}

}  // namespace quarn
