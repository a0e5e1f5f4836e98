// Shared by the window benchmarks: a document-start script that reports the first contentful
// paint (milliseconds on the page's clock plus the host's monotonic clock at arrival) through a
// script message handler, resident-memory readings from /proc, and the main loop's stalls.
#pragma once

#include <dirent.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Two paths race to report: the paint observer sends "fcp" and the frame poll sends "raf". The
// sent flag lets the first one through and drops the other, so a page load posts at most one
// message. With buffered set, the observer also receives a paint recorded before it was created.
inline const char* kPaintProbe = R"JS(
(() => {
  const report = (how) => {
    try { window.webkit.messageHandlers.veltoPaint.postMessage(how); } catch (e) {}
  };
  let sent = false;
  const once = (how) => { if (!sent) { sent = true; report(how); } };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.name === 'first-contentful-paint') once('fcp');
    }).observe({ type: 'paint', buffered: true });
  } catch (e) {}
  // Fallback when paint timing is not offered: the frame after the UI first put content in #root.
  const poll = () => {
    const root = document.getElementById('root');
    if (root && root.childElementCount > 0) requestAnimationFrame(() => requestAnimationFrame(() => once('raf')));
    else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
})();
)JS";

// Seconds and nanoseconds are joined in 64 bits: 12 s and 345 ns give 12000000345.
inline long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// Gives 0 when the status file cannot be opened, as after the process has ended, or has no VmRSS
// line.
inline long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The label takes six characters; stol then skips the blanks and stops at the unit, so "VmRSS:
    // 1234 kB" gives 1234.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The direct children of a process (the web view's helper processes).
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = readdir(proc)) {
    // Entries that are not processes, such as "self" or "meminfo", turn into 0 here and are
    // skipped.
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are read after the last one: "812 (a) b) S 700" gives state S and parent 700. A
    // process that ended since the listing leaves no text and is skipped.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      out.push_back(pid);
  }
  closedir(proc);
  return out;
}

// Resident memory of the direct children.
inline long children_rss_kib(pid_t parent) {
  // Grandchildren are not counted, and pages shared between children count once for each of them.
  long total = 0;
  for (pid_t child : children_of(parent))
    total += rss_kib(child);
  return total;
}

// Holds the first paint report. attach() hands this object's address to the signal, so it must
// stay in place for as long as messages can arrive.
struct PaintWatch {
  bool painted = false;
  long long at_ns = 0;
  std::string how;

  void attach(WebKitUserContentManager* content) {
    // The name must match the one the probe script posts to and the detail of the signal below.
    webkit_user_content_manager_register_script_message_handler(content, "veltoPaint");
    g_signal_connect(
        content, "script-message-received::veltoPaint",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
          auto* watch = static_cast<PaintWatch*>(self);
          // The first message wins; a later one, for instance from a reloaded page, leaves the
          // recorded time alone.
          if (watch->painted) return;
          watch->painted = true;
          // The clock is read before the message is converted, which keeps the conversion out of
          // the measurement.
          watch->at_ns = monotonic_ns();
          JSCValue* value = webkit_javascript_result_get_js_value(result);
          char* text = jsc_value_to_string(value);
          watch->how = text != nullptr ? text : "";
          // The string was allocated for the caller; g_free also accepts null.
          g_free(text);
        }),
        this);
  }
};

// Runs the default main loop on the calling thread until done() holds or the time is up. done() is
// asked once more at the end, so a condition met in the same round as the deadline still counts as
// success.
template <typename Done>
inline bool iterate_until(Done done, std::chrono::milliseconds timeout) {
  bool expired = false;
  guint deadline = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        // Returning this destroys the source, which is why the deadline is removed by hand further
        // down only when it has not fired.
        return G_SOURCE_REMOVE;
      },
      &expired);
  // The iteration below blocks until some source is ready. This empty tick wakes it about every 20
  // ms, so done() is checked again even when nothing else happens.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !expired)
    g_main_context_iteration(nullptr, TRUE);
  // Neither timer may outlive the call: the deadline writes to a local variable, and the tick
  // would go on waking the loop.
  g_source_remove(tick);
  if (!expired) g_source_remove(deadline);
  return done();
}

// The condition is never met, so the deadline alone ends the wait.
inline void iterate_for(std::chrono::milliseconds duration) {
  iterate_until([] { return false; }, duration);
}

// The gaps between the ticks of a 1 ms timer on the default main loop: how long the loop was
// held up at a time while something ran.
class LoopGaps {
 public:
  // The timer holds a pointer to this object and has to be gone before the object is.
  ~LoopGaps() { stop(); }

  void start() {
    gaps_.clear();
    last_ = g_get_monotonic_time();
    source_ = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<LoopGaps*>(data);
          // The clock counts microseconds, so an undisturbed tick records about 1000 and a loop
          // held up for 70 ms about 70000.
          gint64 now = g_get_monotonic_time();
          self->gaps_.push_back(now - self->last_);
          self->last_ = now;
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  void stop() {
    if (source_ != 0) g_source_remove(source_);
    // Zero marks the timer as stopped, which makes a second stop(), such as the destructor's, do
    // nothing.
    source_ = 0;
  }

  double longest_ms() const {
    if (gaps_.empty()) return 0;
    return static_cast<double>(*std::max_element(gaps_.begin(), gaps_.end())) / 1000.0;
  }

  // The 99th percentile and the number of gaps over 50 ms.
  std::string summary() const {
    if (gaps_.empty()) return "no ticks";
    std::vector<gint64> sorted = gaps_;
    std::sort(sorted.begin(), sorted.end());
    // The index stays below the size: 200 gaps give 198, the second largest, and a single gap
    // gives 0.
    double p99 = static_cast<double>(sorted[sorted.size() * 99 / 100]) / 1000.0;
    // The limit is 50 ms in microseconds; a gap of exactly 50 ms is not counted.
    auto over = std::count_if(sorted.begin(), sorted.end(), [](gint64 g) { return g > 50000; });
    char text[128];
    std::snprintf(text, sizeof text, "99th percentile %.1f ms, %ld gaps over 50 ms of %zu", p99,
                  static_cast<long>(over), sorted.size());
    return text;
  }

 private:
  std::vector<gint64> gaps_;
  gint64 last_ = 0;
  guint source_ = 0;
};

}  // namespace bench
