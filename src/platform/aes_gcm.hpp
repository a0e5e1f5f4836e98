// Authenticated encryption of a small file's bytes with AES-256-GCM (OpenSSL's EVP). The sealed
// form: a fixed magic line, a 12-byte random nonce, the cipher text and the 16-byte tag; the magic
// is authenticated too, so any changed, added or missing byte is refused.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velto::platform {

inline constexpr std::size_t kSealKeySize = 32;
using SealKey = std::array<unsigned char, kSealKeySize>;

// True when the bytes start like a sealed file (whether or not they open).
bool is_sealed(std::string_view bytes);

Result<SealKey> random_seal_key();
Result<std::string> seal_with_key(const SealKey& key, std::string_view plain);
Result<std::string> open_with_key(const SealKey& key, std::string_view sealed);

}  // namespace velto::platform
