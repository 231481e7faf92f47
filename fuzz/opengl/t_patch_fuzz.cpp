/*
 * Hands the input to FuzzPicture as the bytes of a .PATCH picture.
 */
#include "picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quarn::fuzz::FuzzPicture(".PATCH", data, size);
}
