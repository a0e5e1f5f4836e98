// The WebView2 test double (see webview2_double.hpp), built as WebView2Loader.dll.
//
// Its COM objects are written against the C form of WebView2.h: each vtable starts with every
// slot pointing at a stub that records the call as unexpected and answers E_NOTIMPL, and then
// gets the methods the double implements. So a shell that reaches for anything more shows up in
// record().unexpected instead of crashing.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "WebView2.h"
#include "platform/platform.hpp"
#include "testsupport/webview2_double.hpp"

namespace velto::testing::webview2 {
namespace {

using platform::narrow;
using platform::widen;

constexpr wchar_t kCurrentVersion[] = L"131.0.2903.40";
constexpr wchar_t kOldVersion[] = L"86.0.622.38";

// A string handed to the caller, who frees it with CoTaskMemFree.
LPWSTR co_string(std::string_view text) {
  std::wstring wide = widen(text);
  auto* out = static_cast<LPWSTR>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return out;
}

// WebView2's filter patterns: '*' stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Tries each possible length of the run, from empty to the whole rest. With "a*c" against
    // "abbc", the 'a' is consumed, then "c" is tried against "bbc", "bc" and "c", and the last one
    // matches.
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (wildcard_match(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         wildcard_match(pattern.substr(1), text.substr(1));
}

// ---- state -------------------------------------------------------------------------------------

struct Object;

// What the vtable methods, the test's functions and the loader's exports share. Nothing here is
// locked, so they have to run on one thread, the window's. The view and settings pointers own a
// reference each, which the controller's Close gives back.
struct State {
  Runtime runtime = Runtime::kCurrent;
  Record record;
  // Raised by make() and lowered by the release() that destroys an object, so a value above zero
  // after teardown means that somebody still holds a reference.
  int live = 0;
  HWND tasks = nullptr;
  std::deque<std::function<void()>> queue;
  Object* environment = nullptr;  // held while the controller lives
  Object* controller = nullptr;
  Object* view = nullptr;
  Object* settings = nullptr;
  std::vector<std::string> ready_scripts;  // registrations whose completion ran
  std::map<int, ResourceAnswer> answers;
  // Work waiting for the answer to a request id; settle() takes an entry out when it posts it.
  std::map<int, std::function<void()>> on_answer;
  int next_request = 1;
  std::int64_t next_token = 1;
  // Event handlers by event name and token.
  std::map<std::string, std::map<std::int64_t, IUnknown*>> handlers;
};

State& state() {
  static State s;
  return s;
}

void note_unexpected(std::string what) {
  state().record.unexpected.push_back(std::move(what));
}

// ---- asynchronous completions: posted to the window thread's message loop -----------------------

constexpr UINT kRun = WM_APP + 7;

// Drains the whole queue on one message. Tasks posted meanwhile are picked up by the same loop,
// and the messages sent for them later find nothing left to do.
LRESULT CALLBACK task_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kRun) return ::DefWindowProcW(hwnd, msg, wp, lp);
  auto& queue = state().queue;
  while (!queue.empty()) {
    // Taken out before it runs, since a task can post to the queue or, through a nested message
    // loop, re-enter this procedure, which would otherwise run the same task twice.
    auto task = std::move(queue.front());
    queue.pop_front();
    task();
  }
  return 0;
}

// Defers a task so that completions arrive after the call that asked for them has returned. They
// run only while the thread that made the first call here pumps messages, because that thread owns
// the window.
void post(std::function<void()> task) {
  State& s = state();
  if (s.tasks == nullptr) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = task_proc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"VeltoWebView2DoubleTasks";
    ::RegisterClassExW(&cls);
    s.tasks = ::CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                cls.hInstance, nullptr);
  }
  s.queue.push_back(std::move(task));
  ::PostMessageW(s.tasks, kRun, 0, 0);
}

// ---- COM objects -------------------------------------------------------------------------------

// Every object: the vtable pointer first (what callers hold as the interface), then the
// reference count, the interfaces it answers and how it goes. No C++ virtuals: nothing may come
// before the vtable pointer.
struct Object {
  const void* vtbl;
  std::atomic<ULONG> refs{1};
  std::vector<const IID*> iids;
  std::function<void()> on_last_release;
  // Set by make() to delete the derived type; without a virtual destructor, deleting through
  // Object* would skip members such as Request's strings.
  void (*destroy)(Object*) = nullptr;
};

template <typename I>
I* as(Object* object) {
  return reinterpret_cast<I*>(object);
}

// The way back from an interface pointer. The static_cast is unchecked: T has to be the type the
// object was made with, or its fields are read at the wrong places.
template <typename T = Object, typename I>
T* self(I* iface) {
  return static_cast<T*>(reinterpret_cast<Object*>(iface));
}

ULONG add_ref(Object* o) {
  return ++o->refs;
}

// Runs on_last_release while the object is still whole, then counts it out and deletes it. That
// hook may release further objects: a controller's last release gives up its hold on the
// environment too.
ULONG release(Object* o) {
  ULONG left = --o->refs;
  if (left == 0) {
    if (o->on_last_release) o->on_last_release();
    --state().live;
    o->destroy(o);
  }
  return left;
}

