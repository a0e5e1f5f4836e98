// The document-start script: sets the hosted flag and exposes the command channel and the
// host's origins before the UI's first statement runs.
#pragma once

#include <string>

#include "config/host_config.hpp"

namespace velto::shell {

std::string host_script(const config::Origins& origins);

}  // namespace velto::shell
