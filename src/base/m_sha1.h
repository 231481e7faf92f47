#pragma once
// SHA-1 digests (FIPS 180-1), used to name generated files by content.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarn {

constexpr int32_t SHA1DIGESTSIZE = 20;

// The digest of size bytes into 20 bytes.
void M_Sha1Digest(const void* buffer, size_t size, uint8_t digest[SHA1DIGESTSIZE]);

// The digest of size bytes as a 20-character text of the raw digest bytes
// (not hexadecimal); size <= 0 digests the empty message.
std::string M_Sha1DigestString(const void* buffer, int32_t size);

}  // namespace quarn
