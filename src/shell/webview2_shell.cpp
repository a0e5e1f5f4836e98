// WebView2 backend of the window shell (Windows): one Win32 window holding a WebView2 controller.
//
// The documents' origin is the virtual host https://velto.localhost: every request to it is
// answered through WebResourceRequested (assets and command-channel calls), so nothing under it
// reaches the network. Requests and navigations are only adapted here to the page-call layer's
// records; the layer decides and answers. WebView2's handler interfaces are implemented here by
// hand (no WRL with MinGW-w64).
#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "WebView2.h"
#include "desktop/window_geometry.hpp"
#include "platform/message_window_windows.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"

namespace velto::shell {
namespace {

// The range from WM_APP up is free for an application's own messages, so this cannot collide with
// a system message reaching the task window.
constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"VeltoMusicWindow";
constexpr wchar_t kTaskClass[] = L"VeltoMusicTasks";
// Oldest runtime with every interface used here (browser accelerator key setting included).
constexpr wchar_t kMinimumRuntime[] = L"92.0.902.49";
constexpr wchar_t kRuntimeDownload[] = L"https://go.microsoft.com/fwlink/p/?LinkId=2124703";

using platform::narrow;
using platform::widen;

// A string WebView2 hands over, freed with CoTaskMemFree.
std::string take_string(LPWSTR text) {
  // The copy has to be made before the buffer is freed. Afterwards the caller's pointer is
  // dangling, so each string goes through here exactly once.
  std::string out = narrow(text);
  ::CoTaskMemFree(text);
  return out;
}

// Owns one reference to a COM object and cannot be copied, so a reference is never released twice.
// Code that must share the object calls AddRef by hand, as on_resource_request does.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }
  // Adopts the caller's reference without adding one. A pointer that is only lent, such as a
  // handler's argument, needs an AddRef before it is passed in.
  void reset(T* p = nullptr) {
    if (ptr_ != nullptr) ptr_->Release();
    ptr_ = p;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  // For out parameters: what was held is released first, so the callee can overwrite the pointer
  // without leaking it.
  T** put() {
    reset();
    return &ptr_;
  }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// A WebView2 handler interface (one Invoke method) around a function.
template <typename Interface, typename... Args>
class Callback final : public Interface {
 public:
  using Fn = std::function<HRESULT(Args...)>;
  // The handler starts with one reference, which belongs to whoever created it; with_callback
  // gives that one up.
  Callback(const IID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Only the two identities this object really has are answered; for any other the out pointer
    // is nulled, as COM requires of a failed query.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decremented value is kept in a local because the object may be gone after the delete,
    // and another thread could change refs_ between two reads.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  IID iid_;
  Fn fn_;
  std::atomic<ULONG> refs_{1};
};

// Hands a new handler to `use` (which takes its own reference) and drops ours.
template <typename Interface, typename... Args, typename Use>
HRESULT with_callback(const IID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> fn,
                      Use use) {
  // The type of `fn` is not deduced, so call sites spell out the interface and argument types and
  // can pass a plain lambda. The count runs 1 here, 2 once `use` has registered the handler, 1
  // after our Release, and 0 when WebView2 lets go. If `use` fails without keeping it, our Release
  // deletes it at once.
  auto* handler = new Callback<Interface, Args...>(iid, std::move(fn));
  HRESULT hr = use(static_cast<Interface*>(handler));
  handler->Release();
  return hr;
}

// The default for options_.open_external. ShellExecute opens whatever the string names, not just
// web pages, so it should get only addresses for which the page-call layer returned kOpenExternal.
void open_in_browser(const std::string& url) {
  ::ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The request body as WebView2 hands it over: a stream already in memory, read at once; the
// layer's callback still runs from the main loop, as it expects.
class StreamReader final : public BodyReader {
 public:
  // Takes its own reference, since the ComRef in on_resource_request that fetched the stream ends
  // with its block while the body may be read later.
  StreamReader(IStream* stream, Dispatcher main) : stream_(stream), main_(std::move(main)) {
    stream_->AddRef();
  }
  ~StreamReader() override { stream_->Release(); }

  void read(char* into, std::size_t size, std::function<void(std::ptrdiff_t)> done) override {
    ULONG n = 0;
    // The cap keeps the cast to a 32-bit ULONG exact: a size of 4 GiB would otherwise turn into 0.
    // A larger request gets at most 1 GiB, and `done` reports the count really read.
    HRESULT hr = stream_->Read(into, static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30)), &n);
    // A failure becomes -1 and an exhausted stream 0, so the two stay distinct for the caller.
    std::ptrdiff_t result = FAILED(hr) ? -1 : static_cast<std::ptrdiff_t>(n);
    // `into` is already filled when this is posted, but must not be taken as ready before `done`
    // runs. Once the shell is destroyed the dispatcher drops the task, and `done` is then never
    // called.
    main_([done = std::move(done), result] { done(result); });
  }

 private:
  IStream* stream_;
  Dispatcher main_;
};

// Tasks posted from any thread, run by a message-only window on the UI thread.
struct TaskQueue {
  // Guards both `tasks` and `window`; dispatchers may be called from other threads while the
  // destructor runs.
  std::mutex mutex;
  std::deque<Task> tasks;
  // Null once the shell is destroyed, which tells dispatchers that outlive it to drop their tasks.
  HWND window = nullptr;
};

// The work areas of the monitors there are now (the screen without taskbars), primary first.
std::vector<desktop::Rect> work_areas() {
  std::vector<desktop::Rect> areas;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        MONITORINFO info{};
        // GetMonitorInfo fails unless the structure's size is filled in first.
        info.cbSize = sizeof info;
        if (::GetMonitorInfoW(monitor, &info)) {
          auto* out = reinterpret_cast<std::vector<desktop::Rect>*>(data);
          const RECT& r = info.rcWork;
          // Edges become origin and size: a second monitor spanning x 1920 to 3840 and y 0 to 1040
          // gives {1920, 0, 1920, 1040}.
          desktop::Rect area{r.left, r.top, r.right - r.left, r.bottom - r.top};
          if (info.dwFlags & MONITORINFOF_PRIMARY) {
            out->insert(out->begin(), area);
          } else {
            out->push_back(area);
          }
        }
        // TRUE continues the enumeration, so a monitor whose details cannot be read is left out
        // without losing the rest.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&areas));
  return areas;
}

// Blocks until the user dismisses the box, so callers report their failure only after it has been
// seen. `detail` is added in brackets when there is any.
void show_runtime_missing(const std::string& detail) {
  std::wstring text =
      L"Velto Music needs the Microsoft Edge WebView2 Runtime, which is missing or too old on "
      L"this computer.\n\nInstall the Evergreen WebView2 Runtime from\n" +
      std::wstring(kRuntimeDownload) + L"\nand start Velto Music again.";
  if (!detail.empty()) text += L"\n\n(" + widen(detail) + L")";
  ::MessageBoxW(nullptr, text.c_str(), L"Velto Music", MB_ICONERROR | MB_OK);
}

using GetVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CompareVersionsFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);
using CreateEnvironmentFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Start-up is asynchronous. create() checks the runtime and makes the task window; create_window()
// shows the window and starts the chain on_environment, on_controller, configure_view, whose steps
// arrive as messages while run() pumps them. calls_ and scripts_ are read when configure_view sets
// up the view, so serve_origin and add_document_start_script belong before create_window. The
// window and the view are used on the thread that created them; other threads go through
// dispatcher().
class WebView2Shell final : public Shell {
 public:
  static Result<std::unique_ptr<Shell>> create(const ShellOptions& options);
  ~WebView2Shell() override;

