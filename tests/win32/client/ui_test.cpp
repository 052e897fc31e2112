// The Win32 user interface's own rules, under Wine: which addresses are the
// program's own pages, what the page bridge says, and the lock's windows.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win32/ui/lock_cover.h"
#include "platform/win32/ui/page_message.h"
#include "platform/win32/ui/page_policy.h"
#include "platform/win32/ui/win32_form_view.h"
#include "platform/win32/ui/win32_ui.h"
#include "platform/win32/win32_window_system.h"
#include "win32/win32_test_support.h"

namespace ov::win32 {
namespace {

TEST(OwnPages, TheServerAddressBecomesOnePrefix) {
  const struct {
    const wchar_t* address;
    const wchar_t* prefix;
  } cases[] = {
      {L"http://Cafe-Server:8080", L"http://cafe-server:8080/"},
      {L"http://10.0.0.5:80", L"http://10.0.0.5/"},
      {L"http://10.0.0.5", L"http://10.0.0.5/"},
      {L"http://[::1]:8080", L"http://[::1]:8080/"},
      {L"http://user@evil:8080", L""},     // no user part
      {L"https://cafe:8080", L""},         // the café server speaks plain http
      {L"http://cafe:0", L""},
      {L"http://cafe:99999", L""},
      {L"http://cafe:80/other", L""},      // an address, not a page
      {L"", L""},
  };
  // The address is streamed after a failed check so the report names the row that failed.
  for (const auto& c : cases) EXPECT_EQ(serverPagePrefix(c.address), c.prefix) << c.address;
}

TEST(OwnPages, OnlyPagesUnderAPrefixAndNoWayBackOut) {
  const std::wstring server = L"http://cafe:8080/";
  // folderUrlPrefix turns a Windows folder into a file URL: lowercased, backslashes as slashes,
  // the space as %20 and a closing slash, so the OrvaneEvil row expects a folder that only shares
  // the leading characters not to count as own.
  const std::wstring folder = folderUrlPrefix(L"C:\\Program Files\\Orvane");
  EXPECT_EQ(folder, L"file:///c:/program%20files/orvane/");
  // A URL is own when it falls under either prefix. The rows expect the host to be matched
  // case-insensitively, a different port or a longer host (8080.evil, cafe.evil) to be refused,
  // and every way back out of the folder to be refused: plain .., percent-encoded %2e%2e, and an
  // encoded backslash %5c.
  const struct {
    const wchar_t* url;
    bool own;
  } cases[] = {
      {L"http://cafe:8080/ws/wsLogon.asp?x=1", true},
      {L"http://CAFE:8080/", true},
      {L"http://cafe:8081/", false},
      {L"http://cafe:8080.evil/", false},
      {L"http://cafe.evil:8080/", false},
      {L"file:///C:/Program%20Files/Orvane/netconfig.htm", true},
      {L"file:///C:/Program%20Files/Orvane/../Windows/x.htm", false},
      {L"file:///C:/Program%20Files/Orvane/%2e%2e/Windows/x.htm", false},
      {L"file:///C:/Program%20Files/Orvane%5c..%5cx.htm", false},
      {L"file:///C:/Program%20Files/OrvaneEvil/x.htm", false},
      {L"about:blank", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(underPrefix(c.url, server) || underPrefix(c.url, folder), c.own) << c.url;
}

TEST(PageBridge, TheScriptIsTheSharedOneWithThisWindowsPrefixesAndPolicy) {
  // Each call makes a fresh 32-character secret, so two calls in a row are expected to differ.
  const std::wstring secret = newBridgeSecret();
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_NE(secret, newBridgeSecret());
  const std::wstring script = bridgeScript({false, true, false}, {L"http://cafe:8080/"}, true, secret);
  // Every message the script posts starts with the quoted secret and a space, which is the form
  // parsePageMessage checks for before anything else.
  EXPECT_NE(script.find(L"\"" + secret + L"\" + ' '"), std::wstring::npos) << "every message carries the secret";
  // No template placeholder may be left unreplaced in the finished script.
  for (const wchar_t* placeholder : {L"%POLICY%", L"%CLICKS%", L"%CONNECT%", L"%PREFIXES%", L"%SECRET%"})
    EXPECT_EQ(script.find(placeholder), std::wstring::npos) << placeholder;
  EXPECT_NE(script.find(L"[\"http://cafe:8080/\"]"), std::wstring::npos);
  EXPECT_NE(script.find(L"\"clickDefault\":false"), std::wstring::npos);
  // The script checks event.isTrusted, so events that a page's own script makes are not reported.
  EXPECT_NE(script.find(L"event.isTrusted"), std::wstring::npos) << "script-made events count for nothing";
  EXPECT_NE(script.find(L"webview.postMessage"), std::wstring::npos);
}

TEST(PageBridge, MessagesFromThePage) {
  AnsiText text;
  const std::wstring secret = L"0123456789abcdef0123456789abcdef";
  auto click = parsePageMessage(
      secret + LR"( click {"path":[{"id":"cmdLogon","attributes":{"OVCUSTOMER":"7"}},{"id":"","attributes":{}}],)"
      LR"("fields":{"txtUser":"ana \"b\"\n","n":3,"txtPass":"\u00e9"}})",
      secret, text);
  ASSERT_TRUE(click);
  EXPECT_EQ(click->kind, PageMessage::Kind::Click);
  ASSERT_EQ(click->click.path.size(), 2u);
  EXPECT_EQ(click->click.path[0].id, "cmdLogon");
  // Attribute names come back lowercased: OVCUSTOMER is found as ovcustomer.
  EXPECT_EQ(click->click.path[0].attributes.at("ovcustomer"), "7");
  EXPECT_EQ(click->click.field("txtUser"), std::optional<std::string>("ana \"b\"\n"));
  EXPECT_FALSE(click->click.field("n")) << "only text values are fields";
  EXPECT_EQ(click->click.field("txtPass"), text.fromWide(L"\u00e9"));

