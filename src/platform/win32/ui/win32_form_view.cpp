#include "platform/win32/ui/win32_form_view.h"

#include <algorithm>
#include <cmath>

#include "platform/page/tag_collection.h"
#include "platform/win32/ui/lock_cover.h"
#include "platform/win32/ui/page_message.h"
#include "platform/win32/ui/webview_host.h"
#include "platform/win32/ui/win32_ui.h"

namespace ov::win32 {
namespace {

constexpr const wchar_t* kClass = L"OvForm";
constexpr COLORREF kPlain = RGB(0x20, 0x24, 0x2a);
// Posted to the window itself so close and activation work runs after the message that caused it
// has returned.
constexpr UINT kCloseAccepted = WM_APP + 1;
constexpr UINT kActivated = WM_APP + 2;
constexpr UINT_PTR kReloadTimer = 1;
constexpr int kLogonButton = 1001;
// Edit control ids, one per kFields entry in order: 2000 to 2003.
constexpr int kFirstField = 2000;
// The first and the longest pause before a page whose web view process ended is shown again.
constexpr int kFirstReloadMs = 250;
constexpr int kLongestReloadMs = 8000;

struct Field {
  const char* name;
  const wchar_t* label;
};
// Order sets the rows top to bottom; the name is the key setFieldText and fieldText look up.
constexpr Field kFields[] = {{"txtServerName", L"Server Name or IP Address"},
                             {"txtTCPIpPort", L"TCP/IP Port"},
                             {"txtHttpPort", L"HTPP Port"},
                             {"txtWorkstationName", L"Workstation Name"}};

// Created once and kept for the process; shared by the background and WM_CTLCOLORSTATIC.
HBRUSH plainBrush() {
  static HBRUSH brush = CreateSolidBrush(kPlain);
  return brush;
}

// Registered once per process; the class procedure is DefWindowProcW, so messages sent during
// CreateWindowExW, before the instance pointer is stored, get default handling.
void registerClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  done = true;
}

// The lock page, the advertisements and the time-out warning are bare
// surfaces; the customer dialogs keep their caption and cannot be minimised.
DWORD styleOf(FormKind kind) {
  switch (kind) {
    case FormKind::Logon:
    case FormKind::Advertisement:
    case FormKind::TimeoutMessage: return WS_POPUP | WS_CLIPCHILDREN;
    case FormKind::NetConfig: return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    default: return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  }
}

// 1440 twips per inch divided by the screen's dots per inch: 96 dpi gives 15, 144 dpi gives 10; 96
// is assumed when no screen DC or no dpi is available.
float twipsPerPixel(int axis) {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, axis) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return 1440.0f / static_cast<float>(dpi > 0 ? dpi : 96);
}

bool isBlank(const std::wstring& url) { return url == L"about:blank"; }

bool isLocalPath(const std::wstring& url) {
  return url.size() > 2 && std::iswalpha(url[0]) && url[1] == L':' && (url[2] == L'\\' || url[2] == L'/');
}

// Bit 1 Shift, 2 Ctrl, 4 Alt; GetKeyState is negative while the key is down.
int shiftState() {
  int shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  return shift;
}

// Names are widened char by char and passed through jsonString, commas only after the first, so
// two tags give the collection function's text followed by ("OVWidth","OVHeight") as an array
// argument.
std::wstring tagCollectionScript(const std::vector<std::string>& tags) {
  std::wstring names = L"[";
  for (const std::string& t : tags) names += (names.size() > 1 ? L"," : L"") + jsonString(std::wstring(t.begin(), t.end()));
  names += L"]";
  const std::string text = kTagCollectionFunction;
  return std::wstring(text.begin(), text.end()) + L"(" + names + L");";
}

// Tag names whose values each page load reads; the page parameters from the start.
std::vector<std::string>& collectedTags() {
  // Shared by every form; tagValue appends any new name asked for, so later page loads collect it
  // too.
  static std::vector<std::string> tags{"OVWidth", "OVHeight", "ovVerticalPosition", "ovHorizontalPosition"};
  return tags;
}

}  // namespace