  Dispatcher dispatcher() override;
  void serve_origin(std::string scheme, std::shared_ptr<const PageCalls> calls) override;
  void add_document_start_script(std::string source) override;
  Result<bool> create_window(const WindowSpec& spec) override;
  Result<bool> run() override;
  void bring_forward() override;
  void set_title(const std::string& title) override;
  void close() override;
  void run_page_script(const std::string& script) override;

 private:
  explicit WebView2Shell(ShellOptions options) : options_(std::move(options)) {}

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK task_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure_view();
  void on_resource_request(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
  void respond(ICoreWebView2WebResourceRequestedEventArgs* args, const OriginResponse& response);
  bool navigate(const Navigation& navigation);
  void fail_and_quit(std::string error);
  void resize_view();
  void save_geometry();

  ShellOptions options_;
  // The WebView2 entry points are looked up in this module, so it stays loaded until the objects
  // obtained through it are released.
  HMODULE loader_ = nullptr;
  // Shared with every dispatcher handed out, so a late call finds a live mutex even after the
  // shell is gone.
  std::shared_ptr<TaskQueue> queue_ = std::make_shared<TaskQueue>();
  DWORD ui_thread_ = ::GetCurrentThreadId();
  // Set to null on WM_DESTROY, however the window came to be destroyed; the other methods test it
  // before touching the window.
  HWND window_ = nullptr;
  // A copy, because the URL is needed when the view is ready and the geometry file when the window
  // closes, both after create_window has returned.
  WindowSpec spec_;
  std::shared_ptr<const PageCalls> calls_;
  std::vector<std::wstring> scripts_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  // Set by fail_and_quit in a callback that has no caller to return an error to; run() reports it.
  std::string error_;
  // True only if CoInitializeEx succeeded, so that the destructor's CoUninitialize is always
  // matched.
  bool com_ = false;
};

Result<std::unique_ptr<Shell>> WebView2Shell::create(const ShellOptions& options) {
  // The constructor is private, which rules out make_unique. From here on the destructor cleans up
  // after every early return, whatever has been set up by then.
  std::unique_ptr<WebView2Shell> shell(new WebView2Shell(options));
  if (!shell->options_.open_external) shell->options_.open_external = open_in_browser;
  // WebView2 must be used from a single-threaded apartment whose thread pumps messages; run() does
  // the pumping.
  shell->com_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  // The loader sits beside the executable; the runtime is installed machine- or user-wide.
  shell->loader_ = ::LoadLibraryW(L"WebView2Loader.dll");
  if (shell->loader_ == nullptr) {
    show_runtime_missing("WebView2Loader.dll is missing beside VeltoMusic.exe");
    return fail("WebView2Loader.dll is missing beside the program");
  }
  // Going through void* avoids the compiler's warning about casting between unrelated function
  // types.
  auto get_version = reinterpret_cast<GetVersionFn>(reinterpret_cast<void*>(
      ::GetProcAddress(shell->loader_, "GetAvailableCoreWebView2BrowserVersionString")));
  auto compare = reinterpret_cast<CompareVersionsFn>(
      reinterpret_cast<void*>(::GetProcAddress(shell->loader_, "CompareBrowserVersions")));
  LPWSTR version = nullptr;
  // The null folder asks for the installed runtime rather than one shipped with the program. A
  // missing export, a failed call and a null version all count as not installed.
  if (get_version == nullptr || FAILED(get_version(nullptr, &version)) || version == nullptr) {
    show_runtime_missing("");
    return fail("the WebView2 runtime is not installed");
  }
  int order = 0;
  bool too_old =
      compare != nullptr && SUCCEEDED(compare(version, kMinimumRuntime, &order)) && order < 0;
  // Frees `version`, so it has to come after the comparison that still reads it.
  std::string found = take_string(version);
  if (too_old) {
    show_runtime_missing("found version " + found);
    return fail("the WebView2 runtime " + found + " is too old");
  }

  // Made before the shell is returned, so that dispatcher() works before there is a visible
  // window. task_proc gets the queue back from the window's user data.
  shell->queue_->window =
      platform::create_message_window(kTaskClass, &WebView2Shell::task_proc, shell->queue_.get());
  if (shell->queue_->window == nullptr) return fail("cannot create the task window");
  return std::unique_ptr<Shell>(std::move(shell));
}

WebView2Shell::~WebView2Shell() {
  // Closing the controller shuts the view down while its parent window still exists. The COM
  // references go next, then the windows, and the loader and COM itself last, since the earlier
  // steps still depend on them.
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  environment_.reset();
  // Clearing the user data first makes window_proc treat the window as ownerless. WM_DESTROY then
  // neither calls into this half-destroyed object nor posts a quit message to the thread.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  {
    // Under the lock, a dispatcher on another thread either queues its task before this, and the
    // task is discarded, or finds the null window and gives up.
    std::lock_guard<std::mutex> lock(queue_->mutex);
    if (queue_->window != nullptr) ::DestroyWindow(queue_->window);
    queue_->window = nullptr;
    queue_->tasks.clear();
  }
  if (loader_ != nullptr) ::FreeLibrary(loader_);
  if (com_) ::CoUninitialize();
}

Dispatcher WebView2Shell::dispatcher() {
  // Captures the queue and not `this`, so the dispatcher may be kept longer than the shell.
  return [queue = queue_](Task task) {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->window == nullptr) return;  // the shell is gone
    // One message serves a whole batch. If three tasks arrive before the UI thread gets to them,
    // only the first posts kRunTasks and task_proc takes all three.
    bool idle = queue->tasks.empty();
    queue->tasks.push_back(std::move(task));
    // Always queued, never run inline, even on the UI thread.
    if (idle) ::PostMessageW(queue->window, kRunTasks, 0, 0);
  };
}

LRESULT CALLBACK WebView2Shell::task_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kRunTasks) return ::DefWindowProcW(hwnd, msg, wp, lp);
  auto* queue = reinterpret_cast<TaskQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (queue == nullptr) return 0;
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    // The swap empties the queue, so a task added while the batch runs finds it idle and posts a
    // new message. Running the batch outside the lock matters too: a task that calls the
    // dispatcher would otherwise lock the same mutex twice.
    batch.swap(queue->tasks);
  }
  for (auto& task : batch)
    task();
  return 0;
}

