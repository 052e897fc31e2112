/*
 * Win32Ui keeps the live forms and the message boxes it opens, and from them gives the lock cover
 * the order its windows must stand in, bottom first: forms by layer, then by when each was last
 * raised, then boxes. Each form joins with formCreated and leaves with formDestroyed, and raised
 * bumps a counter and restacks. The free URL helpers turn the server address and program folder
 * into lower-case prefixes, and isOwnPage accepts a URL only under one of them. Boxes are caught
 * as they activate by a CBT hook on this thread.
 */
#include "platform/win32/ui/win32_ui.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/win32/ui/lock_cover.h"
#include "platform/win32/ui/page_policy.h"
#include "platform/win32/ui/webview_host.h"
#include "platform/win32/ui/win32_form_view.h"
#include "platform/win32/win32_sound.h"

namespace ov::win32 {
namespace {

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

bool startsWith(const std::wstring& s, const std::wstring& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool isHostChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == L'_';
}

// Window layers, bottom first: the lock page, the dialogs, the advertisements.
int layerOf(FormKind kind) {
  switch (kind) {
    case FormKind::Logon: return 0;
    case FormKind::Advertisement: return 2;
    default: return 1;
  }
}

}  // namespace

std::wstring serverPagePrefix(const std::wstring& address) {
  const std::wstring a = lower(address);
  const std::wstring scheme = L"http://";
  if (!startsWith(a, scheme)) return {};
  const std::size_t end = a.find_first_of(L"/?#", scheme.size());
  const std::wstring authority = a.substr(scheme.size(), end == std::wstring::npos ? std::wstring::npos : end - scheme.size());
  if (end != std::wstring::npos && a.find_first_not_of(L"/", end) != std::wstring::npos) return {};
  std::wstring host = authority, port;
  std::size_t colon = authority.rfind(L':');
  // For "[::1]:8080", close is 4 and the colon at 5 separates the port, so colons inside the
  // brackets are never taken as one; the host keeps its brackets.
  if (!authority.empty() && authority[0] == L'[') {  // an IPv6 address
    const std::size_t close = authority.find(L']');
    if (close == std::wstring::npos) return {};
    colon = authority.size() > close + 1 && authority[close + 1] == L':' ? close + 1 : std::wstring::npos;
    host = authority.substr(0, close + 1);
    if (host.find_first_not_of(L"[]0123456789abcdef:.") != std::wstring::npos) return {};
  } else {
    if (colon != std::wstring::npos) host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) return {};
  }
  if (colon != std::wstring::npos) {
    port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of(L"0123456789") != std::wstring::npos) return {};
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) return {};
    port = number == 80 ? L"" : L":" + std::to_wstring(number);
  }
  return scheme + host + port + L"/";
}

std::wstring fileUrl(const std::wstring& folder) {
  if (folder.size() < 3 || folder[1] != L':' || (folder[2] != L'\\' && folder[2] != L'/')) return {};
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), nullptr, 0,
                                       nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  std::wstring url = L"file:///";
  // Backslashes become slashes. Letters, digits and "-._~/:" pass through, and every other UTF-8
  // byte becomes %XX, so a space becomes %20.
  for (unsigned char c : utf8) {
    if (c == '\\') c = '/';
    if (std::isalnum(c) || std::strchr("-._~/:", c)) {
      url += static_cast<wchar_t>(c);
    } else {
      wchar_t hex[4];
      swprintf(hex, 4, L"%%%02X", c);
      url += hex;
    }
  }
  return url;
}

std::wstring folderUrlPrefix(const std::wstring& folder) {
  std::wstring url = fileUrl(folder);
  if (url.empty()) return {};
  if (url.back() != L'/') url += L'/';
  return lower(url);
}

bool underPrefix(const std::wstring& url, const std::wstring& prefix) {
  if (prefix.empty()) return false;
  std::wstring u = lower(url);
  if (!startsWith(u, prefix)) return false;
  // No step back out of the folder or the server's pages, however written.
  std::wstring rest = u.substr(prefix.size() - 1);
  for (std::size_t at; (at = rest.find(L"%2e")) != std::wstring::npos;) rest.replace(at, 3, L".");
  const std::size_t query = rest.find_first_of(L"?#");
  rest = rest.substr(0, query);
  return rest.find(L'\\') == std::wstring::npos && rest.find(L"%5c") == std::wstring::npos &&
         rest.find(L"/../") == std::wstring::npos && !(rest.size() >= 3 && rest.ends_with(L"/.."));
}

Win32Ui::Win32Ui(AnsiText& text, std::wstring programFolder, LockCover& cover)
    : text_(text), programFolder_(std::move(programFolder)), cover_(cover), bridgeSecret_(newBridgeSecret()) {
  // The destructor clears both callbacks, so the cover never calls into a destroyed Ui.
  cover_.setOwnWindows([this] { return windowsBottomFirst(); });
  cover_.onDisplayChanged([this] {
    // displayChanged may create or destroy forms, so the loop walks a copy and skips forms no
    // longer registered.
    const std::vector<Win32FormView*> snapshot = forms_;
    for (Win32FormView* form : snapshot)
      if (std::find(forms_.begin(), forms_.end(), form) != forms_.end()) form->displayChanged();
  });
}

Win32Ui::~Win32Ui() {
  cover_.setOwnWindows({});
  cover_.onDisplayChanged({});
}

std::unique_ptr<FormView> Win32Ui::createForm(FormKind kind) { return std::make_unique<Win32FormView>(*this, kind); }