Win32FormView::Win32FormView(Win32Ui& ui, FormKind kind) : ui_(ui), kind_(kind), policy_(defaultPolicy(kind)) {
  registerClass();
  const DWORD exStyle = kind == FormKind::Advertisement ? WS_EX_TOOLWINDOW : 0;
  window_ = CreateWindowExW(exStyle, kClass, L"", styleOf(kind), CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  // The instance pointer is stored before the procedure is swapped, so windowProc never runs
  // without it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32FormView::windowProc));
  if (kind == FormKind::Logon) SetClassLongPtrW(window_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(plainBrush()));
  if (kind == FormKind::NetConfig)
    createNetConfig();
  else
    createBrowser();
  ui_.formCreated(this);
}

// The alive flag goes false first so pending web-view callbacks stop; the web view is released
// while its parent window still exists, and the pointer is cleared before DestroyWindow so the
// destruction messages get default handling.
Win32FormView::~Win32FormView() {
  *alive_ = false;
  events_ = nullptr;
  if (covering_) ui_.cover().release();
  ui_.formDestroyed(this);
  web_.reset();
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK Win32FormView::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32FormView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // No instance: before the constructor stored it, or after the destructor cleared it.
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT Win32FormView::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // Handled from the loop, as the toolkit on Linux does: what it does
      // (placing windows, restacking the lock) must not activate this
      // window again from inside its own activation.
      if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(window_, kActivated, 0, 0);
      break;
    case kActivated:
      // Activation may have moved on between posting and handling; only a window still active is
      // raised.
      if (GetActiveWindow() == window_) {
        ui_.raised(this);
        if (auto* e = sink()) e->onActivate();
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      int code = static_cast<int>(wParam);
      // The sink may set the code to 0 to swallow the key, skipping default handling.
      if (auto* e = sink()) e->onKeyDown(&code, shiftState());
      if (code == 0) return 0;
      break;
    }
    case WM_MOUSEMOVE:
      if (auto* e = sink()) e->onMouseMove();
      break;
    case WM_CLOSE: {
      bool cancel = false;
      if (auto* e = sink()) e->onQueryUnload(&cancel, 0);
      // Returning 0 keeps DefWindowProc from destroying the window; the posted message tells the
      // core once this query has finished.
      if (!cancel) PostMessageW(window_, kCloseAccepted, 0, 0);
      return 0;  // the form unloads itself when the core says so
    }
    case kCloseAccepted:
      if (auto* e = sink()) e->onCloseAccepted();
      return 0;
    case WM_QUERYENDSESSION: {
      bool cancel = false;
      if (auto* e = sink()) e->onQueryUnload(&cancel, 2);
      // TRUE lets the session end, FALSE asks Windows not to.
      return cancel ? FALSE : TRUE;
    }
    case WM_SETTINGCHANGE:
      if (auto* e = sink()) e->onSettingChanged();
      break;
    case WM_SIZE:
      placePage();
      break;
    case WM_TIMER:
      if (wParam == kReloadTimer) {
        // The reload timer is one-shot: killed before use so it does not fire again.
        KillTimer(window_, kReloadTimer);
        reloadAfterFailure();
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == kLogonButton) {
          // The same as the page's own cmdLogon.
          ClickSnapshot click;
          click.path = {DomNode{"cmdLogon", {}}, DomNode{"WorkstationObject", {}}};
          if (auto* e = sink()) e->onPageClick(click);
        } else if (id == IDOK || id == IDCANCEL) {
          if (auto* e = sink()) e->onButton(id == IDOK ? "cmdOK" : "cmdCancel");
        }
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (kind_ == FormKind::Logon) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, kPlain);
        return reinterpret_cast<LRESULT>(plainBrush());
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32FormView::createNetConfig() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Rows start at 12 px and step 30, each with a 200 px label and a 240 px edit at x 220; after
  // four rows y is 132, so the buttons sit at y 140.
  int y = 12, id = kFirstField;
  for (const Field& f : kFields) {
    HWND label = CreateWindowExW(0, L"STATIC", f.label, WS_CHILD | WS_VISIBLE, 12, y + 3, 200, 20, window_, nullptr,
                                 instance, nullptr);
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                220, y, 240, 22, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)),
                                instance, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    edits_[f.name] = edit;
    y += 30;
  }
  int x = 220;
  // OK at x 220 and Cancel at 350; their ids are IDOK and IDCANCEL, which WM_COMMAND turns into
  // cmdOK and cmdCancel.
  for (int button : {IDOK, IDCANCEL}) {
    HWND b = CreateWindowExW(0, L"BUTTON", button == IDOK ? L"OK" : L"Cancel",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | (button == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                             x, y + 8, 110, 26, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(button)),
                             instance, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    x += 130;
  }
}