// The scheme is ignored here; configure_view takes the origin to intercept from the calls object.
void WebView2Shell::serve_origin(std::string, std::shared_ptr<const PageCalls> calls) {
  calls_ = std::move(calls);
}

void WebView2Shell::add_document_start_script(std::string source) {
  // Only stored: configure_view registers the scripts once the view exists, and one added after
  // that is not registered.
  scripts_.push_back(widen(source));
}

Result<bool> WebView2Shell::create_window(const WindowSpec& spec) {
  if (window_ != nullptr) return fail("the window already exists");
  spec_ = spec;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &WebView2Shell::window_proc;
  cls.hInstance = instance;
  // Icon resource 1 of the executable, used for both the large and the small icon.
  cls.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  cls.hIconSm = cls.hIcon;
  cls.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A near-black background fills the window until the web view covers it, instead of a white
  // flash.
  cls.hbrBackground = ::CreateSolidBrush(RGB(5, 5, 5));
  cls.lpszClassName = kWindowClass;
  ::RegisterClassExW(&cls);

  // The manifest makes the process per-monitor DPI aware (v2): sizes are scaled here. The saved
  // frame is in physical pixels and goes back on a work area that still exists.
  UINT dpi = ::GetDpiForSystem();
  // Empty when no file is configured or nothing could be loaded; the window then gets the default
  // position and the configured size.
  auto saved =
      spec.geometry_file.empty() ? std::nullopt : desktop::load_geometry(spec.geometry_file);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  // Without a saved frame, the configured size is the view's; the frame comes around it.
  RECT frame{0, 0, ::MulDiv(spec.width, static_cast<int>(dpi), 96),
             ::MulDiv(spec.height, static_cast<int>(dpi), 96)};
  ::AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  // At 144 DPI a configured 1200 x 800 becomes a view of 1800 x 1200, and the borders and title
  // bar come on top of that.
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  bool maximized = false;
  if (saved) {
    // The minimum size is scaled by the same DPI as the configured one, because place_window works
    // on physical pixels.
    auto placed =
        desktop::place_window(*saved, work_areas(), ::MulDiv(desktop::kMinWindowWidth, dpi, 96),
                              ::MulDiv(desktop::kMinWindowHeight, dpi, 96));
    x = placed.bounds.x;
    y = placed.bounds.y;
    width = placed.bounds.width;
    height = placed.bounds.height;
    maximized = placed.maximized;
  }
  // `this` travels as the creation parameter; window_proc stores it on WM_NCCREATE, so messages
  // sent during this call already reach the object, before window_ is assigned.
  window_ = ::CreateWindowExW(0, kWindowClass, widen(spec.title).c_str(), WS_OVERLAPPEDWINDOW, x, y,
                              width, height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return fail("cannot create the window");
  ::ShowWindow(window_, maximized ? SW_SHOWMAXIMIZED : SW_SHOWDEFAULT);
  ::UpdateWindow(window_);

  auto create_environment = reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void*>(
      ::GetProcAddress(loader_, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create_environment == nullptr) return fail("WebView2Loader.dll lacks its entry point");
  // The browser profile (cookies, cache, storage) is kept under the program's own data directory.
  std::wstring user_data = (options_.data_dir / "WebView2").wstring();
  // A success here only means that creation has begun. The outcome comes to on_environment later,
  // from the message loop.
  HRESULT hr = with_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                             ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* env) { return on_environment(result, env); },
      [&](auto* handler) {
        return create_environment(nullptr, user_data.c_str(), nullptr, handler);
      });
  if (FAILED(hr)) {
    show_runtime_missing("CreateCoreWebView2Environment failed: 0x" + std::to_string(hr));
    return fail("cannot start WebView2");
  }
  // The window is visible now but the view does not exist yet; a failure from here on surfaces
  // through run().
  return true;
}