// One pointer serves every interface an object lists, so its vtable must begin with the slots of
// each. Settings3 extends Settings2 and Settings, which lets the settings object list all three.
template <typename I>
HRESULT STDMETHODCALLTYPE qi_fn(I* iface, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  Object* o = self(iface);
  if (IsEqualIID(iid, IID_IUnknown) ||
      std::any_of(o->iids.begin(), o->iids.end(),
                  [&](const IID* x) { return IsEqualIID(iid, *x); })) {
    add_ref(o);
    *out = o;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
template <typename I>
ULONG STDMETHODCALLTYPE add_ref_fn(I* iface) {
  return add_ref(self(iface));
}
template <typename I>
ULONG STDMETHODCALLTYPE release_fn(I* iface) {
  return release(self(iface));
}

// Fills a slot whatever its real signature, since the arguments are not looked at. This relies on
// a calling convention where the caller cleans the stack, as on x64. The Vtbl and Slot parameters
// give each slot its own function, so the recorded text tells which interface and which position
// were called.
template <typename Vtbl, std::size_t Slot>
HRESULT STDMETHODCALLTYPE unexpected_fn(void*) {
  std::string name = __PRETTY_FUNCTION__;
  note_unexpected(name + " slot " + std::to_string(Slot));
  return E_NOTIMPL;
}

// Expands the slot numbers into an array of stub addresses and copies it over the vtable: three
// slots become stubs 0, 1 and 2. The copy works because a C vtable is a plain struct of function
// pointers.
template <typename Vtbl, std::size_t... Slot>
Vtbl stub_vtbl(std::index_sequence<Slot...>) {
  Vtbl vtbl;
  void* slots[] = {reinterpret_cast<void*>(&unexpected_fn<Vtbl, Slot>)...};
  static_assert(sizeof slots == sizeof vtbl);
  std::memcpy(static_cast<void*>(&vtbl), slots, sizeof vtbl);
  return vtbl;
}

// A vtable whose IUnknown works and whose other slots are all stubs.
template <typename Vtbl, typename I>
Vtbl base_vtbl() {
  Vtbl vtbl = stub_vtbl<Vtbl>(std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>());
  vtbl.QueryInterface = &qi_fn<I>;
  vtbl.AddRef = &add_ref_fn<I>;
  vtbl.Release = &release_fn<I>;
  return vtbl;
}

// The vtable is kept by pointer, so it has to outlive the object; callers pass function-local
// statics. The caller owns the one initial reference and ends it with release().
template <typename T>
T* make(const void* vtbl, std::vector<const IID*> iids) {
  T* o = new T();
  o->vtbl = vtbl;
  o->destroy = [](Object* p) { delete static_cast<T*>(p); };
  o->iids = std::move(iids);
  ++state().live;
  return o;
}

// A reference to an interface of the caller's (a handler), released on destruction.
template <typename I>
struct Held {
  I* p = nullptr;
  Held() = default;
  explicit Held(I* raw) : p(raw) {
    if (p != nullptr) p->lpVtbl->AddRef(p);
  }
  // Copying takes another reference. The posted tasks need this, as std::function requires
  // closures that can be copied.
  Held(const Held& other) : Held(other.p) {}
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p != nullptr) p->lpVtbl->Release(p);
  }
};

