#include "platform/win32/ui/page_policy.h"

#include <windows.h>
#undef LogonUser  // a Win32 macro, and one of our form kinds
#include <bcrypt.h>

#include "page_bridge_script.h"
#include "platform/win32/ui/page_message.h"

namespace ov::win32 {
namespace {

// The web view's part of the bridge: documents of other addresses get
// nothing, and the program hears only messages whose document it owns.
// The script shares the page's own world here, so every message carries
// the program's secret: a page's script that posts a made-up click does
// not know it (it lives in this closure only).
constexpr const wchar_t* kConnect = LR"JS(var prefixes = %PREFIXES%;
  var href = String(location.href).toLowerCase();
  if (prefixes.length && !prefixes.some(function (p) { return href.indexOf(p) === 0; })) return;
  if (!window.chrome || !window.chrome.webview) return;
  // Taken now, before the page's scripts run: they may replace what is
  // looked up later (Function.prototype.call, say) but not these.
  var webview = window.chrome.webview, postMessage = webview.postMessage, apply = Reflect.apply;
  var post = function (m) { apply(postMessage, webview, [%SECRET% + ' ' + m]); };
  bridge = {
    click: function (json) { post('click ' + json); },
    contextMenu: function () { post('contextmenu'); },
    keyDown: function () { post('keydown'); },
    mouseMove: function () { post('mousemove'); }
  };)JS";

std::wstring policyJson(const PagePolicy& p) {
  auto flag = [](bool b) { return std::wstring(b ? L"true" : L"false"); };
  return L"{\"clickDefault\":" + flag(p.clickDefault) + L",\"contextMenu\":" + flag(p.contextMenu) +
         L",\"forwardActivity\":" + flag(p.forwardActivity) + L"}";
}

void replace(std::wstring& s, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = 0; (at = s.find(what, at)) != std::wstring::npos; at += with.size())
    s.replace(at, what.size(), with);
}

std::wstring fromUtf8(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

}  // namespace

std::wstring bridgeScript(const PagePolicy& policy, const std::vector<std::wstring>& prefixes, bool clicks,
                         const std::wstring& secret) {
  std::wstring list = L"[";
  for (const std::wstring& p : prefixes) list += (list.size() > 1 ? L"," : L"") + jsonString(p);
  list += L"]";
  std::wstring connect = kConnect;
  replace(connect, L"%SECRET%", jsonString(secret));
  replace(connect, L"%PREFIXES%", list);
  std::wstring script = fromUtf8(kPageBridgeScript);
  // The addresses go in last: nothing in them is taken for a placeholder.
  replace(script, L"%POLICY%", policyJson(policy));
  replace(script, L"%CLICKS%", clicks ? L"true" : L"false");
  replace(script, L"%CONNECT%", connect);
  return script;
}

std::wstring newBridgeSecret() {
  unsigned char bytes[16] = {};
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
  std::wstring secret;
  for (unsigned char b : bytes) {
    wchar_t hex[3];
    swprintf(hex, 3, L"%02x", b);
    secret += hex;
  }
  return secret;
}

std::wstring policyUpdateScript(const PagePolicy& policy) {
  return L"if (window.ovSetPolicy) window.ovSetPolicy(" + policyJson(policy) + L");";
}

}  // namespace ov::win32