HRESULT WebView2Shell::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // This code means that no usable runtime was found, so the user is told how to install one.
    // Other failures only end the run with an error.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) show_runtime_missing("");
    fail_and_quit("cannot create the WebView2 environment");
    return S_OK;
  }
  // The argument is only lent for the length of the callback, and reset() adopts a reference
  // without adding one.
  environment->AddRef();
  environment_.reset(environment);
  return with_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                       ICoreWebView2Controller*>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT r, ICoreWebView2Controller* c) { return on_controller(r, c); },
      [&](auto* handler) { return environment_->CreateCoreWebView2Controller(window_, handler); });
}

HRESULT WebView2Shell::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail_and_quit("cannot create the web view");
    return S_OK;
  }
  controller->AddRef();
  controller_.reset(controller);
  // The view is fetched first because configure_view registers its handlers on it and starts the
  // first navigation.
  controller_->get_CoreWebView2(view_.put());
  configure_view();
  // Sizes that arrived while there was no controller were ignored, so the view gets its first
  // bounds here.
  resize_view();
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
}

void WebView2Shell::configure_view() {
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.put()))) {
    // One switch governs the developer tools, the default context menu and the browser's shortcut
    // keys, such as reload and find.
    BOOL debug = options_.debug_tools ? TRUE : FALSE;
    settings->put_AreDevToolsEnabled(debug);
    settings->put_AreDefaultContextMenusEnabled(debug);
    settings->put_IsStatusBarEnabled(FALSE);
    // Web messages and host objects are both switched off, which leaves intercepted requests as
    // the page's way to call the host.
    settings->put_IsWebMessageEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    // The shortcut setting lives on a later interface, so it is queried for; if the query fails,
    // the shortcuts keep their default.
    ComRef<ICoreWebView2Settings3> keys;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                           reinterpret_cast<void**>(keys.put())))) {
      keys->put_AreBrowserAcceleratorKeysEnabled(debug);
    }
  }

  // Overwritten by each registration. No handler is removed one by one; they last as long as the
  // view.
  EventRegistrationToken token{};
  std::wstring filter = widen(calls_ ? calls_->origin() : std::string()) + L"/*";
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  with_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2WebResourceRequestedEventArgs*>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [this](ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
        on_resource_request(sender, args);
        return S_OK;
      },
      [&](auto* handler) { return view_->add_WebResourceRequested(handler, &token); });

  // Never leave the asset origin: web links go to the system's browser, other schemes nowhere;
  // a frame's navigation is checked the same way and never goes to the browser.
  for (bool frame : {false, true}) {
    with_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                  ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [this, frame](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR raw = nullptr;
          args->get_Uri(&raw);
          BOOL user = FALSE;
          args->get_IsUserInitiated(&user);
          // The verdict has to be given inside the handler, because WebView2 goes on with the
          // navigation as soon as it returns. The flags after the address are new window, frame
          // and user-initiated.
          if (!navigate({take_string(raw), false, frame, user == TRUE})) args->put_Cancel(TRUE);
          return S_OK;
        },
        [&](auto* handler) {
          return frame ? view_->add_FrameNavigationStarting(handler, &token)
                       : view_->add_NavigationStarting(handler, &token);
        });
  }

  // No second windows: the target goes the same way as a navigation that leaves the origin.
  with_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        LPWSTR raw = nullptr;
        args->get_Uri(&raw);
        BOOL user = FALSE;
        args->get_IsUserInitiated(&user);
        // Marked as handled whatever the verdict, or WebView2 would open a window of its own. The
        // result of navigate() is ignored for the same reason: even kLoad opens nothing here.
        args->put_Handled(TRUE);
        navigate({take_string(raw), true, false, user == TRUE});
        return S_OK;
      },
      [&](auto* handler) { return view_->add_NewWindowRequested(handler, &token); });

  // A new document replaces the old one: whatever the old one had open is released.
  with_callback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                ICoreWebView2ContentLoadingEventArgs*>(
      IID_ICoreWebView2ContentLoadingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        // ContentLoading comes once the new document starts to load, so a navigation cancelled in
        // NavigationStarting leaves the current document's calls open.
        if (calls_) calls_->document_replaced();
        return S_OK;
      },
      [&](auto* handler) { return view_->add_ContentLoading(handler, &token); });

  // The document's title, for the host to choose the window's.
  with_callback<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>(
      IID_ICoreWebView2DocumentTitleChangedEventHandler,
      [this](ICoreWebView2* sender, IUnknown*) {
        LPWSTR raw = nullptr;
        // The title is fetched only when the host listens for it, and take_string then frees it.
        if (options_.document_title_changed && SUCCEEDED(sender->get_DocumentTitle(&raw))) {
          options_.document_title_changed(take_string(raw));
        }
        return S_OK;
      },
      [&](auto* handler) { return view_->add_DocumentTitleChanged(handler, &token); });

  // The document-start scripts are in place before the first document is asked for.
  auto pending = std::make_shared<std::size_t>(scripts_.size());
  // A local function that hides the member navigate(): it loads the start page directly through
  // the view, which then raises NavigationStarting like any other navigation.
  auto navigate = [this] { view_->Navigate(widen(spec_.url).c_str()); };
  // Without scripts no completion would ever arrive to start the first navigation.
  if (scripts_.empty()) navigate();
  for (const auto& script : scripts_) {
    with_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                  LPCWSTR>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [pending, navigate](HRESULT, LPCWSTR) {
          // With two scripts the count goes from 2 to 1 to 0 and the second completion navigates.
          // The result is not looked at, so a script that fails to register still counts and
          // cannot leave the window blank. The counter is shared because these calls come after
          // configure_view has returned.
          if (--*pending == 0) navigate();
          return S_OK;
        },
        [&](auto* handler) {
          return view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), handler);
        });
  }
}

