#pragma once
// Sound aliases from SNDINFO lumps and pak entries: actor definitions name
// sounds by logical names such as imp/sight, the sound table knows them by
// lump names of at most 8 characters.
//
//   imp/sight   dssgtsit     // SNDINFO: a logical name and a lump name
//   imp/pain  = dspopain     // "=" separates as a blank does
//
// The actor definitions map every sound field through SC_SoundAlias, and the
// sound table's name look-up maps every name it is given.
#include <string>

#include "base/d_morvel.h"

namespace quarn {

// NAME=LUMP entries, upper case; the first definition of a name wins. From
// SC_InitSoundAliases (SC_Init) to SC_ShutDownSoundAliases (SC_ShutDown).
extern TDStringList* soundaliases;

void SC_InitSoundAliases();
void SC_ShutDownSoundAliases();
// Start-up: the aliases of every SNDINFO lump in directory order, then of
// the pak entries SNDINFO and SNDINFO.txt (preprocessed), oldest first.
void SC_ParseSndInfoLumps();
// The lump name to use for a sound name (imp/sight -> DSSGTSIT), after one
// further alias step where the first value is itself a logical name; a name
// of at most 8 characters without "/" and without an alias as written; "0"
// (no sound) with a warning when nothing fits.
std::string SC_SoundAlias(const std::string& name);
// Double quotes and braces become blanks, "\" becomes "/", a..z upper case.
std::string SC_NormalizeSoundName(const std::string& text);

}  // namespace quarn
