#include "platform/aes_gcm.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "support/c_handle.hpp"

namespace velto::platform {
namespace {

constexpr std::string_view kMagic = "velto-sealed-v1\n";
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using CipherContext = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

int length_of(std::string_view s) {
  return static_cast<int>(s.size());
}

}  // namespace

bool is_sealed(std::string_view bytes) {
  return bytes.starts_with(kMagic);
}

Result<SealKey> random_seal_key() {
  SealKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    return fail("no random bytes for a key");
  return key;
}

Result<std::string> seal_with_key(const SealKey& key, std::string_view plain) {
  if (plain.size() > (1u << 30)) return fail("too large to encrypt");
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return fail("no random bytes for a nonce");
  CipherContext ctx(EVP_CIPHER_CTX_new());
  std::string out(kMagic);
  out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
  std::size_t body = out.size();
  out.resize(body + plain.size() + kTagSize);
  auto* into = reinterpret_cast<unsigned char*>(out.data());
  int n = 0, tail = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes_of(kMagic), length_of(kMagic)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), into + body, &n, bytes_of(plain), length_of(plain)) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), into + body + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          into + body + plain.size()) != 1) {
    return fail("cannot encrypt");
  }
  return out;
}

Result<std::string> open_with_key(const SealKey& key, std::string_view sealed) {
  if (!is_sealed(sealed) || sealed.size() < kMagic.size() + kNonceSize + kTagSize)
    return fail("not a sealed file");
  if (sealed.size() > (1u << 30)) return fail("too large to decrypt");
  std::string_view nonce = sealed.substr(kMagic.size(), kNonceSize);
  std::string_view cipher = sealed.substr(kMagic.size() + kNonceSize);
  std::string tag(cipher.substr(cipher.size() - kTagSize));
  cipher.remove_suffix(kTagSize);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  std::string plain(cipher.size(), '\0');
  auto* into = reinterpret_cast<unsigned char*>(plain.data());
  int n = 0, tail = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes_of(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes_of(kMagic), length_of(kMagic)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), into, &n, bytes_of(cipher), length_of(cipher)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), into + n, &tail) != 1) {
    return fail("the sealed file does not open with this user's key (changed or foreign)");
  }
  return plain;
}

}  // namespace velto::platform