// Returns whether the view may load the target itself. An external target is opened as a side
// effect and still returns false, so the view cancels its own navigation.
bool WebView2Shell::navigate(const Navigation& navigation) {
  // With no calls object nobody can judge the target, so it is dropped.
  NavigationVerdict verdict = calls_ ? calls_->decide(navigation) : NavigationVerdict::kDrop;
  if (verdict == NavigationVerdict::kOpenExternal) options_.open_external(navigation.uri);
  return verdict == NavigationVerdict::kLoad;
}

void WebView2Shell::on_resource_request(ICoreWebView2* sender,
                                        ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put()))) return;
  // Answered at once and without a deferral, since the response is set before the handler returns.
  if (!calls_) {
    respond(args, {503, "text/plain; charset=utf-8", "not served", {}});
    return;
  }
  PageRequest page;
  LPWSTR raw = nullptr;
  // Each getter that fails leaves its field as it was, so the layer sees an empty value instead of
  // a missing request.
  if (SUCCEEDED(request->get_Uri(&raw))) page.uri = take_string(raw);
  if (SUCCEEDED(request->get_Method(&raw))) page.method = take_string(raw);
  // The address of the view's top-level document, not of a frame that may have sent the request.
  if (SUCCEEDED(sender->get_Source(&raw))) page.document_url = take_string(raw);
  ComRef<ICoreWebView2HttpRequestHeaders> headers;
  if (SUCCEEDED(request->get_Headers(headers.put()))) {
    // An absent header gives nullopt and a present but empty one an empty string, so the layer can
    // tell them apart.
    auto header = [&](std::string_view name) -> std::optional<std::string> {
      BOOL present = FALSE;
      std::wstring wide = widen(name);
      if (FAILED(headers->Contains(wide.c_str(), &present)) || !present) return std::nullopt;
      LPWSTR value = nullptr;
      if (FAILED(headers->GetHeader(wide.c_str(), &value))) return std::nullopt;
      return take_string(value);
    };
    page.origin_header = header("Origin");
    page.document_token = header(channel::kDocumentHeader);
  }
  // For other methods the body stays null, as it does for a POST whose content cannot be fetched.
  if (page.method == "POST") {
    ComRef<IStream> content;
    if (SUCCEEDED(request->get_Content(content.put())) && content) {
      page.body = std::make_unique<StreamReader>(content.get(), dispatcher());
    }
  }
  // The answer may come later from the main loop: the request waits on a deferral until then.
  ComRef<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) return;
  ICoreWebView2Deferral* held = deferral.get();
  // ComRef cannot be copied, so the callback holds raw pointers with a reference added by hand for
  // each. These are released only in the callback, which therefore has to run exactly once.
  held->AddRef();
  args->AddRef();
  calls_->handle(std::move(page), [this, args, held](OriginResponse response) {
    // The response has to be set before Complete(), which lets WebView2 go on with whatever
    // response is there. The order also holds when the layer answers before handle() returns.
    respond(args, response);
    held->Complete();
    held->Release();
    args->Release();
  });
}

