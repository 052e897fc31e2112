#pragma once
// One web view (the system's WebView2) inside a window of ours. The SDK's
// loader is loaded at run time from the program folder, so that a machine
// without it, or without the web view's runtime, still runs the client with
// its native lock. Everything the page says arrives as a web message; only
// messages from the documents `mayBridge` accepts are passed on.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace ov::win32 {

struct WebViewEvents {
  // A top-level navigation is about to start, or a server's redirect
  // continues one; setting *cancel stops it.
  std::function<void(const std::wstring& url, bool redirect, bool* cancel)> navigationStarting;
  std::function<void(const std::wstring& url, bool succeeded)> navigationCompleted;
  // A web message (a string) from `source`, a document mayBridge accepted.
  std::function<void(const std::wstring& source, const std::wstring& message)> message;
  // The browser or renderer process ended; the host reloads later if told to.
  std::function<void()> processFailed;
  // The web view could not be made, or is ready.
  std::function<void(bool ready)> created;
  // A key went down while the page had the keyboard, before the page sees
  // it (the keys the web view treats as accelerators: function keys, keys
  // with Ctrl or Alt, ...). True keeps it from the page.
  std::function<bool(unsigned virtualKey)> keyDown;
  // Which documents may talk to the program.
  std::function<bool(const std::wstring& url)> mayBridge;
};

class WebViewHost {
 public:
  // The installed runtime's version; empty when the loader or the runtime is missing.
  static std::wstring runtimeVersion(const std::wstring& loaderPath);

  WebViewHost(HWND parent, const std::wstring& loaderPath, const std::wstring& userDataFolder,
              WebViewEvents events);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  bool ready() const;
  // Asked before the web view was ready: done once it is.
  void navigate(const std::wstring& url);
  void reload();
  void setBounds(const RECT& bounds);
  void setVisible(bool visible);
  // The page-side script, run at every document's creation from now on (it
  // checks the document's address itself); replaces the previous one.
  void setDocumentScript(const std::wstring& script);
  void executeScript(const std::wstring& script, std::function<void(const std::wstring& json)> done = {});

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ov::win32