void Win32Ui::formDestroyed(Win32FormView* form) { std::erase(forms_, form); }

void Win32Ui::setServerAddress(const std::string& address) {
  const std::wstring prefix = serverPagePrefix(text_.toWide(address));
  // An unchanged prefix sends no notice; any change, even to empty, tells every form.
  if (prefix == serverPrefix_) return;
  serverPrefix_ = prefix;
  for (Win32FormView* form : forms_) form->ownPagesChanged();
}

std::vector<std::wstring> Win32Ui::ownPagePrefixes() const {
  std::vector<std::wstring> prefixes;
  if (!serverPrefix_.empty()) prefixes.push_back(serverPrefix_);
  if (std::wstring folder = folderUrlPrefix(programFolder_); !folder.empty()) prefixes.push_back(folder);
  return prefixes;
}

bool Win32Ui::isOwnPage(const std::wstring& url) const {
  const std::vector<std::wstring> prefixes = ownPagePrefixes();
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::wstring& p) { return underPrefix(url, p); });
}

bool Win32Ui::webViewAvailable() {
  // The runtime is looked up once, and webView_ keeps the answer, so the log line is written only
  // then.
  if (webView_ < 0) {
    const std::wstring version = WebViewHost::runtimeVersion(webViewLoader());
    webView_ = version.empty() ? 0 : 1;
    log(version.empty() ? "the web view's runtime is not installed: the lock shows its native stand-in"
                        : "the web view's runtime " + text_.fromWide(version));
  }
  return webView_ == 1;
}

// The web view keeps its profile in the user's local application data.
std::wstring Win32Ui::webViewDataFolder() const {
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) folder = local;
  CoTaskMemFree(local);
  return folder.empty() ? std::wstring() : folder + L"\\Orvane\\WebView";
}

void Win32Ui::raised(Win32FormView* form) {
  form->setRaisedAt(++raises_);
  cover_.restack();
}

std::vector<HWND> Win32Ui::windowsBottomFirst() const {
  std::vector<Win32FormView*> shown;
  for (Win32FormView* form : forms_)
    if (IsWindowVisible(form->window())) shown.push_back(form);
  // The order is by layer, then by raise count, which only grows. An advertisement raised at 1
  // still stands above a dialog raised at 5.
  std::stable_sort(shown.begin(), shown.end(), [](Win32FormView* a, Win32FormView* b) {
    const int la = layerOf(a->kind()), lb = layerOf(b->kind());
    return la != lb ? la < lb : a->raisedAt() < b->raisedAt();
  });
  std::vector<HWND> order;
  for (Win32FormView* form : shown) order.push_back(form->window());
  // Open boxes go above every form, in opening order, so a nested box stands over its parent.
  for (HWND box : boxes_)
    if (IsWindowVisible(box)) order.push_back(box);
  return order;
}

namespace {
// The box just opened by this thread, found while it starts (a CBT hook), so
// that the lock keeps it above the covers.
HHOOK boxHook = nullptr;
Win32Ui* openingUi = nullptr;
int boxDepth = 0;

LRESULT CALLBACK boxCreated(int code, WPARAM wParam, LPARAM lParam) {
  // Only activations while openingUi is set, and only of that class, count; every call still
  // passes to the next hook.
  if (code == HCBT_ACTIVATE && openingUi) {
    const HWND w = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    GetClassNameW(w, name, 16);
    if (std::wstring(name) == L"#32770") openingUi->boxOpened(w);
  }
  return CallNextHookEx(boxHook, code, wParam, lParam);
}
}  // namespace

// The box belongs to the window on top (the dialog that asked, as a rule)
// and stands above it, above the lock.
void Win32Ui::messageBox(const std::string& text, const std::string& caption) {
  const std::vector<HWND> order = windowsBottomFirst();
  const HWND owner = order.empty() ? nullptr : order.back();
  const std::size_t before = boxes_.size();
  // One hook while any box is open; a box opened from inside another's loop shares it.
  openingUi = this;
  if (boxDepth++ == 0) boxHook = SetWindowsHookExW(WH_CBT, boxCreated, nullptr, GetCurrentThreadId());
  MessageBoxW(owner, text_.toWide(text).c_str(), text_.toWide(caption).c_str(),
              MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
  if (--boxDepth == 0 && boxHook) {
    UnhookWindowsHookEx(boxHook);
    boxHook = nullptr;
    openingUi = nullptr;
  }
  // MessageBoxW returns only once the box closes, so the boxes recorded since, nested ones too,
  // are dropped before restacking.
  if (boxes_.size() > before) boxes_.resize(before);
  cover_.restack();
}

// Showing a box owned by a top-most window may move that window down (the
// system moves an owner's group as one): the whole order is set again at
// once, with the box on top.
void Win32Ui::boxOpened(HWND box) {
  // Activation can repeat for one box, so it is added once. It is then made top-most without
  // moving, sizing or activating it.
  if (std::find(boxes_.begin(), boxes_.end(), box) == boxes_.end()) boxes_.push_back(box);
  SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  cover_.restack(false);
}

void Win32Ui::playSound(const std::string& file) {
  std::wstring path = text_.toWide(file);
  // A path is taken as relative unless it has a drive colon at index 1 or starts with a backslash.
  // For example, "ding.wav" becomes programFolder\ding.wav.
  const bool relative = path.size() < 2 || (path[1] != L':' && path[0] != L'\\');
  if (relative) path = programFolder_ + L"\\" + path;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    MessageBeep(MB_OK);
    return;
  }
  win32::playSound(path);
}

}  // namespace ov::win32