void WebView2Shell::respond(ICoreWebView2WebResourceRequestedEventArgs* args,
                            const OriginResponse& response) {
  if (!environment_) return;
  // The stream takes a copy of the body, so `response` need not outlive this call.
  IStream* stream = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                        static_cast<UINT>(response.body.size()));
  // Headers are joined by CRLF with none at the end: a text/plain body with one extra header gives
  // "Content-Type: text/plain\r\nName: value".
  std::string headers = "Content-Type: " + response.content_type;
  for (const auto& [name, value] : response.headers)
    headers += "\r\n" + name + ": " + value;
  ComRef<ICoreWebView2WebResourceResponse> reply;
  // Only the reason phrase is simplified (304 gives OK, 503 gives Error); the status code itself
  // is passed on unchanged.
  std::wstring reason = response.status < 400 ? L"OK" : L"Error";
  environment_->CreateWebResourceResponse(stream, response.status, reason.c_str(),
                                          widen(headers).c_str(), reply.put());
  // The reply holds its own reference to the stream, so ours can go.
  if (stream != nullptr) stream->Release();
  if (reply) args->put_Response(reply.get());
}

void WebView2Shell::resize_view() {
  // WM_SIZE arrives from the moment the window is shown, well before the controller exists.
  if (!controller_ || window_ == nullptr) return;
  RECT bounds{};
  ::GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView2Shell::fail_and_quit(std::string error) {
  // Set before the window is destroyed: DestroyWindow delivers WM_DESTROY synchronously, which
  // clears window_ and posts the quit message that ends run(). WM_CLOSE is bypassed, so no
  // geometry is saved.
  error_ = std::move(error);
  if (window_ != nullptr) ::DestroyWindow(window_);
}

LRESULT CALLBACK WebView2Shell::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The first message that carries the creation parameter; from here on the window knows its
  // shell.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WebView2Shell*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Covers messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and those sent
  // after the destructor has cleared the pointer.
  if (self == nullptr) return ::DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_SIZE:
      self->resize_view();
      return 0;
    case WM_SETFOCUS:
      // Keyboard focus is passed on to the view; otherwise it would stay on the frame and typing
      // would not reach the page.
      if (self->controller_)
        self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      // Uses the DPI of the monitor the window is on now, so the limit follows it between
      // monitors: a minimum of 400 units is 600 pixels at 144 DPI.
      UINT dpi = ::GetDpiForWindow(hwnd);
      info->ptMinTrackSize.x = ::MulDiv(desktop::kMinWindowWidth, static_cast<int>(dpi), 96);
      info->ptMinTrackSize.y = ::MulDiv(desktop::kMinWindowHeight, static_cast<int>(dpi), 96);
      return 0;
    }
    case WM_DPICHANGED: {
      // Windows proposes a frame already scaled for the new DPI. Taking it as it is keeps the
      // window's apparent size, and the WM_SIZE that follows resizes the view.
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // Saved before the default handling, which destroys the window and with it the placement to
      // be read.
      self->save_geometry();
      return ::DefWindowProcW(hwnd, msg, wp, lp);
    case WM_DESTROY:
      // Cleared first, so that nothing run later from the loop uses a dead handle, and the
      // destructor does not destroy the window again.
      self->window_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void WebView2Shell::run_page_script(const std::string& script) {
  // A script sent before the view exists is dropped, not queued. The null handler means that its
  // result is not wanted.
  if (view_) view_->ExecuteScript(widen(script).c_str(), nullptr);
}

void WebView2Shell::save_geometry() {
  if (window_ == nullptr || spec_.geometry_file.empty()) return;
  WINDOWPLACEMENT placement{};
  // The structure's length has to be set before the call.
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(window_, &placement)) return;
  // The normal frame, from workspace coordinates (which leave out a top or left taskbar) to the
  // screen's.
  RECT normal = placement.rcNormalPosition;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // With a 40-pixel taskbar at the top of the primary monitor, a frame at workspace y 60 is really
  // at screen y 100. Without the shift the window would creep up by 40 pixels with each restart.
  if (::GetMonitorInfoW(::MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &info)) {
    ::OffsetRect(&normal, info.rcWork.left - info.rcMonitor.left,
                 info.rcWork.top - info.rcMonitor.top);
  }
  // The normal frame is stored even when the window is maximised, so that restoring it in a later
  // session gives back the former size.
  desktop::WindowGeometry geometry{
      {normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top},
      placement.showCmd == SW_SHOWMAXIMIZED || ::IsZoomed(window_)};
  desktop::save_geometry(spec_.geometry_file, geometry);
}

