// std::unique_ptr aliases for C handles, so every handle has exactly one release path.
#pragma once

#include <memory>

namespace velto {

template <auto Release>
struct CallRelease {
  template <typename T>
  void operator()(T* handle) const noexcept {
    if (handle != nullptr) Release(handle);
  }
};

template <typename T, auto Release>
using CHandle = std::unique_ptr<T, CallRelease<Release>>;

}  // namespace velto
