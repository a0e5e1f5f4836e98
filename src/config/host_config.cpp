/*
 * Builds the host configuration from the build settings and the asset table, and can run a builder
 * on a thread with a chosen stack size. Origins and the entry document are checked before anything
 * is filled in, so a failure yields a message and no half-built configuration. For the threaded
 * run, the caller keeps a job on its own stack, the thread writes the result into it, and the join
 * makes that result ready to read.
 */
#include "config/host_config.hpp"

#include <pthread.h>

#include <cstring>
#include <optional>

#include "assets/asset_store.hpp"
#include "config/build_settings.hpp"
#include "media/now_playing.hpp"
#include "platform/platform.hpp"

namespace velto::config {

BuildSettings built_in_settings() {
  return BuildSettings{build::kApiOrigin, build::kStorageOrigin, build::kStreamingOrigin,
                       build::kDebugTools};
}

std::filesystem::path HostConfig::cookie_jar_path() const {
  return data_dir / platform::cookie_jar_file_name();
}

Result<HostConfig> build_host_config(const BuildSettings& settings,
                                     const assets::AssetTable& assets) {
  // The three origins are parsed separately so that the message names the setting that is wrong.
  auto api = net::parse_origin(settings.api_origin);
  if (!api) return fail("API origin: " + api.error());
  auto storage = net::parse_origin(settings.storage_origin);
  if (!storage) return fail("storage origin: " + storage.error());
  auto streaming = net::parse_origin(settings.streaming_origin);
  if (!streaming) return fail("streaming origin: " + streaming.error());

  if (assets::AssetStore(assets).find(assets::AssetStore::kEntryKey) == nullptr) {
    return fail("the asset store has no entry document (index.html)");
  }

  HostConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.description = kDescription;
  config.executable_name = kExecutableName;
  config.window = WindowConfig{"main", "Velto Music", 800, 600, std::string(kAssetOrigin) + "/"};
  // A copy, because bridge_operations() returns a reference to one shared constant list and more
  // names are added here.
  std::vector<std::string> operations = bridge_operations();
  const auto& media = media::media_operations();
  operations.insert(operations.end(), media.begin(), media.end());
  // The window name here matches the label given to WindowConfig above, so change the two
  // together.
  config.capability =
      Capability{"default", {"main"}, std::move(operations), {*api, *storage, *streaming}};
  config.capability.operations.push_back(kDesktopNotifyOperation);
  config.origins = Origins{*api, *storage, *streaming};
  config.asset_scheme = kAssetScheme;
  config.asset_origin = kAssetOrigin;
  config.data_dir = platform::user_data_dir(config.identifier, config.product_name);
  config.cache_dir = platform::user_cache_dir(config.identifier, config.product_name);
  config.debug_tools = settings.debug_tools;
  // Stores a pointer, so the table must outlive this configuration and its copies.
  config.assets = &assets;
  // Share links are the app's paths on the public web origin the UI build names in its entry
  // document, so the host opens exactly the links this build creates.
  config.links.route_patterns = desktop::built_in_route_patterns();
  // A failed decompression or a missing canonical link does not fail the build: the origin stays
  // empty, and parse_launch_link then refuses http and https links.
  if (const auto* entry = assets::AssetStore(assets).find(assets::AssetStore::kEntryKey)) {
    if (auto html = assets::AssetStore::decompress(*entry))
      config.links.public_web_origin = desktop::public_web_origin_of(*html);
  }
  return config;
}

namespace {

struct ConfigJob {
  const ConfigBuilder* builder;
  std::optional<Result<HostConfig>> result;
};

// Exceptions are turned into failures here because one that left a thread's start function could
// not reach the caller waiting in the join.
void* run_config_job(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->result.emplace((*job->builder)());
  } catch (const std::exception& e) {
    job->result.emplace(fail(std::string("building the configuration failed: ") + e.what()));
  } catch (...) {
    job->result.emplace(fail("building the configuration failed"));
  }
  return nullptr;
}

}  // namespace

Result<HostConfig> build_on_thread(const ConfigBuilder& builder, std::size_t stack_size) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fail("cannot create the configuration thread");
  // The error is kept in rc instead of returned at once, so the attributes are destroyed on both
  // paths. pthread calls return their error number and do not report it through errno, hence
  // strerror(rc) below.
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  ConfigJob job{&builder, std::nullopt};
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_config_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return fail(std::string("cannot create the configuration thread: ") + std::strerror(rc));
  }
  // The thread uses job and builder through pointers into the caller's frames, so this function
  // must not return before the thread has ended.
  pthread_join(thread, nullptr);
  if (!job.result) return fail("the configuration thread produced nothing");
  return std::move(*job.result);
}

}  // namespace velto::config