// The advertisements show pages from anywhere and hear only the customer's
// activity from them; every other window hears its own pages only.
void Win32FormView::createBrowser() {
  if (!ui_.webViewAvailable()) {
    showStandIn(kind_ == FormKind::Logon);
    return;
  }
  WebViewEvents events;
  // Each handler checks its own copy of alive_, since the host's callbacks can outlive this form.
  auto alive = alive_;
  events.navigationStarting = [this, alive](const std::wstring& url, bool redirect, bool* cancel) {
    if (*alive) navigationStarting(url, redirect, cancel);
  };
  events.navigationCompleted = [this, alive](const std::wstring& url, bool ok) {
    if (*alive) navigationCompleted(url, ok);
  };
  events.message = [this, alive](const std::wstring&, const std::wstring& message) {
    if (*alive) pageMessage(message);
  };
  events.processFailed = [this, alive] {
    if (*alive) processFailed();
  };
  events.created = [this, alive](bool ready) {
    if (*alive) webViewCreated(ready);
  };
  events.keyDown = [this, alive](unsigned key) {
    int code = static_cast<int>(key);
    if (auto* e = *alive ? sink() : nullptr) e->onKeyDown(&code, shiftState());
    // The key is kept from the page when the sink zeroed the code.
    return code == 0;
  };
  events.mayBridge = [this, alive](const std::wstring& source) {
    // Advertisements accept messages from any document; other windows only from their own pages.
    return *alive && (kind_ == FormKind::Advertisement || ui_.isOwnPage(source));
  };
  web_ = std::make_unique<WebViewHost>(window_, ui_.webViewLoader(), ui_.webViewDataFolder(), std::move(events));
  // The bridge script and bounds are recorded at once; the host applies them and the pending
  // address when its controller arrives.
  installBridge();
  placePage();
  if (!url_.empty()) web_->navigate(url_);
  showStandIn(kind_ == FormKind::Logon);  // until a page shows
}

void Win32FormView::webViewCreated(bool ready) {
  if (!ready) {
    // A web view that could not be made takes the same retry path as a failed process.
    ui_.log(std::string(formName(kind_)) + ": the web view could not be made");
    processFailed();
  }
}

void Win32FormView::installBridge() {
  if (!web_) return;
  const bool ads = kind_ == FormKind::Advertisement;
  // Advertisements get the bridge in every document and without clicks; other windows only under
  // their own page prefixes, with clicks.
  const std::vector<std::wstring> prefixes = ads ? std::vector<std::wstring>{} : ui_.ownPagePrefixes();
  if (!ads && prefixes.empty()) {
    web_->setDocumentScript(L"");  // no prefix would mean every page
    return;
  }
  web_->setDocumentScript(bridgeScript(policy_, prefixes, !ads, ui_.bridgeSecret()));
}

void Win32FormView::ownPagesChanged() { installBridge(); }

bool Win32FormView::fromOwnPage() const { return ui_.isOwnPage(url_); }

bool Win32FormView::mayShow(const std::wstring& url) const {
  return kind_ == FormKind::Advertisement || isBlank(url) || ui_.isOwnPage(url);
}

void Win32FormView::pageMessage(const std::wstring& message) {
  // Only the bridge's own messages: a page's script does not know the secret.
  auto m = parsePageMessage(message, ui_.bridgeSecret(), ui_.text());
  FormEvents* e = sink();
  if (!m || !e) return;
  const bool ads = kind_ == FormKind::Advertisement;
  switch (m->kind) {
    // Clicks count only in non-advertisement windows showing their own page; the other kinds also
    // count in advertisements. fromOwnPage tests the form's current address, not the message's
    // source.
    case PageMessage::Kind::Click:
      if (!ads && fromOwnPage()) e->onPageClick(m->click);
      break;
    case PageMessage::Kind::ContextMenu:
      if (ads || fromOwnPage()) e->onPageContextMenu();
      break;
    case PageMessage::Kind::KeyDown:
      if (ads || fromOwnPage()) e->onPageKeyDown();
      break;
    case PageMessage::Kind::MouseMove:
      if (ads || fromOwnPage()) e->onPageMouseMove();
      break;
  }
}

