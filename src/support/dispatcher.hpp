// Hands a task to the thread that owns a set of objects (the window's main loop in the host,
// a test loop in the tests). Must be safe to call from any thread.
#pragma once

#include <functional>

namespace velto {

using Task = std::function<void()>;
using Dispatcher = std::function<void(Task)>;

}  // namespace velto
