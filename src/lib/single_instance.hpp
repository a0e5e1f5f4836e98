// One running copy per data folder: the first launch holds the folder, a later launch hands it
// its link (or nothing) and ends; the first brings its window forward and opens the link. Two
// copies would overwrite each other's cookie jar.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velto {

// Creates the per-user data folder readable by its owner only, and tightens one that exists.
Result<bool> prepare_data_folder(const std::filesystem::path& dir);

class SingleInstance {
 public:
  // Claims the data folder for this process (the folder must exist).
  static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& data_dir);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // True for the launch that holds the folder.
  bool first() const { return first_; }

  // A later launch's request: its link, or empty when it was given none.
  using Request = std::function<void(const std::string& link)>;

  // First launch: from now on, each later launch's request runs on the main loop.
  void listen(Request on_request);

  // A later launch: hands the first one its link (may be empty), which brings its window forward
  // and opens the link; true when the first was reached.
  bool ask_first(std::string_view link = {}) const;

  // The longest request a later launch may send.
  static constexpr std::size_t kMaxRequest = 4096;

 private:
  SingleInstance() = default;
  static int accept_request(int fd, unsigned condition, void* self);
  static int read_request(int fd, unsigned condition, void* reading);

  bool first_ = false;
#ifdef _WIN32
  void* mutex_ = nullptr;  // the named mutex that marks the first launch
#endif
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_ = 0;
  std::filesystem::path socket_path_;
  Request on_request_;
#ifdef _WIN32
  void* window_ = nullptr;  // the first launch's message-only window that takes requests
#endif
};

}  // namespace velto
