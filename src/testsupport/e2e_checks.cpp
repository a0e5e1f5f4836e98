/*
 * Sets up end-to-end runs of the host's window and records their results. e2e_setup turns the
 * command line into a configuration over an emptied folder, from which a program starts its
 * window; bridged then sends requests from inside the page, and check prints and counts the
 * outcomes for failure_count. The count is shared by the whole process and has no lock, so checks
 * belong on one thread.
 */
#include "testsupport/e2e_checks.hpp"

#include <unistd.h>

#include <cstdio>

namespace velto::testing {
namespace {

int failures = 0;

}  // namespace

void check(bool ok, const std::string& what, const std::string& detail) {
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

int failure_count() {
  return failures;
}

std::optional<E2eSetup> e2e_setup(int argc, char** argv, const std::string& name,
                                  bool with_artifacts) {
  // argc includes the program's name, so 5 means three origins and the artifact folder.
  if (argc < (with_artifacts ? 5 : 4)) {
    std::fprintf(stderr, "usage: %s API STORAGE STREAMING%s\n", name.c_str(),
                 with_artifacts ? " ARTIFACT_DIR" : "");
    return std::nullopt;
  }
  std::vector<net::Origin> origins;
  for (int i = 1; i <= 3; ++i) {
    auto o = net::parse_origin(argv[i]);
    if (!o) {
      std::fprintf(stderr, "%s\n", o.error().c_str());
      return std::nullopt;
    }
    origins.push_back(*o);
  }
  auto root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  auto config = config_under(root, origins);
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return std::nullopt;
  }
  config->origins = {origins[0], origins[1], origins[2]};
  return E2eSetup{std::move(*config), root,
                  with_artifacts ? std::filesystem::path(argv[4]) : std::filesystem::path()};
}

Result<std::string> bridged(WindowDriver& w, const std::string& method, const std::string& path,
                            const std::string& body_js) {
  // body_js is pasted in as a JavaScript expression, not as a string; the default null sends
  // neither body nor headers.
  return w.eval("const { bridgeFetch } = await import('" + guest_module_path() + "');" +
                "const body = " + body_js + ";" +
                "const res = await bridgeFetch(__VELTO_HOST__.origins.api + '/api" + path +
                "', { method: '" + method +
                "', headers: body ? { 'content-type': 'application/json', "
                "'x-requested-via': 'veltowebapp' } : {}, body: body ? JSON.stringify(body) : "
                "undefined });"
                "return await res.json();");
}

}  // namespace velto::testing
