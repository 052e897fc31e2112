/*
 * Hosts one WebView2 controller inside a parent window, loading the SDK's loader library at run
 * time. The constructor asks the loader for an environment; that callback asks for a controller,
 * and the controller callback attaches it, registers the event handlers, installs the document
 * script and replays a navigation asked for earlier. Everything the callbacks touch lives in a
 * State the host owns and the callbacks hold only weakly, so a callback arriving after the
 * destructor finds the state gone or marked closed and does nothing. Bounds, visibility, a pending
 * address and the script are recorded in State until the controller exists.
 */
#include "platform/win32/ui/webview_host.h"


#include "platform/win32/ui/webview2.h"

namespace ov::win32 {
namespace {

using CreateEnvironmentFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The module is loaded once per process, with the first path given; later calls return that same
// handle whatever path they pass, or null again if that first load failed.
HMODULE loader(const std::wstring& path) {
  static HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

// Null when the module or the export is missing, so every caller checks before calling; the cast
// goes through void* to turn the FARPROC into Fn.
template <class Fn>
Fn function(const std::wstring& path, const char* name) {
  HMODULE m = loader(path);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// The SDK's out strings are freed with CoTaskMemFree once copied; a null string gives an empty
// result.
std::wstring takeString(LPWSTR s) {
  std::wstring out = s ? s : L"";
  if (s) CoTaskMemFree(s);
  return out;
}

}  // namespace

// Shared with the SDK's callbacks, which may come after the host is gone.
struct WebViewHost::State {
  HWND parent = nullptr;
  WebViewEvents events;
  // Null until the controller callback attaches one; ready() and the forwarding methods test
  // these.
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  bool failed = false;
  // Set by the destructor; each SDK callback checks it so events after the host is gone reach no
  // owner.
  bool closed = false;
  // Applied by attach when the controller arrives; bounds start as the parent's client area.
  RECT bounds{};
  bool visible = true;
  std::wstring pendingUrl;
  std::wstring script;
  // The id the SDK returned for the installed document script, needed to remove it when the script
  // is replaced; empty while none is known.
  std::wstring scriptId;

  void attach(ICoreWebView2Controller* c);
  void watch(const std::shared_ptr<State>& self);
  void addScript(const std::shared_ptr<State>& self);
};

// A null folder asks about the installed runtime; a missing export or a failed query both give an
// empty string.
std::wstring WebViewHost::runtimeVersion(const std::wstring& loaderPath) {
  auto version = function<VersionFn>(loaderPath, "GetAvailableCoreWebView2BrowserVersionString");
  if (!version) return {};
  LPWSTR found = nullptr;
  if (FAILED(version(nullptr, &found))) return {};
  return takeString(found);
}

WebViewHost::WebViewHost(HWND parent, const std::wstring& loaderPath, const std::wstring& userDataFolder,
                         WebViewEvents events)
    : state_(std::make_shared<State>()) {
  state_->parent = parent;
  state_->events = std::move(events);
  GetClientRect(parent, &state_->bounds);
  auto create = function<CreateEnvironmentFn>(loaderPath, "CreateCoreWebView2EnvironmentWithOptions");
  // The callbacks capture only this weak pointer, so pending SDK work never keeps the state alive;
  // fail reports created(false) unless the host has closed.
  std::weak_ptr<State> weak = state_;
  auto fail = [weak] {
    if (auto s = weak.lock(); s && !s->closed) {
      s->failed = true;
      if (s->events.created) s->events.created(false);
    }
  };
  auto* onEnvironment = makeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                     ICoreWebView2Environment*>(
      [weak, fail](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        auto s = weak.lock();
        if (!s || s->closed) return S_OK;
        if (FAILED(result) || !environment) {
          fail();
          return S_OK;
        }
        auto* onController = makeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                          ICoreWebView2Controller*>(
            [weak, fail](HRESULT r, ICoreWebView2Controller* controller) -> HRESULT {
              auto st = weak.lock();
              // The host went away while the controller was being made: it is closed so it does
              // not stay in the parent window.
              if (!st || st->closed) {
                if (controller) controller->Close();
                return S_OK;
              }
              if (FAILED(r) || !controller) {
                fail();
                return S_OK;
              }
              // attach must come first because it sets the view that watch and addScript use; the
              // pending navigation follows the handlers so it passes navigationStarting, and
              // created(true) comes last, once the view is usable.
              st->attach(controller);
              st->watch(st);
              st->addScript(st);
              if (!st->pendingUrl.empty()) st->view->Navigate(st->pendingUrl.c_str());
              if (st->events.created) st->events.created(true);
              return S_OK;
            });
        const HRESULT hr = environment->CreateCoreWebView2Controller(s->parent, onController);
        // makeCallback's single reference is given up here; by COM convention the SDK adds its own
        // if it keeps the handler.
        onController->Release();
        if (FAILED(hr)) fail();
        return S_OK;
      });
  const HRESULT hr =
      create ? create(nullptr, userDataFolder.c_str(), nullptr, onEnvironment) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  onEnvironment->Release();
  // A synchronous failure only marks the state; created is not called from inside the constructor.
  if (FAILED(hr)) state_->failed = true;
}

// closed goes first so callbacks already queued do nothing; the State itself lives on until the
// last callback drops its lock.
WebViewHost::~WebViewHost() {
  state_->closed = true;
  if (state_->controller) state_->controller->Close();
  state_->view.reset();
  state_->controller.reset();
}

void WebViewHost::State::attach(ICoreWebView2Controller* c) {
  // set takes a reference of its own, since the callback's argument is only borrowed.
  controller.set(c);
  controller->get_CoreWebView2(view.put());
  controller->put_Bounds(bounds);
  controller->put_IsVisible(visible ? TRUE : FALSE);
  ComPtr<ICoreWebView2Settings> settings;
  if (view && SUCCEEDED(view->get_Settings(settings.put())) && settings) {
    // The pages are the program's screens: no developer tools, no status
    // bar, no zoom, no browser menus; the bridge decides on the context menu.
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
  }
}

// Navigations elsewhere are cancelled before they start; new windows never open.
void WebViewHost::State::watch(const std::shared_ptr<State>& self) {
  std::weak_ptr<State> weak = self;
  EventRegistrationToken token{};
  auto* starting = makeCallback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                ICoreWebView2NavigationStartingEventArgs*>(
      [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        auto s = weak.lock();
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::wstring url = takeString(uri);
        BOOL redirect = FALSE;
        args->get_IsRedirected(&redirect);
        bool cancel = !s || s->closed;
        if (!cancel && s->events.navigationStarting) s->events.navigationStarting(url, redirect != FALSE, &cancel);
        if (cancel) args->put_Cancel(TRUE);
        return S_OK;
      });
  view->add_NavigationStarting(starting, &token);
  starting->Release();

  auto* completed = makeCallback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationCompletedEventArgs*>(
      [weak](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
        auto s = weak.lock();
        if (!s || s->closed || !s->events.navigationCompleted) return S_OK;
        BOOL ok = FALSE;
        args->get_IsSuccess(&ok);
        LPWSTR uri = nullptr;
        sender->get_Source(&uri);
        s->events.navigationCompleted(takeString(uri), ok != FALSE);
        return S_OK;
      });
  view->add_NavigationCompleted(completed, &token);
  completed->Release();

  auto* message = makeCallback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>(
      [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        auto s = weak.lock();
        if (!s || s->closed || !s->events.message) return S_OK;
        LPWSTR source = nullptr, text = nullptr;
        args->get_Source(&source);
        const std::wstring from = takeString(source);
        // A frame of another site, or a page the program does not own, is not heard.
        if (!s->events.mayBridge || !s->events.mayBridge(from)) return S_OK;
        // Messages that are not plain strings fail here and are dropped.
        if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
        s->events.message(from, takeString(text));
        return S_OK;
      });
  view->add_WebMessageReceived(message, &token);
  message->Release();

  auto* failed = makeCallback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                              ICoreWebView2ProcessFailedEventArgs*>(
      [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) -> HRESULT {
        auto s = weak.lock();
        if (s && !s->closed && s->events.processFailed) s->events.processFailed();
        return S_OK;
      });
  view->add_ProcessFailed(failed, &token);
  failed->Release();

  auto* keys = makeCallback<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                           ICoreWebView2AcceleratorKeyPressedEventArgs*>(
      [weak](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
        auto s = weak.lock();
        COREWEBVIEW2_KEY_EVENT_KIND kind{};
        UINT key = 0;
        args->get_KeyEventKind(&kind);
        args->get_VirtualKey(&key);
        // Only key-down kinds, system keys included, reach keyDown; a true answer marks the key
        // handled so the page never sees it.
        const bool down =
            kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
        if (s && !s->closed && down && s->events.keyDown && s->events.keyDown(key)) args->put_Handled(TRUE);
        return S_OK;
      });
  controller->add_AcceleratorKeyPressed(keys, &token);
  keys->Release();

  auto* newWindow = makeCallback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NewWindowRequestedEventArgs*>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        args->put_Handled(TRUE);  // no window of the web view's own
        return S_OK;
      });
  view->add_NewWindowRequested(newWindow, &token);
  newWindow->Release();
}

void WebViewHost::State::addScript(const std::shared_ptr<State>& self) {
  // Without a view the script waits in `script` for the controller callback; an empty script only
  // removes the previous one.
  if (!view) return;
  if (!scriptId.empty()) view->RemoveScriptToExecuteOnDocumentCreated(scriptId.c_str());
  scriptId.clear();
  if (script.empty()) return;
  std::weak_ptr<State> weak = self;
  auto* added = makeCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
      [weak](HRESULT result, LPCWSTR id) -> HRESULT {
        if (auto s = weak.lock(); s && SUCCEEDED(result) && id) s->scriptId = id;
        return S_OK;
      });
  view->AddScriptToExecuteOnDocumentCreated(script.c_str(), added);
  added->Release();
}