// Reads from the start whatever the stream's current position. A null stream gives an empty
// string, and a failed read keeps what came before.
std::string read_stream(IStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  LARGE_INTEGER zero{};
  stream->lpVtbl->Seek(stream, zero, STREAM_SEEK_SET, nullptr);
  char buffer[64 * 1024];
  for (;;) {
    // Read may deliver less than the buffer holds; n says how much counts. A 150,000-byte body
    // arrives, with full reads, as 65,536, 65,536 and 18,928 bytes, and the next read returns zero
    // and ends the loop.
    ULONG n = 0;
    HRESULT hr = stream->lpVtbl->Read(stream, buffer, sizeof buffer, &n);
    if (FAILED(hr) || n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

// ---- headers -----------------------------------------------------------------------------------

struct RequestHeaders : Object {
  Headers headers;
};

ICoreWebView2HttpRequestHeadersVtbl request_headers_vtbl() {
  auto v = base_vtbl<ICoreWebView2HttpRequestHeadersVtbl, ICoreWebView2HttpRequestHeaders>();
  // Captureless lambdas convert to the plain function pointers a vtable holds. As they can't
  // capture anything, they reach their data through the first argument or through state().
  v.GetHeader = [](ICoreWebView2HttpRequestHeaders* i, LPCWSTR name, LPWSTR* value) -> HRESULT {
    auto found = find_header(self<RequestHeaders>(i)->headers, narrow(name));
    if (!found) return E_INVALIDARG;
    *value = co_string(*found);
    return S_OK;
  };
  v.Contains = [](ICoreWebView2HttpRequestHeaders* i, LPCWSTR name, BOOL* has) -> HRESULT {
    *has = find_header(self<RequestHeaders>(i)->headers, narrow(name)) ? TRUE : FALSE;
    return S_OK;
  };
  v.SetHeader = [](ICoreWebView2HttpRequestHeaders* i, LPCWSTR name, LPCWSTR value) -> HRESULT {
    self<RequestHeaders>(i)->headers.emplace_back(narrow(name), narrow(value));
    return S_OK;
  };
  return v;
}

struct ResponseHeaders : Object {
  Headers headers;
};

ICoreWebView2HttpResponseHeadersVtbl response_headers_vtbl() {
  auto v = base_vtbl<ICoreWebView2HttpResponseHeadersVtbl, ICoreWebView2HttpResponseHeaders>();
  v.AppendHeader = [](ICoreWebView2HttpResponseHeaders* i, LPCWSTR name, LPCWSTR value) -> HRESULT {
    self<ResponseHeaders>(i)->headers.emplace_back(narrow(name), narrow(value));
    return S_OK;
  };
  v.Contains = [](ICoreWebView2HttpResponseHeaders* i, LPCWSTR name, BOOL* has) -> HRESULT {
    *has = find_header(self<ResponseHeaders>(i)->headers, narrow(name)) ? TRUE : FALSE;
    return S_OK;
  };
  v.GetHeader = [](ICoreWebView2HttpResponseHeaders* i, LPCWSTR name, LPWSTR* value) -> HRESULT {
    auto found = find_header(self<ResponseHeaders>(i)->headers, narrow(name));
    if (!found) return E_INVALIDARG;
    *value = co_string(*found);
    return S_OK;
  };
  return v;
}

// ---- request, response, deferral, arguments
// ------------------------------------------------------

struct Request : Object {
  std::string uri;
  std::string method;
  // Owned, like headers: the destructor gives back both references, so issue_request() must not
  // release them after storing them.
  IStream* content = nullptr;
  Object* headers = nullptr;
  ~Request() {
    if (content != nullptr) content->lpVtbl->Release(content);
    if (headers != nullptr) release(headers);
  }
};

ICoreWebView2WebResourceRequestVtbl request_vtbl() {
  auto v = base_vtbl<ICoreWebView2WebResourceRequestVtbl, ICoreWebView2WebResourceRequest>();
  v.get_Uri = [](ICoreWebView2WebResourceRequest* i, LPWSTR* uri) -> HRESULT {
    *uri = co_string(self<Request>(i)->uri);
    return S_OK;
  };
  v.get_Method = [](ICoreWebView2WebResourceRequest* i, LPWSTR* method) -> HRESULT {
    *method = co_string(self<Request>(i)->method);
    return S_OK;
  };
  v.get_Content = [](ICoreWebView2WebResourceRequest* i, IStream** content) -> HRESULT {
    *content = self<Request>(i)->content;
    if (*content != nullptr) (*content)->lpVtbl->AddRef(*content);
    return S_OK;
  };
  v.get_Headers = [](ICoreWebView2WebResourceRequest* i,
                     ICoreWebView2HttpRequestHeaders** headers) -> HRESULT {
    Object* h = self<Request>(i)->headers;
    add_ref(h);
    *headers = as<ICoreWebView2HttpRequestHeaders>(h);
    return S_OK;
  };
  return v;
}

// What CreateWebResourceResponse builds and finish_request() later copies into the answer. The
// body is held as bytes, so the shell's stream is no longer needed by then.
struct Response : Object {
  std::string content;
  int status = 0;
  std::string reason;
  Object* headers = nullptr;
  ~Response() {
    if (headers != nullptr) release(headers);
  }
};

ICoreWebView2WebResourceResponseVtbl response_vtbl() {
  auto v = base_vtbl<ICoreWebView2WebResourceResponseVtbl, ICoreWebView2WebResourceResponse>();
  v.get_Headers = [](ICoreWebView2WebResourceResponse* i,
                     ICoreWebView2HttpResponseHeaders** headers) -> HRESULT {
    Object* h = self<Response>(i)->headers;
    add_ref(h);
    *headers = as<ICoreWebView2HttpResponseHeaders>(h);
    return S_OK;
  };
  v.get_StatusCode = [](ICoreWebView2WebResourceResponse* i, int* status) -> HRESULT {
    *status = self<Response>(i)->status;
    return S_OK;
  };
  return v;
}

struct Deferral : Object {
  std::function<void()> complete;
};

ICoreWebView2DeferralVtbl deferral_vtbl() {
  auto v = base_vtbl<ICoreWebView2DeferralVtbl, ICoreWebView2Deferral>();
  v.Complete = [](ICoreWebView2Deferral* i) -> HRESULT {
    auto* d = self<Deferral>(i);
    if (!d->complete) {
      note_unexpected("ICoreWebView2Deferral::Complete called twice");
      return E_UNEXPECTED;
    }
    // Emptied before the call, so a Complete made from inside it counts as the second. The
    // explicit nullptr is needed because a moved-from std::function has no specified content.
    auto complete = std::move(d->complete);
    d->complete = nullptr;
    complete();
    return S_OK;
  };
  return v;
}

// One intercepted request on its way to an answer. A shell can put a response during the event, or
// take a deferral and put it later; finish_request() runs after the handlers in the first case and
// on Complete in the second. Once finished is set, further responses are refused.
struct ResourceArgs : Object {
  Object* request = nullptr;
  Object* response = nullptr;
  Context context = Context::kFetch;
  bool deferred = false;
  bool finished = false;
  std::function<void(ResourceArgs*)> finish;
  ~ResourceArgs() {
    if (request != nullptr) release(request);
    if (response != nullptr) release(response);
  }
};

ICoreWebView2WebResourceRequestedEventArgsVtbl resource_args_vtbl() {
  using Args = ICoreWebView2WebResourceRequestedEventArgs;
  auto v = base_vtbl<ICoreWebView2WebResourceRequestedEventArgsVtbl, Args>();
  v.get_Request = [](Args* i, ICoreWebView2WebResourceRequest** request) -> HRESULT {
    Object* r = self<ResourceArgs>(i)->request;
    add_ref(r);
    *request = as<ICoreWebView2WebResourceRequest>(r);
    return S_OK;
  };
  v.get_Response = [](Args* i, ICoreWebView2WebResourceResponse** response) -> HRESULT {
    Object* r = self<ResourceArgs>(i)->response;
    if (r != nullptr) add_ref(r);
    *response = r != nullptr ? as<ICoreWebView2WebResourceResponse>(r) : nullptr;
    return S_OK;
  };
  v.put_Response = [](Args* i, ICoreWebView2WebResourceResponse* response) -> HRESULT {
    auto* a = self<ResourceArgs>(i);
    if (a->finished) {
      note_unexpected("put_Response after the request was finished");
      return E_UNEXPECTED;
    }
    // The new response gains its reference before the old one loses its own. In the other order,
    // putting the same object twice could destroy it while it is still needed.
    if (response != nullptr) add_ref(self(response));
    if (a->response != nullptr) release(a->response);
    a->response = response != nullptr ? self(response) : nullptr;
    return S_OK;
  };
  v.GetDeferral = [](Args* i, ICoreWebView2Deferral** deferral) -> HRESULT {
    static const auto vtbl = deferral_vtbl();
    auto* a = self<ResourceArgs>(i);
    auto* d = make<Deferral>(&vtbl, {&IID_ICoreWebView2Deferral});
    // Tells issue_request() not to finish the request when the handlers return.
    a->deferred = true;
    // The deferral's own hold on the arguments, as issue_request() releases its reference once the
    // event is over; the completion below gives this one back.
    add_ref(a);
    d->complete = [a] {
      a->finish(a);
      release(a);
    };
    // A deferral dropped without Complete leaves its request hanging, as in the runtime.
    *deferral = as<ICoreWebView2Deferral>(d);
    return S_OK;
  };
  // The cast holds only while the values of Context equal those of
  // COREWEBVIEW2_WEB_RESOURCE_CONTEXT.
  v.get_ResourceContext = [](Args* i, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
    *context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(self<ResourceArgs>(i)->context);
    return S_OK;
  };
  return v;
}

// ---- navigation and new-window arguments -----------------------------------------------------

struct NavigationArgs : Object {
  std::string uri;
  bool user_initiated = false;
  // Written by the handlers through put_Cancel and read by raise_navigation() once they have run;
  // the last write wins.
  bool cancel = false;
};

ICoreWebView2NavigationStartingEventArgsVtbl navigation_args_vtbl() {
  using Args = ICoreWebView2NavigationStartingEventArgs;
  auto v = base_vtbl<ICoreWebView2NavigationStartingEventArgsVtbl, Args>();
  v.get_Uri = [](Args* i, LPWSTR* uri) -> HRESULT {
    *uri = co_string(self<NavigationArgs>(i)->uri);
    return S_OK;
  };
  v.get_IsUserInitiated = [](Args* i, BOOL* user) -> HRESULT {
    *user = self<NavigationArgs>(i)->user_initiated ? TRUE : FALSE;
    return S_OK;
  };
  v.get_IsRedirected = [](Args*, BOOL* redirected) -> HRESULT {
    *redirected = FALSE;
    return S_OK;
  };
  v.get_Cancel = [](Args* i, BOOL* cancel) -> HRESULT {
    *cancel = self<NavigationArgs>(i)->cancel ? TRUE : FALSE;
    return S_OK;
  };
  v.put_Cancel = [](Args* i, BOOL cancel) -> HRESULT {
    self<NavigationArgs>(i)->cancel = cancel != FALSE;
    return S_OK;
  };
  return v;
}

// Starts with nothing handled; page_opens_window() reads handled and window_supplied back after
// the event to report what the shell did.
struct NewWindowArgs : Object {
  std::string uri;
  bool user_initiated = false;
  bool handled = false;
  bool window_supplied = false;
};

ICoreWebView2NewWindowRequestedEventArgsVtbl new_window_args_vtbl() {
  using Args = ICoreWebView2NewWindowRequestedEventArgs;
  auto v = base_vtbl<ICoreWebView2NewWindowRequestedEventArgsVtbl, Args>();
  v.get_Uri = [](Args* i, LPWSTR* uri) -> HRESULT {
    *uri = co_string(self<NewWindowArgs>(i)->uri);
    return S_OK;
  };
  v.get_IsUserInitiated = [](Args* i, BOOL* user) -> HRESULT {
    *user = self<NewWindowArgs>(i)->user_initiated ? TRUE : FALSE;
    return S_OK;
  };
  v.put_Handled = [](Args* i, BOOL handled) -> HRESULT {
    self<NewWindowArgs>(i)->handled = handled != FALSE;
    return S_OK;
  };
  v.get_Handled = [](Args* i, BOOL* handled) -> HRESULT {
    *handled = self<NewWindowArgs>(i)->handled ? TRUE : FALSE;
    return S_OK;
  };
  v.put_NewWindow = [](Args* i, ICoreWebView2* window) -> HRESULT {
    self<NewWindowArgs>(i)->window_supplied = window != nullptr;
    return S_OK;
  };
  return v;
}

struct ContentLoadingArgs : Object {};

ICoreWebView2ContentLoadingEventArgsVtbl content_loading_args_vtbl() {
  using Args = ICoreWebView2ContentLoadingEventArgs;
  auto v = base_vtbl<ICoreWebView2ContentLoadingEventArgsVtbl, Args>();
  v.get_IsErrorPage = [](Args*, BOOL* error) -> HRESULT {
    *error = FALSE;
    return S_OK;
  };
  return v;
}

struct MessageArgs : Object {
  std::string json;
  std::string source;
};

ICoreWebView2WebMessageReceivedEventArgsVtbl message_args_vtbl() {
  using Args = ICoreWebView2WebMessageReceivedEventArgs;
  auto v = base_vtbl<ICoreWebView2WebMessageReceivedEventArgsVtbl, Args>();
  v.get_Source = [](Args* i, LPWSTR* source) -> HRESULT {
    *source = co_string(self<MessageArgs>(i)->source);
    return S_OK;
  };
  v.get_WebMessageAsJson = [](Args* i, LPWSTR* json) -> HRESULT {
    *json = co_string(self<MessageArgs>(i)->json);
    return S_OK;
  };
  return v;
}

// ---- events ------------------------------------------------------------------------------------

template <typename Handler>
HRESULT add_handler(const char* event, Handler* handler, EventRegistrationToken* token) {
  if (handler == nullptr || token == nullptr) return E_INVALIDARG;
  State& s = state();
  handler->lpVtbl->AddRef(handler);
  // One counter serves all events, so a token is unique across them and grows with registration
  // order; raise() therefore calls handlers in the order they were added.
  token->value = s.next_token++;
  // COM interfaces begin with the three IUnknown slots, so Release works through this type;
  // raise() casts back to the real one before Invoke.
  s.handlers[event][token->value] = reinterpret_cast<IUnknown*>(handler);
  return S_OK;
}

HRESULT remove_handler(const char* event, EventRegistrationToken token) {
  auto& event_handlers = state().handlers[event];
  auto found = event_handlers.find(token.value);
  if (found == event_handlers.end()) return S_OK;
  IUnknown* handler = found->second;
  // Out of the table before Release, which can destroy the handler and run code of the shell that
  // comes back here.
  event_handlers.erase(found);
  handler->lpVtbl->Release(handler);
  return S_OK;
}

// Runs each handler of an event, holding it for the call.
template <typename Handler, typename... Args>
void raise(const char* event, Args... args) {
  std::vector<IUnknown*> current;
  for (auto& [token, handler] : state().handlers[event])
    current.push_back(handler);
  for (IUnknown* raw : current) {
    auto* handler = reinterpret_cast<Handler*>(raw);
    // Keeps a handler alive that removes itself during Invoke, as remove_handler() drops the
    // table's reference.
    Held<Handler> hold(handler);
    handler->lpVtbl->Invoke(handler, args...);
  }
}

bool has_handlers(const char* event) {
  return !state().handlers[event].empty();
}

void release_all_handlers() {
  // Moved out first, so that shell code run by a Release sees an empty table rather than the one
  // being walked.
  auto handlers = std::move(state().handlers);
  state().handlers.clear();
  for (auto& [event, by_token] : handlers)
    for (auto& [token, handler] : by_token)
      handler->lpVtbl->Release(handler);
}

// ---- settings ----------------------------------------------------------------------------------

constexpr const char* kSettingNames[] = {"IsScriptEnabled",
                                         "IsWebMessageEnabled",
                                         "AreDefaultScriptDialogsEnabled",
                                         "IsStatusBarEnabled",
                                         "AreDevToolsEnabled",
                                         "AreDefaultContextMenusEnabled",
                                         "AreHostObjectsAllowed",
                                         "IsZoomControlEnabled",
                                         "IsBuiltInErrorPageEnabled",
                                         "AreBrowserAcceleratorKeysEnabled"};

// Indexes the list that reset() fills in the order of kSettingNames; before the first reset() it
// is empty and there is no slot to return.
bool& setting_slot(std::size_t index) {
  auto& settings = state().record.settings;
  return settings[index].second;
}

template <std::size_t N>
HRESULT STDMETHODCALLTYPE put_setting(ICoreWebView2Settings3*, BOOL value) {
  setting_slot(N) = value != FALSE;
  return S_OK;
}

template <std::size_t N>
HRESULT STDMETHODCALLTYPE get_setting(ICoreWebView2Settings3*, BOOL* value) {
  *value = setting_slot(N) ? TRUE : FALSE;
  return S_OK;
}

ICoreWebView2Settings3Vtbl settings_vtbl() {
  auto v = base_vtbl<ICoreWebView2Settings3Vtbl, ICoreWebView2Settings3>();
// Binds a number to a property's two slots: VELTO_SETTING(4, AreDevToolsEnabled) makes
// put_AreDevToolsEnabled write settings[4], which reset() named after kSettingNames[4]. The
// numbers below and that array must therefore keep the same order.
#define VELTO_SETTING(N, NAME)    \
  v.put_##NAME = &put_setting<N>; \
  v.get_##NAME = &get_setting<N>;
  VELTO_SETTING(0, IsScriptEnabled)
  VELTO_SETTING(1, IsWebMessageEnabled)
  VELTO_SETTING(2, AreDefaultScriptDialogsEnabled)
  VELTO_SETTING(3, IsStatusBarEnabled)
  VELTO_SETTING(4, AreDevToolsEnabled)
  VELTO_SETTING(5, AreDefaultContextMenusEnabled)
  VELTO_SETTING(6, AreHostObjectsAllowed)
  VELTO_SETTING(7, IsZoomControlEnabled)
  VELTO_SETTING(8, IsBuiltInErrorPageEnabled)
  VELTO_SETTING(9, AreBrowserAcceleratorKeysEnabled)
#undef VELTO_SETTING
  return v;
}

// ---- the view ----------------------------------------------------------------------------------

void start_navigation(const std::string& uri, bool by_host, bool user_initiated);

// Stores a request's answer and runs what waited for it (a navigation's commit) from the loop.
void settle(int id, ResourceAnswer answer) {
  State& s = state();
  // Stored before the waiter is posted, since the commit in load_document() reads it by id.
  s.answers[id] = std::move(answer);
  auto waiting = s.on_answer.find(id);
  if (waiting == s.on_answer.end()) return;
  // Posted rather than called, so a commit doesn't run inside the shell's Complete or event
  // handler.
  post(std::move(waiting->second));
  s.on_answer.erase(waiting);
}

// Turns the arguments into an answer, at most once. Without a response the answer is marked
// intercepted but not answered, which tells it apart from a request that no filter caught.
void finish_request(ResourceArgs* args, int id) {
  if (args->finished) return;
  args->finished = true;
  ResourceAnswer answer;
  answer.intercepted = true;
  if (auto* response = static_cast<Response*>(args->response)) {
    answer.answered = true;
    answer.status = response->status;
    answer.reason = response->reason;
    answer.headers = static_cast<ResponseHeaders*>(response->headers)->headers;
    answer.body = response->content;
  }
  settle(id, std::move(answer));
}

// True as soon as one filter fits both the address and the context. A filter for the ALL context
// fits every kind of request; otherwise the numbers have to be equal.
bool filtered(const std::string& uri, Context context) {
  for (const auto& [pattern, contexts] : state().record.filters) {
    bool context_matches =
        contexts == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || contexts == static_cast<int>(context);
    if (context_matches && wildcard_match(pattern, uri)) return true;
  }
  return false;
}

// Plays the browser's part for one resource request and returns its id. The answer may be stored
// already on return, or follow when the shell completes its deferral, so it is looked up by id.
int issue_request(ResourceRequest request) {
  static const auto request_vtbl_ = request_vtbl();
  static const auto request_headers_vtbl_ = request_headers_vtbl();
  static const auto args_vtbl = resource_args_vtbl();
  State& s = state();
  int id = s.next_request++;
  // The shell sees a request only if the view exists, a filter matches and a handler is
  // registered. A registered handler without a matching filter gets nothing.
  if (s.view == nullptr || !filtered(request.uri, request.context) ||
      !has_handlers("WebResourceRequested")) {
    settle(id, ResourceAnswer{});  // not intercepted: it would go to the network
    return id;
  }
  auto* headers =
      make<RequestHeaders>(&request_headers_vtbl_, {&IID_ICoreWebView2HttpRequestHeaders});
  headers->headers = std::move(request.headers);
  auto* req = make<Request>(&request_vtbl_, {&IID_ICoreWebView2WebResourceRequest});
  req->uri = request.uri;
  req->method = request.method;
  // Ownership passes down the chain: the arguments own the request and the request its headers, so
  // releasing the arguments frees all three unless the shell kept a reference.
  req->headers = headers;
  if (request.body) {
    req->content = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(request.body->data()),
                                       static_cast<UINT>(request.body->size()));
  }
  auto* args = make<ResourceArgs>(&args_vtbl, {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  args->request = req;
  args->context = request.context;
  args->finish = [id](ResourceArgs* a) { finish_request(a, id); };
  raise<ICoreWebView2WebResourceRequestedEventHandler>(
      "WebResourceRequested", as<ICoreWebView2>(s.view),
      as<ICoreWebView2WebResourceRequestedEventArgs>(args));
  if (!args->deferred) finish_request(args, id);
  release(args);
  return id;
}

// The document of a navigation that went ahead: requested, then, once answered, the source.
void load_document(std::size_t index) {
  State& s = state();
  int id = s.next_request;  // the id issue_request is about to take
  // Registered before the request is issued, because an answer given during the event, or a
  // request that isn't intercepted, is settled inside issue_request() and would find no waiter.
  // With next_request at 3, the waiter is stored under 3 and issue_request() then takes 3.
  s.on_answer[id] = [index, id] {
    State& s = state();
    // Looked up again by index, because the vector may have grown and moved since the closure was
    // made.
    NavigationRecord& navigation = s.record.navigations[index];
    navigation.document = s.answers[id];
    navigation.committed = true;
    // Changed before ContentLoading, so a handler that asks get_Source sees the new address.
    s.record.source = navigation.uri;
    static const auto vtbl = content_loading_args_vtbl();
    auto* args = make<ContentLoadingArgs>(&vtbl, {&IID_ICoreWebView2ContentLoadingEventArgs});
    if (s.view != nullptr) {
      raise<ICoreWebView2ContentLoadingEventHandler>(
          "ContentLoading", as<ICoreWebView2>(s.view),
          as<ICoreWebView2ContentLoadingEventArgs>(args));
    }
    release(args);
  };
  issue_request({s.record.navigations[index].uri, "GET", {}, std::nullopt, Context::kDocument});
}

// Raises NavigationStarting (or FrameNavigationStarting) and answers whether it was cancelled.
bool raise_navigation(const char* event, const std::string& uri, bool user_initiated) {
  static const auto vtbl = navigation_args_vtbl();
  auto* args = make<NavigationArgs>(&vtbl, {&IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  args->user_initiated = user_initiated;
  if (state().view != nullptr) {
    raise<ICoreWebView2NavigationStartingEventHandler>(
        event, as<ICoreWebView2>(state().view), as<ICoreWebView2NavigationStartingEventArgs>(args));
  }
  bool cancelled = args->cancel;
  release(args);
  return cancelled;
}

void start_navigation(const std::string& uri, bool by_host, bool user_initiated) {
  State& s = state();
  NavigationRecord navigation;
  navigation.uri = uri;
  navigation.by_host = by_host;
  navigation.user_initiated = user_initiated;
  // Only scripts whose completion has run by now; one registered from a NavigationStarting handler
  // comes too late for this list.
  navigation.scripts = s.ready_scripts;
  navigation.cancelled = raise_navigation("NavigationStarting", uri, user_initiated);
  // Cancelled navigations are recorded too, so the test can see the attempt; they request no
  // document and leave the source as it was.
  s.record.navigations.push_back(navigation);
  if (!navigation.cancelled) load_document(s.record.navigations.size() - 1);
}

struct View : Object {};

ICoreWebView2Vtbl view_vtbl() {
  auto v = base_vtbl<ICoreWebView2Vtbl, ICoreWebView2>();
  v.get_Settings = [](ICoreWebView2*, ICoreWebView2Settings** settings) -> HRESULT {
    static const auto vtbl = settings_vtbl();
    State& s = state();
    // Built on first request. State keeps the first reference until Close, and callers up to then
    // share the object, each with a reference of its own.
    if (s.settings == nullptr) {
      s.settings = make<Object>(&vtbl, {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                        &IID_ICoreWebView2Settings3});
    }
    add_ref(s.settings);
    *settings = as<ICoreWebView2Settings>(s.settings);
    return S_OK;
  };
  v.get_Source = [](ICoreWebView2*, LPWSTR* uri) -> HRESULT {
    *uri = co_string(state().record.source.empty() ? "about:blank" : state().record.source);
    return S_OK;
  };
  v.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
    std::string target = narrow(uri);
    // Started by the host and not by a user; the events come from the message loop after Navigate
    // has returned.
    post([target] { start_navigation(target, true, false); });
    return S_OK;
  };
  v.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2*, LPCWSTR script,
         ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
    std::string source = narrow(script);
    state().record.scripts.push_back(source);
    Held<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> hold(handler);
    std::string id = "script-" + std::to_string(state().record.scripts.size());
    // Registered only once its completion runs: a navigation before that goes without it.
    post([source, id, hold] {
      state().ready_scripts.push_back(source);
      if (hold.p != nullptr) {
        std::wstring wide = widen(id);
        hold.p->lpVtbl->Invoke(hold.p, S_OK, wide.c_str());
      }
    });
    return S_OK;
  };
  v.AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri,
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    state().record.filters.emplace_back(narrow(uri), static_cast<int>(context));
    return S_OK;
  };
// The stringised NAME is the key in the handler table. It has to match the text passed to raise()
// and has_handlers() letter for letter, or the event finds no handlers and nothing reports it.
#define VELTO_EVENT(NAME, HANDLER)                                                                \
  v.add_##NAME = [](ICoreWebView2*, HANDLER* handler, EventRegistrationToken* token) -> HRESULT { \
    return add_handler(#NAME, handler, token);                                                    \
  };                                                                                              \
  v.remove_##NAME = [](ICoreWebView2*, EventRegistrationToken token) -> HRESULT {                 \
    return remove_handler(#NAME, token);                                                          \
  };
  VELTO_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  VELTO_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  VELTO_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  VELTO_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  VELTO_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  VELTO_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  VELTO_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
#undef VELTO_EVENT
  v.get_DocumentTitle = [](ICoreWebView2*, LPWSTR* title) -> HRESULT {
    *title = co_string(state().record.document_title);
    return S_OK;
  };
  v.ExecuteScript = [](ICoreWebView2*, LPCWSTR script,
                       ICoreWebView2ExecuteScriptCompletedHandler*) -> HRESULT {
    state().record.executed_scripts.push_back(narrow(script));
    return S_OK;
  };
  return v;
}

// ---- controller and environment --------------------------------------------------------------

ICoreWebView2ControllerVtbl controller_vtbl() {
  auto v = base_vtbl<ICoreWebView2ControllerVtbl, ICoreWebView2Controller>();
  v.get_CoreWebView2 = [](ICoreWebView2Controller*, ICoreWebView2** view) -> HRESULT {
    State& s = state();
    if (s.view == nullptr) {
      *view = nullptr;
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    add_ref(s.view);
    *view = as<ICoreWebView2>(s.view);
    return S_OK;
  };
  v.put_Bounds = [](ICoreWebView2Controller*, RECT bounds) -> HRESULT {
    state().record.bounds.push_back({bounds.left, bounds.top, bounds.right, bounds.bottom});
    return S_OK;
  };
  v.get_Bounds = [](ICoreWebView2Controller*, RECT* bounds) -> HRESULT {
    const auto& all = state().record.bounds;
    Bounds last = all.empty() ? Bounds{} : all.back();
    *bounds = RECT{last.left, last.top, last.right, last.bottom};
    return S_OK;
  };
  v.MoveFocus = [](ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
    ++state().record.focus_moves;
    return S_OK;
  };
  v.put_IsVisible = [](ICoreWebView2Controller*, BOOL) -> HRESULT { return S_OK; };
  v.Close = [](ICoreWebView2Controller*) -> HRESULT {
    State& s = state();
    // Close may be called again, also by shell code that runs during the releases below, so the
    // flag is checked and set before anything else.
    if (s.record.controller_closed) return S_OK;
    s.record.controller_closed = true;
    // The runtime lets go of the page and every handler the host registered.
    release_all_handlers();
    // std::exchange empties the pointer before the release, so code run by the release no longer
    // finds the object through state().
    if (s.settings != nullptr) release(std::exchange(s.settings, nullptr));
    if (s.view != nullptr) release(std::exchange(s.view, nullptr));
    return S_OK;
  };
  return v;
}

ICoreWebView2EnvironmentVtbl environment_vtbl() {
  auto v = base_vtbl<ICoreWebView2EnvironmentVtbl, ICoreWebView2Environment>();
  v.CreateCoreWebView2Controller =
      [](ICoreWebView2Environment* env, HWND parent,
         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
    if (handler == nullptr) return E_POINTER;
    if (!::IsWindow(parent)) return E_INVALIDARG;
    state().record.parent_window = parent;
    Held<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> hold(handler);
    Object* environment = self(env);
    // Taken now, because the shell may drop the environment before the task runs. The controller
    // inherits this reference and returns it through on_last_release.
    add_ref(environment);
    post([hold, environment] {
      static const auto vtbl = controller_vtbl();
      static const auto view_v = view_vtbl();
      State& s = state();
      Object* controller = make<Object>(&vtbl, {&IID_ICoreWebView2Controller});
      // The controller keeps the environment for its lifetime, as the runtime does.
      controller->on_last_release = [environment] { release(environment); };
      s.controller = controller;
      s.view = make<View>(&view_v, {&IID_ICoreWebView2});
      hold.p->lpVtbl->Invoke(hold.p, S_OK, as<ICoreWebView2Controller>(controller));
      // Drops the reference from make(). A shell that wants the controller has to add its own
      // during Invoke; otherwise the controller goes here and takes its hold on the environment
      // with it.
      release(controller);
    });
    return S_OK;
  };
  v.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status,
                                   LPCWSTR reason, LPCWSTR headers,
                                   ICoreWebView2WebResourceResponse** response) -> HRESULT {
    static const auto vtbl = response_vtbl();
    static const auto headers_vtbl = response_headers_vtbl();
    auto* r = make<Response>(&vtbl, {&IID_ICoreWebView2WebResourceResponse});
    r->status = status;
    r->reason = narrow(reason);
    r->content = read_stream(content);
    auto* h = make<ResponseHeaders>(&headers_vtbl, {&IID_ICoreWebView2HttpResponseHeaders});
    // "Name: value" lines separated by CRLF, as the runtime takes them.
    std::string text = narrow(headers);
    std::size_t at = 0;
    // Walks line by line. For "A: 1\r\nB:" the first line ends at 4 and yields A with "1"; at
    // moves to 6, no CRLF follows, so the line runs to the end at 8 and yields B with an empty
    // value; at becomes 10 and the loop stops.
    while (at < text.size()) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      // The first colon splits name from value, so a value such as "10:30" keeps its own. Lines
      // without a colon are dropped.
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        h->headers.emplace_back(line.substr(0, colon),
                                value == std::string::npos ? "" : line.substr(value));
      }
      at = end + 2;
    }
    r->headers = h;
    *response = as<ICoreWebView2WebResourceResponse>(r);
    return S_OK;
  };
  return v;
}

}  // namespace

