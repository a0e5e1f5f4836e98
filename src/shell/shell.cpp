/*
 * Turns a configured window into a WindowSpec, leaving geometry_file empty.
 */
#include "shell/shell.hpp"

namespace velto::shell {

WindowSpec window_spec(const config::WindowConfig& window) {
  return WindowSpec{window.label, window.title, window.width, window.height, window.url, {}};
}

}  // namespace velto::shell
