// What the host's end-to-end programs (and the soak benchmark) share: "ok"/"FAIL" lines with a
// count, the stand-in service's origins from the command line, and requests of the page through
// the bridge.
//   PROGRAM API_ORIGIN STORAGE_ORIGIN STREAMING_ORIGIN [ARTIFACT_DIR]
#pragma once

#include <filesystem>
#include <string>

#include "testsupport/window_driver.hpp"

namespace velto::testing {

// Prints one check's line; failed ones are counted.
void check(bool ok, const std::string& what, const std::string& detail = "");
int failure_count();

struct E2eSetup {
  config::HostConfig config;  // the built-in one on the service's origins, folders under root
  std::filesystem::path root;
  std::filesystem::path artifacts;
};

// Reads the command line (a usage line and null when it is wrong); root is emptied first.
// Without `with_artifacts` the command line ends after STREAMING and `artifacts` stays empty.
std::optional<E2eSetup> e2e_setup(int argc, char** argv, const std::string& name,
                                  bool with_artifacts = true);

// A request of the page through the bridge to the API; the answer's JSON text.
Result<std::string> bridged(WindowDriver& w, const std::string& method, const std::string& path,
                            const std::string& body_js = "null");

}  // namespace velto::testing
