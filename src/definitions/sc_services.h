// The services this library calls in the layers above it. Each table is
// filled with defaults that stand for the service being absent, so a call
// site calls without a test; the program fills every table when it starts (D_WireServices).
#pragma once

#include <cstdint>
#include <string>

#include "definitions/deh_main.h"
#include "definitions/sc_evaluate.h"

namespace quarn {

// What the definitions and the play simulation need from the script integration: the scripts found in the data, and the
// map and world variables.
struct sc_scriptservices_t {
  // Where script blocks go: the script manager's list of sources (kind 0 a
  // plain script, 1 a global unit-style one) and its compiled scripts, read
  // from the folder SCRIPTS. Set by the script integration; by default the
  // blocks are read and dropped.
  void (*PS_AddSourceScript)(const std::string& name, const std::string& source,
                             int32_t kind) = [](const std::string&, const std::string&, int32_t) {};
  void (*PS_AddCompiledScript)(const std::string& name, const std::string& file) = [](const std::string&,
                                                                                      const std::string&) {};
  // The map and world variables of the script integration, by name. By default
  // they give empty texts and 0.
  std::string (*GetMapString)(const std::string& name) = [](const std::string&) -> std::string {
    return std::string();
  };
  int32_t (*GetMapInteger)(const std::string& name) = [](const std::string&) -> int32_t { return 0; };
  float (*GetMapFloat)(const std::string& name) = [](const std::string&) -> float { return 0.0f; };
  std::string (*GetWorldString)(const std::string& name) = [](const std::string&) -> std::string {
    return std::string();
  };
  int32_t (*GetWorldInteger)(const std::string& name) = [](const std::string&) -> int32_t { return 0; };
  float (*GetWorldFloat)(const std::string& name) = [](const std::string&) -> float { return 0.0f; };
  // Setters of the script integration's map and world variables.
  void (*SetMapString)(const std::string& name, const std::string& value) = [](const std::string&, const std::string&) {
  };
  void (*SetMapInteger)(const std::string& name, int32_t value) = [](const std::string&, int32_t) {};
  void (*SetMapFloat)(const std::string& name, float value) = [](const std::string&, float) {};
  void (*SetWorldString)(const std::string& name, const std::string& value) = [](const std::string&,
                                                                                 const std::string&) {};
  void (*SetWorldInteger)(const std::string& name, int32_t value) = [](const std::string&, int32_t) {};
  void (*SetWorldFloat)(const std::string& name, float value) = [](const std::string&, float) {};
};
extern sc_scriptservices_t SC_Scripts;

// What the expression evaluator needs from the play simulation: the fields of an actor.
struct sc_playservices_t {
  // What the map-object unit offers the evaluator and the parameter lists.
  // The defaults read as absent: fields 0, flags false, no custom parameters.
  int32_t (*SC_ActorField)(const mobj_t* actor, actorfield_t field) = [](const mobj_t*, actorfield_t) -> int32_t {
    return 0;
  };
  // The flag named as in the actor definitions, with or without its prefix.
  bool (*P_CheckMobjFlag)(const mobj_t* actor,
                          const std::string& flag) = [](const mobj_t*, const std::string&) -> bool { return false; };
  // The custom parameter of that name; false when there is none.
  bool (*P_FindMobjCustomParam)(const mobj_t* actor, const std::string& name, int32_t& value) =
      [](const mobj_t*, const std::string&, int32_t&) -> bool { return false; };
  // The object's target; nullptr when none.
  const mobj_t* (*P_MobjTarget)(const mobj_t* actor) = [](const mobj_t*) -> const mobj_t* { return nullptr; };
};
extern sc_playservices_t SC_Play;

// What the patch reader needs from the front end: the texts a patch replaces.
struct sc_frontendservices_t {
  // The texts belong to the subsystems that show them. Their owner sets this
  // before DEH_Init runs; DEH_Init calls it to register every key in order.
  void (*DEH_AddStrings)(dehstringtable_t& table) = [](dehstringtable_t&) {};
};
extern sc_frontendservices_t SC_FrontEnd;

// What the definitions and the renderer need from the program: its version texts.
struct sc_programservices_t {
  // The engine's version and build texts for the writer's header line; empty
  // while the start-up has not set them.
  std::string (*D_VersionText)() = []() -> std::string { return std::string(); };
  std::string (*D_BuildText)() = []() -> std::string { return std::string(); };
};
extern sc_programservices_t SC_Program;

}  // namespace quarn