void WebView2Shell::bring_forward() {
  if (window_ == nullptr) return;
  // A minimised window has to be restored first; bringing it to the foreground alone would leave
  // it minimised.
  if (::IsIconic(window_)) ::ShowWindow(window_, SW_RESTORE);
  ::SetForegroundWindow(window_);
}

void WebView2Shell::set_title(const std::string& title) {
  if (window_ != nullptr) ::SetWindowTextW(window_, widen(title).c_str());
}

void WebView2Shell::close() {
  // Posted as WM_CLOSE, so it takes the same path as the user's close button and saves the
  // geometry. The window still exists when this returns.
  if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

Result<bool> WebView2Shell::run() {
  // The window may already be gone if start-up failed before the loop began; that error is then
  // more useful than the general one.
  if (window_ == nullptr) return fail(error_.empty() ? "no window to run" : error_);
  MSG msg;
  // The null window handle takes in messages for every window of this thread, the task window
  // included, so posted tasks run here too. WM_QUIT returns 0 and an error -1; both end the loop.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // Tells a quit forced by fail_and_quit from an ordinary close, as both end the loop in the same
  // way.
  if (!error_.empty()) return fail(error_);
  return true;
}

}  // namespace

// The backend's only entry from outside: the class itself has internal linkage, and callers see
// just the Shell interface.
Result<std::unique_ptr<Shell>> create_platform_shell(const ShellOptions& options) {
  return WebView2Shell::create(options);
}

}  // namespace velto::shell