// ---- the test's side ---------------------------------------------------------------------------

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // Entries are tried in order, so of repeated names the first wins; the value is returned as a
  // copy.
  for (const auto& [n, v] : headers) {
    // Sizes first: std::equal walks the length of n and would read past a shorter name.
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); }))
      return v;
  }
  return std::nullopt;
}

// Has to run before a shell uses the settings, since it fills them. It clears what a test observes
// and the tasks still queued, but not the view, the handlers or the live count; those depend on
// the shell closing the controller and releasing its objects.
void reset(Runtime runtime) {
  State& s = state();
  s.runtime = runtime;
  s.record = Record{};
  // The runtime's defaults: everything on.
  for (const char* name : kSettingNames)
    s.record.settings.emplace_back(name, true);
  s.ready_scripts.clear();
  s.answers.clear();
  s.on_answer.clear();
  s.queue.clear();
}

const Record& record() {
  return state().record;
}

int live_objects() {
  return state().live;
}

bool view_ready() {
  return state().view != nullptr;
}

int begin_request(ResourceRequest request) {
  return issue_request(std::move(request));
}

// Null until the request is settled. The pointer stays good while further answers arrive, because
// a std::map doesn't move its nodes; reset() ends it.
const ResourceAnswer* answer_of(int request_id) {
  auto& answers = state().answers;
  auto found = answers.find(request_id);
  return found == answers.end() ? nullptr : &found->second;
}