// The program's windows show only the server's pages and their own; a link
// or a redirect elsewhere goes nowhere. A server's redirect continues a
// navigation that was asked about already.
void Win32FormView::navigationStarting(const std::wstring& url, bool redirect, bool* cancel) {
  *cancel = !mayShow(url);
  // Kept before calling the sink, which may destroy this form; the local copy still says whether
  // it did.
  auto alive = alive_;
  if (!*cancel && !redirect)
    if (auto* e = sink()) e->onBeforeNavigate(ui_.text().fromWide(url), true, cancel);
  if (!*alive) {
    *cancel = true;  // the handler unloaded the form
    return;
  }
  // The form's address follows only navigations that go ahead.
  if (!*cancel) url_ = url;
}

void Win32FormView::navigationCompleted(const std::wstring& url, bool succeeded) {
  // A page that was down recovers on a successful load; a failed load of anything but about:blank
  // counts as another failure, doubling the pause.
  if (pageDown_ && succeeded) {
    pageDown_ = false;
    reloadDelayMs_ = 0;
    showStandIn(false);
  } else if (pageDown_ && !isBlank(url)) {
    processFailed();
    return;
  }
  if (!web_) return;
  // The page parameters are read before the core hears of the new document,
  // so that its look-ups can answer at once.
  auto alive = alive_;
  // Converted now, because the script's answer may come after another navigation changed url_.
  const std::string address = ui_.text().fromWide(url);
  web_->executeScript(tagCollectionScript(collectedTags()), [this, alive, address](const std::wstring& json) {
    if (!*alive) return;
    tags_.clear();
    // executeScript answers with JSON, so the page's JSON string is decoded first and then read as
    // an object of string values; tags_ stays empty when either step fails.
    if (auto text = parseJsonString(json))
      if (auto values = parseStringObject(*text))
        for (const auto& [k, v] : *values) tags_[ui_.text().fromWide(k)] = ui_.text().fromWide(v);
    if (auto* e = sink()) e->onDocumentComplete(true, address);
  });
}

// The web view's process ended (killed, out of memory, crashed) or could
// not start: the lock shows its native stand-in, and the web view is made
// again after a pause that grows with every new failure.
void Win32FormView::processFailed() {
  pageDown_ = true;
  showStandIn(kind_ == FormKind::Logon);
  // The pause runs 250, 500, 1000, 2000, 4000, then 8000 ms for each further failure; a successful
  // load resets it to 0.
  reloadDelayMs_ = reloadDelayMs_ == 0 ? kFirstReloadMs : std::min(reloadDelayMs_ * 2, kLongestReloadMs);
  ui_.log(std::string(formName(kind_)) + ": the web view's process failed; showing the page again in " +
          std::to_string(reloadDelayMs_) + " ms");
  // SetTimer with the same id replaces a pause still pending.
  SetTimer(window_, kReloadTimer, static_cast<UINT>(reloadDelayMs_), nullptr);
}

void Win32FormView::reloadAfterFailure() {
  // The page came back before the timer fired: nothing to rebuild.
  if (!pageDown_) return;
  // The old host is destroyed before its replacement is made in the same window.
  web_.reset();
  createBrowser();
}

void Win32FormView::showStandIn(bool show) {
  if (!show) {
    if (standInName_) ShowWindow(standInName_, SW_HIDE);
    if (standInLogon_) ShowWindow(standInLogon_, SW_HIDE);
    if (web_) web_->setVisible(true);
    return;
  }
  if (!standInName_) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    standInName_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTER, 0, 0, 10, 10, window_, nullptr, instance,
                                   nullptr);
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfHeight *= 3;
    lf.lfWeight = FW_BOLD;
    SendMessageW(standInName_, WM_SETFONT, reinterpret_cast<WPARAM>(CreateFontIndirectW(&lf)), TRUE);
    standInLogon_ = CreateWindowExW(0, L"BUTTON", L"Log on", WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10,
                                    window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLogonButton)), instance,
                                    nullptr);
    SendMessageW(standInLogon_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  }
  SetWindowTextW(standInName_, ui_.text().toWide(ui_.workstationName()).c_str());
  if (web_) web_->setVisible(false);
  ShowWindow(standInName_, SW_SHOW);
  // The Log on button shows only while the window covers the desktop.
  ShowWindow(standInLogon_, covering_ ? SW_SHOW : SW_HIDE);
  placePage();
}

