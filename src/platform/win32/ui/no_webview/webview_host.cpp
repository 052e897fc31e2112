// The web view for a build without its SDK: there is none, and every form
// shows its native stand-in.
#include "platform/win32/ui/webview_host.h"

namespace ov::win32 {

struct WebViewHost::State {};

std::wstring WebViewHost::runtimeVersion(const std::wstring&) { return {}; }
WebViewHost::WebViewHost(HWND, const std::wstring&, const std::wstring&, WebViewEvents events) {
  if (events.created) events.created(false);
}
WebViewHost::~WebViewHost() = default;
bool WebViewHost::ready() const { return false; }
void WebViewHost::navigate(const std::wstring&) {}
void WebViewHost::reload() {}
void WebViewHost::setBounds(const RECT&) {}
void WebViewHost::setVisible(bool) {}
void WebViewHost::setDocumentScript(const std::wstring&) {}
void WebViewHost::executeScript(const std::wstring&, std::function<void(const std::wstring&)>) {}

}  // namespace ov::win32
