#pragma once
// Sound file decoding: finds an external sound file in one of the formats
// libsndfile reads (Ogg Vorbis, FLAC, VOC, AU and the others) and turns it,
// or a FLAC or Ogg lump, into a 16-bit PCM WAV in memory, which the device
// layer then reads like any other WAV. libsndfile reads and writes through
// the program's own streams. No message on failure: callers fall back.
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/d_morvel.h"

namespace quarn {

// WAV, 16-bit PCM, little endian.
constexpr int32_t AUDIOLIB_OUTPUTFORMAT = 0x10010002;
// Samples read per conversion step.
constexpr int32_t AUDIOLIB_CHUNK = 4096;

// The five callbacks over a TDStream given as user data.
SF_VIRTUAL_IO& Audiolib_InitVirtualIO();
// For a RIFF WAVE image: the same file with only its first fmt, fact and
// data chunks, each length cut to the bytes that follow it (odd ones
// padded), and the RIFF length of the result. False, out empty, for other
// bytes.
bool Audiolib_CanonicalRIFF(const uint8_t* bytes, int32_t size, std::vector<uint8_t>& out);

// Opens an external sound file by name: in the game directories with
// preferewavnamesingamedirectory, else in the folder SOUNDS; nullptr when
// it does not open.
std::unique_ptr<TDStream> Audiolib_OpenSoundFile(const std::string& filename);
// For each file name, whether Audiolib_OpenSoundFile could open it: false
// only when it is certainly not there (one look at the folder for all).
std::vector<bool> Audiolib_MayOpenSoundFiles(const std::vector<std::string>& filenames);
// The compressed file names Audiolib_SearchSoundPAK tries for a sound, in
// its order.
std::vector<std::string> Audiolib_CompressedSoundNames(const std::string& name);
// The first of "%s.ogg", "%s.oga", "%s.flac", "%s.voc", "%s.au", "%s.snd"
// and the same with "ds" in front that opens (in the game directories with
// preferewavnamesingamedirectory, else in SOUNDS), converted; on success
// out holds the WAV at position 0 and the file's name is printed.
bool Audiolib_SearchSoundPAK(const std::string& name, std::unique_ptr<TDMemoryStream>& out, bool normalise);
// Converts sound bytes held in memory; on success *outdata is a new zone
// block (sound tag, owned by *outdata) holding the WAV, of outsize bytes.
bool Audiolib_DecodeSoundLump(const void* data, int32_t size, void** outdata, bool normalise, int32_t& outsize);
// Copies every frame from reader to writer; frames written. With the
// normalise flag, and always for float and Vorbis input, the loudest sample
// becomes full scale; a silent input gives 0.
int64_t Audiolib_ConvertData(SNDFILE* reader, SNDFILE* writer, const SF_INFO& info, bool normalise,
                             int32_t subtype);

}  // namespace quarn
