#include <fcntl.h>
#include <glib.h>
#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/aes_gcm.hpp"
#include "platform/platform.hpp"
#include "support/c_handle.hpp"

namespace velto::platform {
namespace {

std::string errno_text(int err) {
  return std::strerror(err);
}

// The jar's key in the secret store: one item of this schema, its secret the key in base64.
const SecretSchema kKeySchema = {
    "com.veltomusic.desktop.CookieJarKey",
    SECRET_SCHEMA_NONE,
    {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};
constexpr const char* kKeyPurpose = "cookie-jar";
constexpr const char* kKeyLabel = "Velto Music sign-in encryption key";

using GErrorHandle = CHandle<GError, g_error_free>;
using SecretText = CHandle<gchar, secret_password_free>;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::filesystem::path user_data_dir(const std::string& identifier, const std::string&) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

std::filesystem::path user_cache_dir(const std::string& identifier, const std::string&) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

std::string cookie_jar_file_name() {
  return "cookies.txt";
}

Result<bool> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
  std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
  }
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    Fd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.fd < 0) return fail("cannot write " + temp.string() + ": " + errno_text(errno));
    if (::fchmod(out.fd, 0600) != 0) return fail("cannot restrict " + temp.string());
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
      ssize_t n = ::write(out.fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("cannot write " + temp.string() + ": " + errno_text(errno));
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (::fsync(out.fd) != 0)
      return fail("cannot flush " + temp.string() + ": " + errno_text(errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return fail("cannot replace " + path.string() + ": " + errno_text(errno));
  }
  Fd folder{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) ::fsync(folder.fd);
  return true;
}

struct Sealer::State {
  std::mutex mutex;
  std::optional<SealKey> key;
  bool store_unavailable = false;

  ~State() {
    if (key) OPENSSL_cleanse(key->data(), key->size());
  }

  void give_up(const GError* error) {
    store_unavailable = true;
    std::fprintf(stderr,
                 "Velto Music: the desktop's secret store is not available (%s); the cookie jar "
                 "is kept unencrypted, readable by this user only\n",
                 error != nullptr ? error->message : "no answer");
  }

  // The key from the store; when it holds none and `create` is set, a new one stored there.
  // Nothing when the store cannot be reached (then not asked again by this object).
  const SealKey* get(bool create) {
    if (key) return &*key;
    if (store_unavailable) return nullptr;
    GError* raw = nullptr;
    SecretText found(
        secret_password_lookup_sync(&kKeySchema, nullptr, &raw, "purpose", kKeyPurpose, nullptr));
    GErrorHandle error(raw);
    if (error) {
      give_up(error.get());
      return nullptr;
    }
    if (found) {
      gsize size = 0;
      CHandle<guchar, g_free> decoded(g_base64_decode(found.get(), &size));
      if (size == kSealKeySize) {
        key.emplace();
        std::memcpy(key->data(), decoded.get(), kSealKeySize);
        OPENSSL_cleanse(decoded.get(), size);
        return &*key;
      }
      if (decoded) OPENSSL_cleanse(decoded.get(), size);
      // Not a key of ours: replaced below when a jar is written.
    }
    if (!create) return nullptr;
    auto fresh = random_seal_key();
    if (!fresh) return nullptr;
    SecretText encoded(g_base64_encode(fresh->data(), fresh->size()));
    gboolean stored =
        secret_password_store_sync(&kKeySchema, SECRET_COLLECTION_DEFAULT, kKeyLabel, encoded.get(),
                                   nullptr, &raw, "purpose", kKeyPurpose, nullptr);
    OPENSSL_cleanse(encoded.get(), std::strlen(encoded.get()));
    error.reset(raw);
    if (!stored) {
      give_up(error.get());
      OPENSSL_cleanse(fresh->data(), fresh->size());
      return nullptr;
    }
    key = *fresh;
    OPENSSL_cleanse(fresh->data(), fresh->size());
    return &*key;
  }
};

Sealer::Sealer() : state_(std::make_unique<State>()) {}
Sealer::~Sealer() = default;

Result<std::string> Sealer::seal(std::string_view plain) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const SealKey* key = state_->get(/*create=*/true);
  if (key == nullptr) return std::string(plain);
  return seal_with_key(*key, plain);
}

Result<std::string> Sealer::unseal(std::string_view sealed) {
  if (!is_sealed(sealed)) return std::string(sealed);
  std::lock_guard<std::mutex> lock(state_->mutex);
  const SealKey* key = state_->get(/*create=*/false);
  if (key == nullptr) {
    return fail(state_->store_unavailable
                    ? "it is encrypted and the desktop's secret store is not available"
                    : "it is encrypted with a key the desktop's secret store no longer holds");
  }
  return open_with_key(*key, sealed);
}

std::string system_proxy_for(std::string_view, std::string_view) {
  return "";
}

void attach_console_output() {}

unsigned long process_id() {
  return static_cast<unsigned long>(::getpid());
}

}  // namespace velto::platform
