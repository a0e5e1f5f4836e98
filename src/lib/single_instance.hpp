// One running copy per data folder: the first launch holds the folder, a later launch asks it to
// bring its window forward and ends. Two copies would overwrite each other's cookie jar.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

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

  // First launch: from now on, each later launch's request runs `bring_forward` on the main loop.
  void listen(std::function<void()> bring_forward);

  // A later launch: asks the first one to bring its window forward; true when it was reached.
  bool ask_first_forward() const;

 private:
  SingleInstance() = default;
  static int accept_request(int fd, unsigned condition, void* self);

  bool first_ = false;
#ifdef _WIN32
  void* mutex_ = nullptr;  // the named mutex that marks the first launch
#endif
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_ = 0;
  std::filesystem::path socket_path_;
  std::function<void()> bring_forward_;
};

}  // namespace velto