  // Broken JSON, a payload that is not an object, an unknown kind and an unknown escape (\x) each
  // make the whole message fail rather than yield part of it.
  for (const wchar_t* bad : {L"click {", L"click [1,2]", L"click {\"path\":[}", L"hello", L"click {\"a\":\"\\x\"}"})
    EXPECT_FALSE(parsePageMessage(secret + L" " + bad, secret, text)) << bad;
  // contextmenu, keydown and mousemove carry no payload; the kind after the secret is enough.
  EXPECT_EQ(parsePageMessage(secret + L" contextmenu", secret, text)->kind, PageMessage::Kind::ContextMenu);
  EXPECT_EQ(parsePageMessage(secret + L" keydown", secret, text)->kind, PageMessage::Kind::KeyDown);
  EXPECT_EQ(parsePageMessage(secret + L" mousemove", secret, text)->kind, PageMessage::Kind::MouseMove);
  // What a page's own script can post: without the secret, or with another.
  for (const std::wstring& forged : {std::wstring(L"click {\"path\":[{\"id\":\"cmdLogon\"}]}"),
                                     std::wstring(L"ffffffffffffffffffffffffffffffff contextmenu"),
                                     secret + L"contextmenu", secret})
    EXPECT_FALSE(parsePageMessage(forged, secret, text)) << forged;
  // An empty expected secret would otherwise match any message that starts with a space, so the
  // parser refuses everything when no secret is set.
  EXPECT_FALSE(parsePageMessage(L" contextmenu", L"", text)) << "no secret, no messages";
}

// A path of 150 elements is still accepted, but only 102 of them are kept. The one-character
// secret "s" shows that the parser does not check the secret's length; only newBridgeSecret makes
// 32-character secrets.
TEST(PageBridge, AClickPathIsCutAt102) {
  std::wstring json = L"click {\"path\":[";
  for (int i = 0; i < 150; ++i) json += std::wstring(i ? L"," : L"") + L"{\"id\":\"n\"}";
  json += L"]}";
  AnsiText text;
  auto m = parsePageMessage(L"s " + json, L"s", text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->click.path.size(), 102u);
}

// Holds only when there is exactly one cover per monitor and every monitor has a cover whose
// rectangle equals that monitor's bounds and that is visible and top-most. Comparing the counts
// first stops extra covers from passing.
bool coversEveryMonitor(const LockCover& cover) {
  const auto monitors = Win32WindowSystem::monitors();
  if (cover.covers().size() != monitors.size()) return false;
  for (const Monitor& m : monitors) {
    bool covered = false;
    for (HWND w : cover.covers()) {
      RECT r{};
      GetWindowRect(w, &r);
      covered |= EqualRect(&r, &m.bounds) && IsWindowVisible(w) &&
                 (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    if (!covered) return false;
  }
  return true;
}

// Declared here because the tests above call it before its definition further down.
int zIndex(HWND w);

// Wine maps a window through the X window manager, which may move it once
// more after it was shown: the messages are handled until the answer holds.
bool settles(const std::function<bool()>& done) {
  // The 10 s limit turns a window that never settles into a failed check instead of a hung test.
  const ULONGLONG end = GetTickCount64() + 10000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    // The queue is drained fully on each pass, so moves that the window manager sends are handled
    // before done() is asked again.
    for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&m);
  }
  return true;
}

TEST(LockCover, CoversEveryMonitorTopMostAndHoldsOnlyWithTheKeyboard) {
  LockCover cover;
  bool keyboard = true;
  // holds() asks this callback, so the test can switch the keyboard hook on and off without
  // installing a real hook.
  cover.setKeyboardHeld([&] { return keyboard; });
  // Before engage() nothing is covered, so the lock does not hold even with the keyboard.
  EXPECT_FALSE(cover.holds());
  cover.engage(nullptr);
  EXPECT_TRUE(settles([&] { return coversEveryMonitor(cover); }));
  EXPECT_TRUE(cover.holds());
  keyboard = false;
  EXPECT_FALSE(cover.holds()) << "without the keyboard hook the lock does not hold";
  keyboard = true;
  // Hiding one cover is enough to break the hold; a second engage() shows the covers again and the
  // lock holds once more.
  ShowWindow(cover.covers()[0], SW_HIDE);
  EXPECT_FALSE(cover.holds()) << "a cover taken away";
  cover.engage(nullptr);
  EXPECT_TRUE(cover.holds());
  // release() hides every cover but keeps the windows, which is why covers() can still be walked
  // afterwards.
  cover.release();
  EXPECT_FALSE(cover.holds());
  for (HWND w : cover.covers()) EXPECT_FALSE(IsWindowVisible(w));
}

TEST(LockPage, WithoutTheWebViewTheLockShowsItsStandInAndSpansTheDesktop) {
  AnsiText text;
  LockCover cover;
  Win32Ui ui(text, L"C:\\nowhere", cover);
  ui.setWorkstationName([] { return std::string("PC-07"); });
  struct Clicks : FormEvents {
    std::vector<std::string> first;
    bool onPageClick(const ClickSnapshot& c) override {
      first.push_back(c.path.empty() ? "" : c.path[0].id);
      return true;
    }
  } events;
  Win32FormView lock(ui, FormKind::Logon);
  lock.setEvents(&events);
  ASSERT_FALSE(ui.webViewAvailable()) << "this test is for a machine without the web view's runtime";
  EXPECT_TRUE(lock.standInShown());
  // The geometry given is smaller than the desktop; the check below expects covering to override
  // it and stretch the window over LockCover::desktop().
  lock.setGeometry({1440, 1440, 1440 * 4, 1440 * 3});
  lock.setVisible(true);
  lock.setCovering(true);
  RECT r{};
  const RECT desktop = LockCover::desktop();
  EXPECT_TRUE(settles([&] { return GetWindowRect(lock.window(), &r) && EqualRect(&r, &desktop); }));
  EXPECT_TRUE(GetWindowLongPtrW(lock.window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // While covering, setVisible(false) is ignored and the lock stays shown.
  lock.setVisible(false);
  EXPECT_TRUE(lock.visible()) << "a lock never uncovers until told to";
  // The stand-in's Log on button is the page's cmdLogon.
  HWND logon = FindWindowExW(lock.window(), nullptr, L"Button", L"Log on");
  ASSERT_TRUE(logon);
  EXPECT_TRUE(IsWindowVisible(logon));
  SendMessageW(logon, BM_CLICK, 0, 0);
  EXPECT_EQ(events.first, std::vector<std::string>{"cmdLogon"});
  // Once covering ends, the top-most style is expected to be gone and the Log on button hidden.
  lock.setCovering(false);
  GetWindowRect(lock.window(), &r);
  EXPECT_FALSE(GetWindowLongPtrW(lock.window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(IsWindowVisible(logon)) << "the button logs on only from the lock";
}

// Another program's top-most window over the lock: the lock rises above it
// again by itself.
TEST(LockCover, RisesAgainAboveAnotherProgramsTopMostWindow) {
  LockCover cover;
  cover.engage(nullptr);
  // The lock must be on top first, so that the other window can be seen to rise above it
  // afterwards.
  ASSERT_TRUE(settles([&] { return cover.onTop(); }));
  // The probe's topmost mode shows a top-most popup the size of the primary monitor and keeps it
  // up until the child process is ended.
  testing::Child other(testing::helper(L"ov_client_probe.exe"), L"topmost");
  ASSERT_TRUE(other.started);
  HWND theirs = nullptr;
  // The search is repeated until the other process has created its window; theirs keeps the handle
  // that was found.
  ASSERT_TRUE(settles([&] { return (theirs = FindWindowW(L"OvProbeTopMost", nullptr)) != nullptr; }));
  // Shown after the lock, it came above it; the lock's next look puts it back below.
  EXPECT_TRUE(settles([&] { return cover.onTop() && zIndex(theirs) > zIndex(cover.covers()[0]); }))
      << "the lock did not rise above the other program's window";
  EXPECT_TRUE(cover.holds());
}

// The covers go up at start-up before any window; a lock page told the
// workstation is open takes them away even if it never covered itself.
TEST(LockPage, OpeningTheWorkstationTakesTheStartUpCoversAway) {
  AnsiText text;
  LockCover cover;
  Win32Ui ui(text, L"C:\\nowhere", cover);
  // Engaging before any form opens stands for the covers that go up at start-up.
  cover.engage(nullptr);
  Win32FormView dialog(ui, FormKind::LogonUser);
  // A dialog that is not the lock page changes nothing about the covers when it stops covering.
  dialog.setCovering(false);
  EXPECT_TRUE(cover.engaged()) << "only the lock page opens the workstation";
  Win32FormView lock(ui, FormKind::Logon);
  // Only the Logon form, when it stops covering, releases covers it never put up.
  lock.setCovering(false);
  EXPECT_FALSE(cover.engaged());
  for (HWND w : cover.covers()) EXPECT_FALSE(IsWindowVisible(w));
}

TEST(NetConfigForm, NativeFieldsAndButtons) {
  AnsiText text;
  LockCover cover;
  Win32Ui ui(text, L"C:\\nowhere", cover);
  struct Buttons : FormEvents {
    std::vector<std::string> pressed;
    void onButton(const std::string& name) override { pressed.push_back(name); }
  } events;
  Win32FormView form(ui, FormKind::NetConfig);
  form.setEvents(&events);
  // Field names are the page's own names; each is set on a native edit control and read back from
  // it.
  form.setFieldText("txtServerName", "cafe-server");
  form.setFieldText("txtHttpPort", "8080");
  EXPECT_EQ(form.fieldText("txtServerName"), "cafe-server");
  EXPECT_EQ(form.fieldText("txtHttpPort"), "8080");
  // Asking for a field the form does not have gives an empty string, not an error.
  EXPECT_EQ(form.fieldText("nothing"), "");
  // IDOK and IDCANCEL are reported under the page's button names cmdOK and cmdCancel, in the order
  // they were clicked.
  SendMessageW(GetDlgItem(form.window(), IDOK), BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(form.window(), IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_EQ(events.pressed, (std::vector<std::string>{"cmdOK", "cmdCancel"}));
}

// Where each window stands, 0 at the top of the desktop's order.
int zIndex(HWND w) {
  // Walks the top-level windows from the top with GW_HWNDNEXT and counts them, so the third window
  // from the top gives 2; a window not found gives -1.
  int i = 0;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT), ++i)
    if (h == w) return i;
  return -1;
}

// Shared by the test and the timer callback; -1 in an index means that window was not found yet.
struct BoxSeen {
  HWND lock = nullptr, dialog = nullptr;
  int box = -1, dialogAt = -1, lockAt = -1;
  bool topmost = false;
  ULONGLONG deadline = 0;
};
// A global, because a timer with no window and a TIMERPROC gets no pointer to the test's data.
BoxSeen boxSeen;

// Runs inside the message box's own loop: notes the order, then closes it.
void CALLBACK lookAtTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  // #32770 is the dialog class that message boxes use, and only a visible one on this thread
  // counts.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(w, name, 16);
        if (std::wstring(name) == L"#32770" && IsWindowVisible(w)) *reinterpret_cast<HWND*>(out) = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&box));
  // The box may not be up yet on an early tick; the timer fires again 50 ms later.
  if (!box) return;
  boxSeen.box = zIndex(box);
  boxSeen.dialogAt = zIndex(boxSeen.dialog);
  boxSeen.lockAt = zIndex(boxSeen.lock);
  // The window manager may move a window once more: the lock sets its
  // order again on its next look, so the test looks again for a while.
  const bool ordered = boxSeen.box < boxSeen.dialogAt && boxSeen.dialogAt < boxSeen.lockAt;
  // Until the deadline, a wrong order is looked at again on the next tick; after it, whatever was
  // seen is kept for the test's checks.
  if (!ordered && GetTickCount64() < boxSeen.deadline) return;
  // The timer is killed before the box is closed so that it cannot run again in some later message
  // loop.
  KillTimer(nullptr, timer);
  boxSeen.topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Posting IDOK closes the box, which lets ui.messageBox return to the test.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// A staff member's wrong password must be seen: the box stands above the
// dialog that asked, which stands above the lock.
TEST(MessageBoxes, ABoxStandsAboveTheDialogThatAskedAboveTheLock) {
  AnsiText text;
  LockCover cover;
  Win32Ui ui(text, L"C:\\nowhere", cover);
  Win32FormView lock(ui, FormKind::Logon);
  lock.setVisible(true);
  lock.setCovering(true);
  Win32FormView dialog(ui, FormKind::ChangePassword);
  dialog.setGeometry({1440, 1440, 1440 * 3, 1440 * 2});
  dialog.setVisible(true);
  // Aggregate order fills lock first and then dialog; the indices stay -1 until the callback runs.
  boxSeen = BoxSeen{lock.window(), dialog.window()};
  boxSeen.deadline = GetTickCount64() + 10000;
  // The timer has no window, so its messages reach lookAtTheBox through whatever loop is
  // dispatching, here the message box's own modal loop.
  SetTimer(nullptr, 0, 50, lookAtTheBox);
  // Blocks until the timer callback closes the box.
  ui.messageBox("Wrong password", "Security");
  // A box index still at -1 means the callback never found a visible box before the test went on.
  ASSERT_GE(boxSeen.box, 0) << "the box was not seen";
  EXPECT_TRUE(boxSeen.topmost);
  EXPECT_LT(boxSeen.box, boxSeen.dialogAt);
  EXPECT_LT(boxSeen.dialogAt, boxSeen.lockAt);
  // After it, the dialog is still above the lock.
  EXPECT_LT(zIndex(dialog.window()), zIndex(lock.window()));
}

}  // namespace
}  // namespace ov::win32
