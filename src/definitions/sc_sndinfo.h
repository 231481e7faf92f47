#pragma once
// Sound aliases from SNDINFO lumps and files.
namespace quarn {

// Every SNDINFO lump, in lump order.
void SC_ParseSndInfoLumps();

}  // namespace quarn