// Raises the event during the call, so the verdict is known on return; the commit of an allowed
// navigation still needs the message loop.
bool page_navigates(const std::string& uri, bool user_initiated) {
  start_navigation(uri, false, user_initiated);
  return state().record.navigations.back().cancelled;
}

// Only asks the handlers: frames get no navigation record and no document request.
bool frame_navigates(const std::string& uri, bool user_initiated) {
  return raise_navigation("FrameNavigationStarting", uri, user_initiated);
}

NewWindowOutcome page_opens_window(const std::string& uri, bool user_initiated) {
  static const auto vtbl = new_window_args_vtbl();
  auto* args = make<NewWindowArgs>(&vtbl, {&IID_ICoreWebView2NewWindowRequestedEventArgs});
  args->uri = uri;
  args->user_initiated = user_initiated;
  if (state().view != nullptr) {
    raise<ICoreWebView2NewWindowRequestedEventHandler>(
        "NewWindowRequested", as<ICoreWebView2>(state().view),
        as<ICoreWebView2NewWindowRequestedEventArgs>(args));
  }
  NewWindowOutcome outcome{args->handled, args->window_supplied};
  release(args);
  return outcome;
}

bool page_posts_message(const std::string& json) {
  State& s = state();
  // chrome.webview exists in the page only while web messages are enabled.
  if (s.view == nullptr || !s.record.setting("IsWebMessageEnabled").value_or(true) ||
      !has_handlers("WebMessageReceived")) {
    return false;
  }
  static const auto vtbl = message_args_vtbl();
  auto* args = make<MessageArgs>(&vtbl, {&IID_ICoreWebView2WebMessageReceivedEventArgs});
  args->json = json;
  args->source = s.record.source;
  raise<ICoreWebView2WebMessageReceivedEventHandler>(
      "WebMessageReceived", as<ICoreWebView2>(s.view),
      as<ICoreWebView2WebMessageReceivedEventArgs>(args));
  release(args);
  return true;
}

}  // namespace velto::testing::webview2