bool Win32FormView::standInShown() const {
  // Visibility is read from the label's WS_VISIBLE style bit.
  return standInName_ && (GetWindowLongPtrW(standInName_, GWL_STYLE) & WS_VISIBLE);
}

// At 96 dpi, 1500 twips give lround(1500 / 15) = 100 pixels.
int Win32FormView::twipsX(float twips) const {
  return static_cast<int>(std::lround(twips / twipsPerPixel(LOGPIXELSX)));
}
int Win32FormView::twipsY(float twips) const {
  return static_cast<int>(std::lround(twips / twipsPerPixel(LOGPIXELSY)));
}

Hwnd Win32FormView::handle() const { return static_cast<Hwnd>(HandleToLong(window_)); }

RectTwips Win32FormView::geometry() const {
  RECT r = formRect_;
  // While covering, the window spans the desktop, so the saved form rectangle answers instead; at
  // 96 dpi an 800 px width reads as 12000 twips.
  if (!covering_) GetWindowRect(window_, &r);
  const float tx = twipsPerPixel(LOGPIXELSX), ty = twipsPerPixel(LOGPIXELSY);
  return {r.left * tx, r.top * ty, (r.right - r.left) * tx, (r.bottom - r.top) * ty};
}

void Win32FormView::setGeometry(const RectTwips& rect) {
  const RECT r{twipsX(rect.left), twipsY(rect.top), twipsX(rect.left + rect.width), twipsY(rect.top + rect.height)};
  // Left, top, right and bottom are each converted: at 96 dpi {1500, 1500, 12000, 9000} twips
  // becomes {100, 100, 900, 700} px.
  if (covering_) {
    formRect_ = r;  // the window keeps covering; the page moves within it
    placePage();
    return;
  }
  SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormView::setVisible(bool visible) {
  if (!visible && covering_) return;  // a lock never uncovers until told to
  ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
  if (visible) ui_.raised(this);
}

bool Win32FormView::visible() const { return IsWindowVisible(window_) != FALSE; }

void Win32FormView::setCaption(const std::string& caption) {
  SetWindowTextW(window_, ui_.text().toWide(caption).c_str());
}

void Win32FormView::navigate(const std::string& url, int flags) {
  (void)flags;  // the web view keeps no history the customer can reach
  std::wstring target = ui_.text().toWide(url);
  // A drive path becomes a file URL; if that conversion gives nothing, navigation is skipped.
  if (isLocalPath(target)) target = fileUrl(target);
  if (target.empty()) return;
  url_ = target;
  // Without a web view the address is only stored for a later createBrowser.
  if (web_) web_->navigate(target);
}

void Win32FormView::runEdit(const std::wstring& script) {
  if (web_) web_->executeScript(script);
}

bool Win32FormView::setBodyHtml(const std::string& html) {
  if (!web_) return false;
  // The HTML goes in as jsonString's string argument; true means only that the script was queued.
  runEdit(L"if (document.body) document.body.innerHTML = " + jsonString(ui_.text().toWide(html)) + L";");
  return true;
}

bool Win32FormView::setElementText(const std::string& id, const std::string& text) {
  if (!web_) return false;
  // The element is found by id, else by the first with that name; a missing element is silently
  // skipped.
  runEdit(L"(function (k, t) { var e = document.getElementById(k) || document.getElementsByName(k)[0]; "
          L"if (e) e.innerText = t; })(" +
          jsonString(ui_.text().toWide(id)) + L", " + jsonString(ui_.text().toWide(text)) + L");");
  return true;
}

std::optional<std::string> Win32FormView::tagValue(const std::string& tagName) {
  std::string key = tagName;
  // The lookup key is lower-cased while the name is recorded as given; a tag not yet collected
  // answers nullopt until a later page load.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto& tags = collectedTags();
  if (std::find(tags.begin(), tags.end(), tagName) == tags.end()) tags.push_back(tagName);
  auto it = tags_.find(key);
  if (it == tags_.end()) return std::nullopt;
  return it->second;
}

void Win32FormView::placeBrowser(const RectTwips& rect) {
  browserPlaced_ = true;
  // Stored in pixels relative to the form; placePage offsets it while covering.
  browserRect_ = RECT{twipsX(rect.left), twipsY(rect.top), twipsX(rect.left + rect.width),
                      twipsY(rect.top + rect.height)};
  placePage();
}

void Win32FormView::setFieldText(const std::string& name, const std::string& text) {
  auto it = edits_.find(name);
  if (it != edits_.end()) SetWindowTextW(it->second, ui_.text().toWide(text).c_str());
}

std::string Win32FormView::fieldText(const std::string& name) const {
  auto it = edits_.find(name);
  if (it == edits_.end()) return {};
  // One extra character for the terminator; the string is then cut to the count GetWindowTextW
  // copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(it->second)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(it->second, text.data(), static_cast<int>(text.size()))));
  return ui_.text().fromWide(text);
}

void Win32FormView::setPagePolicy(bool clickDefault, bool contextMenu, bool forwardActivity) {
  policy_ = {clickDefault, contextMenu, forwardActivity};
  if (!web_) return;
  // The bridge is reinstalled for documents to come, and the page already shown is updated by
  // script.
  installBridge();
  web_->executeScript(policyUpdateScript(policy_));
}

// While covering, the window spans every monitor, top-most, above the
// covers; the page keeps the place the core gave the form within it.
void Win32FormView::setCovering(bool covering) {
  // The covers raised at start-up, before this window could lock, go when
  // the lock page is told the workstation is open.
  if (!covering && !covering_ && kind_ == FormKind::Logon) ui_.cover().release();
  if (covering == covering_) return;
  if (covering) {
    // The form's own rectangle is saved before cover() moves the window over the desktop.
    GetWindowRect(window_, &formRect_);
    covering_ = true;
    cover();
    ui_.cover().engage(window_);
  } else {
    covering_ = false;
    ui_.cover().release();
    // The saved rectangle comes back, no longer top-most, without activating the window.
    SetWindowPos(window_, HWND_NOTOPMOST, formRect_.left, formRect_.top, formRect_.right - formRect_.left,
                 formRect_.bottom - formRect_.top, SWP_NOACTIVATE);
    placePage();
  }
  if (standInShown()) showStandIn(true);
}

void Win32FormView::cover() {
  const RECT d = LockCover::desktop();
  // Top-most, over every monitor, and shown.
  SetWindowPos(window_, HWND_TOPMOST, d.left, d.top, d.right - d.left, d.bottom - d.top, SWP_SHOWWINDOW);
  placePage();
}

void Win32FormView::displayChanged() {
  // Monitors changed, so a covering window spans the new desktop.
  if (covering_) cover();
  if (auto* e = sink()) e->onDisplayChanged();
}

// The page where the core placed the form, within the window while it spans
// the desktop; the stand-in's name and button sit on the primary monitor.
void Win32FormView::placePage() {
  RECT client{};
  GetClientRect(window_, &client);
  POINT origin{0, 0};
  RECT form = client;
  if (covering_) {
    const RECT d = LockCover::desktop();
    // The window's origin is the desktop's top-left: with a monitor at x -1920 and the form at x
    // 100, the page is offset by 2020.
    origin = POINT{formRect_.left - d.left, formRect_.top - d.top};
    form = RECT{0, 0, formRect_.right - formRect_.left, formRect_.bottom - formRect_.top};
  }
  RECT page = browserPlaced_ ? browserRect_ : form;
  OffsetRect(&page, origin.x, origin.y);
  if (web_) web_->setBounds(page);
  if (standInName_) {
    RECT area = client;
    if (covering_) {
      const RECT d = LockCover::desktop();
      // The primary monitor holds (0, 0); its rectangle is shifted into window coordinates by the
      // desktop's origin.
      const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (GetMonitorInfoW(primary, &info)) {
        area = info.rcMonitor;
        OffsetRect(&area, -d.left, -d.top);
      }
    }
    // On a 1920×1080 area at 0, cy is 540: the name fills y 480 to 524 across the width and the
    // 140×32 button spans x 890 to 1030, y 544 to 576.
    const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    MoveWindow(standInName_, area.left, cy - 60, area.right - area.left, 44, TRUE);
    MoveWindow(standInLogon_, cx - 70, cy + 4, 140, 32, TRUE);
  }
}

}  // namespace ov::win32