bool WebViewHost::ready() const { return state_->view.get() != nullptr; }

void WebViewHost::navigate(const std::wstring& url) {
  // Before the view exists only the latest address is kept.
  if (state_->view)
    state_->view->Navigate(url.c_str());
  else
    state_->pendingUrl = url;
}

void WebViewHost::reload() {
  if (state_->view) state_->view->Reload();
}

void WebViewHost::setBounds(const RECT& bounds) {
  state_->bounds = bounds;
  if (state_->controller) state_->controller->put_Bounds(bounds);
}

void WebViewHost::setVisible(bool visible) {
  state_->visible = visible;
  if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void WebViewHost::setDocumentScript(const std::wstring& script) {
  // An unchanged script is not removed and added again.
  if (script == state_->script) return;
  state_->script = script;
  state_->addScript(state_);
}

void WebViewHost::executeScript(const std::wstring& script, std::function<void(const std::wstring&)> done) {
  // Before the view exists the script is dropped and done is never called; afterwards done gets
  // the result as JSON text, or an empty string on failure.
  if (!state_->view) return;
  auto* completed = makeCallback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      [done = std::move(done)](HRESULT result, LPCWSTR json) -> HRESULT {
        if (done) done(SUCCEEDED(result) && json ? std::wstring(json) : std::wstring());
        return S_OK;
      });
  state_->view->ExecuteScript(script.c_str(), completed);
  completed->Release();
}

}  // namespace ov::win32