// ---- the loader's exports
// ------------------------------------------------------------------------

using velto::testing::webview2::Runtime;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  using namespace velto::testing::webview2;
  if (version == nullptr) return E_POINTER;
  switch (state().runtime) {
    case Runtime::kMissing:
      *version = nullptr;
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case Runtime::kTooOld:
      *version = co_string(velto::platform::narrow(kOldVersion));
      return S_OK;
    // Covers kFailsToStart as well: the version looks current and the failure shows only when the
    // environment is created.
    default:
      *version = co_string(velto::platform::narrow(kCurrentVersion));
      return S_OK;
  }
}

// Compares dotted versions part by part, as numbers.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CompareBrowserVersions(PCWSTR a, PCWSTR b, int* result) {
  if (a == nullptr || b == nullptr || result == nullptr) return E_INVALIDARG;
  auto parts = [](PCWSTR text) {
    std::vector<long> out;
    const wchar_t* at = text;
    while (*at != 0) {
      wchar_t* end = nullptr;
      out.push_back(std::wcstol(at, &end, 10));
      at = *end == L'.' ? end + 1 : end;
      if (end == at && *at != 0) return std::vector<long>{};
    }
    return out;
  };
  // Vectors compare element by element: 86 against 131 decides at once that the first is lower,
  // where text would put "8" after "1". If one list is the start of the other, the shorter is
  // lower, so "131.0" comes before "131.0.0".
  auto x = parts(a), y = parts(b);
  if (x.empty() || y.empty()) return E_INVALIDARG;
  *result = x < y ? -1 : (y < x ? 1 : 0);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace velto::testing::webview2;
  if (handler == nullptr) return E_POINTER;
  State& s = state();
  // Recorded ahead of the runtime check, so the test sees the folders even when creation fails.
  s.record.browser_folder = velto::platform::narrow(browser_folder);
  s.record.user_data_folder = velto::platform::narrow(user_data_folder);
  // A missing runtime fails the call itself, while kFailsToStart returns S_OK and reports its
  // failure through the handler. A shell has to deal with both.
  if (s.runtime == Runtime::kMissing) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  Held<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> hold(handler);
  post([hold] {
    if (state().runtime == Runtime::kFailsToStart) {
      hold.p->lpVtbl->Invoke(hold.p, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
      return;
    }
    static const auto vtbl = environment_vtbl();
    Object* environment = make<Object>(&vtbl, {&IID_ICoreWebView2Environment});
    hold.p->lpVtbl->Invoke(hold.p, S_OK, as<ICoreWebView2Environment>(environment));
    // Drops the reference from make(). The environment lives on only if the shell added one during
    // Invoke or asked it for a controller there.
    release(environment);
  });
  return S_OK;
}
