#pragma once
// CRC-32 of the ZIP and PNG formats (reflected polynomial 0xEDB88320,
// start value 0xFFFFFFFF, final complement) and its texts, which name and
// check cached files and recognise data by content.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn {

// One table-driven step over one byte of the running (uncomplemented) CRC.
uint32_t M_CRC32Update(uint8_t b, uint32_t crc);

// The CRC-32 of size bytes continued from the CRC of what came before
// (0 for a first block): M_CRC32(M_CRC32(0, a, n), b, m) is the CRC-32 of
// a and then b.
uint32_t M_CRC32(uint32_t crc, const void* buffer, size_t size);

// The low 16 bits as 4 lower-case hexadecimal digits.
std::string M_Hex16Text(uint32_t value);
// 8 lower-case hexadecimal digits, the high half first.
std::string M_Hex32Text(uint32_t value);

// The CRC text of a block: "DEADDEAD" (no CRC) when size <= 0.
std::string M_BufferCRC32(const void* buffer, int32_t size);

// The CRC text of a lump of the lump directory: "DEADDEAD" for a negative
// lump number, "00000000" for an empty lump. The lump is left cached with
// the cache tag, so that clearing the cache frees it.
std::string M_LumpCRC32(int32_t lump);

}  // namespace quarn
