#pragma once
// The actor definition language: ACTORDEF lumps and files.
namespace quarn {

// The script engine of the actor definitions, and its release.
void SC_Init();
void SC_ShutDown();
// Every ACTORDEF lump, in lump order.
void SC_ParseActordefLumps();

}  // namespace quarn
