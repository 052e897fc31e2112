// hook.so loaded the way the program loads it, delivering to a window of ours.
#include "../support/x_keys.h"
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/posix/dl_hook_library.h"
#include "x11/foreign_client.h"
#include "x11/x11_fixture.h"

namespace ov::x11::test {
namespace {

struct Note {
  std::uint32_t message;
  Hwnd window;
  bool operator==(const Note&) const = default;
};

class HookLibraryTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped()) return;
    lib = std::make_unique<DlHookLibrary>(OV_HOOK_PATH);
    target = ws->createMessageWindow();
    ws->subclass(target, [this](std::uint32_t m, Hwnd w) { notes.push_back({m, w}); });
  }
  void TearDown() override {
    if (!lib) return;
    lib->UnsetCBTHook();
    lib->UnsetShellHook();
    lib->UnsetSaverHook();
    lib->UnsetKeyboardHook();
  }
  // Lets events arrive and hands the library's notifications over, as the
  // program's event loop does, until `done` holds.
  bool waitUntil(const std::function<bool()>& done) {
    return X11Test::waitUntil([&] {
      lib->deliverNotifications([this](Hwnd t, std::uint32_t m, Hwnd w) { ws->dispatchHookNotification(t, m, w); });
      return done();
    });
  }
  bool got(std::uint32_t m, Hwnd w) {
    return std::find(notes.begin(), notes.end(), Note{m, w}) != notes.end();
  }
  long count(std::uint32_t m, Hwnd w) { return std::count(notes.begin(), notes.end(), Note{m, w}); }

  std::unique_ptr<DlHookLibrary> lib;
  Hwnd target = 0;
  std::vector<Note> notes;
};

TEST_F(HookLibraryTest, TellsTheTargetAboutCreatedActivatedAndDestroyedWindows) {
  lib->SetShellHook(target);
  lib->SetCBTHook(target);

  ForeignClient first({.cls = "OvHookFirst"});
  ASSERT_TRUE(waitUntil([&] { return got(kHookWindowCreated, first.window()); }));
  ForeignClient second({.cls = "OvHookSecond"});
  ASSERT_TRUE(waitUntil([&] { return got(kHookWindowCreated, second.window()) && first.mapped() && second.mapped(); }));

  // Activation is a change of the active window: to the second, then back to
  // the first. Asked until the window manager, busy with the new windows, obliges.
  auto lastActivated = [&] {
    for (auto n = notes.rbegin(); n != notes.rend(); ++n)
      if (n->message == kHookWindowActivated) return n->window;
    return Hwnd{0};
  };
  ASSERT_TRUE(waitUntil([&] {
    ws->setForegroundWindow(second.window());
    return lastActivated() == second.window();
  }));
  EXPECT_TRUE(waitUntil([&] {
    ws->setForegroundWindow(first.window());
    return lastActivated() == first.window();
  })) << [&] {
    std::string s = "first " + std::to_string(first.window()) + " second " + std::to_string(second.window()) + ":";
    for (auto& n : notes) s += " " + std::to_string(n.message) + "/" + std::to_string(n.window);
    return s;
  }();

  first.destroy();
  EXPECT_TRUE(waitUntil([&] { return got(kHookWindowDestroyed, first.window()); }));
  // Both hooks point at one window: it hears each event once.
  EXPECT_EQ(count(kHookWindowDestroyed, first.window()), 1);
  EXPECT_EQ(count(kHookWindowCreated, first.window()), 1);  // not created again by activation
}

TEST_F(HookLibraryTest, HiddenAndShownAgainIsNotANewWindow) {
  lib->SetShellHook(target);
  ForeignClient app({.cls = "OvHookHide"});
  // Mapped by the window manager before it is hidden again.
  ASSERT_TRUE(waitUntil([&] { return got(kHookWindowCreated, app.window()) && app.mapped(); }));
  ws->showWindow(app.window(), false);
  ASSERT_TRUE(waitUntil([&] { return !listed(app.window()); }));
  ws->showWindow(app.window(), true);
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));
  app.destroy();
  ASSERT_TRUE(waitUntil([&] { return got(kHookWindowDestroyed, app.window()); }));
  EXPECT_EQ(count(kHookWindowCreated, app.window()), 1) << [&] {
    std::string s = "app " + std::to_string(app.window()) + ":";
    for (auto& n : notes) s += " " + std::to_string(n.message) + "/" + std::to_string(n.window);
    return s;
  }();
}

TEST_F(HookLibraryTest, AnyOrderAndRepeatedCallsAreSafeAndUnsetStopsTheMessages) {
  lib->P95();
  lib->goOnline();
  lib->UnsetCBTHook();
  lib->UnsetShellHook();
  lib->UnsetKeyboardHook();
  lib->UnsetSaverHook();
  lib->SetSaverHook();
  lib->SetSaverHook();
  lib->SetKeyboardHook(1);
  lib->SetKeyboardHook(1);
  lib->SetCBTHook(target);
  lib->SetCBTHook(target);
  lib->UnsetKeyboardHook();
  lib->UnsetSaverHook();

  ForeignClient before({.cls = "OvHookBefore"});
  ASSERT_TRUE(waitUntil([&] { return got(kHookWindowCreated, before.window()); }));

  lib->UnsetCBTHook();
  lib->UnsetCBTHook();
  lib->UnsetShellHook();
  ForeignClient after({.cls = "OvHookAfter"});
  ASSERT_TRUE(waitUntil([&] { return listed(after.window()); }));
  // Watching again: a window that appears now is told after anything the
  // library could still have told about the one before.
  lib->SetShellHook(target);
  ForeignClient again({.cls = "OvHookAgain"});
  ASSERT_TRUE(waitUntil([&] { return got(kHookWindowCreated, again.window()); }));
  EXPECT_FALSE(got(kHookWindowCreated, after.window()));
}

TEST_F(HookLibraryTest, MissingLibraryIsAnError) {
  DlHookLibrary missing("/nonexistent/hook.so");
  EXPECT_THROW(missing.P95(), HookLibraryError);
}

// --- the keyboard hook -------------------------------------------------------

struct Combo {
  const char* name;
  std::vector<std::uint32_t> modifiers;  // keysyms held down
  std::uint32_t key;
};

class KeyboardHookTest : public HookLibraryTest {
 protected:
  xcb_keycode_t keycode(std::uint32_t keysym) { return testsupport::keycodeOf(ws->connection(), keysym); }
  void fake(std::uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(ws->connection(), type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  }
  // Presses the combination, then a plain "a" whose arrival shows that
  // everything typed before it was delivered or taken.
  bool reaches(ForeignClient& app, const Combo& combo) {
    xcb_keycode_t key = keycode(combo.key), sentinel = keycode('a');
    std::size_t before = app.keys().size();
    for (auto m : combo.modifiers) fake(XCB_KEY_PRESS, keycode(m));
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    for (auto m = combo.modifiers.rbegin(); m != combo.modifiers.rend(); ++m) fake(XCB_KEY_RELEASE, keycode(*m));
    fake(XCB_KEY_PRESS, sentinel);
    fake(XCB_KEY_RELEASE, sentinel);
    xcb_flush(ws->connection());
    auto since = [&] {
      auto keys = app.keys();
      return std::vector<ForeignClient::Key>(keys.begin() + static_cast<long>(before), keys.end());
    };
    auto sawSentinel = [&] {
      auto keys = since();
      return std::any_of(keys.begin(), keys.end(), [&](auto k) { return k.code == sentinel; });
    };
    EXPECT_TRUE(waitUntil(sawSentinel)) << combo.name;
    auto keys = since();
    return std::any_of(keys.begin(), keys.end(), [&](auto k) { return k.code == key; });
  }
  // Whether some other client (the window manager) has the combination.
  bool takenByOthers(const Combo& combo) {
    std::uint16_t mods = 0;
    for (auto m : combo.modifiers)
      mods |= m == 0xffe9 ? XCB_MOD_MASK_1 : m == 0xffe3 ? XCB_MOD_MASK_CONTROL : XCB_MOD_MASK_SHIFT;
    xcb_connection_t* c = ws->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto err = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, mods, keycode(combo.key), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool taken = err != nullptr;
    std::free(err);
    if (!taken) xcb_ungrab_key(c, keycode(combo.key), root, mods);
    xcb_flush(c);
    return taken;
  }
};

TEST_F(KeyboardHookTest, EscapeKeysDoNotReachOtherProgramsWhileSet) {
  constexpr std::uint32_t kAlt = 0xffe9, kCtrl = 0xffe3, kShift = 0xffe1;
  const Combo combos[] = {
      {"Alt+Tab", {kAlt}, 0xff09},
      {"Alt+Shift+Tab", {kAlt, kShift}, 0xff09},
      {"Alt+F4", {kAlt}, 0xffc1},
      {"Super_L", {}, 0xffeb},
      {"Ctrl+Alt+Delete", {kCtrl, kAlt}, 0xffff},
      {"Ctrl+Alt+F3", {kCtrl, kAlt}, 0xffc0},
  };
  ForeignClient app({.cls = "OvKeys"});
  ASSERT_TRUE(waitUntil([&] { return app.focused(); }));

  int checked = 0;
  for (const Combo& combo : combos) {
    SCOPED_TRACE(combo.name);
    // A combination the window manager owns, or that the server acts on
    // itself, never reaches a program: nothing to take away.
    if (takenByOthers(combo) || !reaches(app, combo)) continue;
    lib->SetKeyboardHook(1);
    EXPECT_FALSE(reaches(app, combo));
    lib->UnsetKeyboardHook();
    EXPECT_TRUE(reaches(app, combo));
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

}  // namespace
}  // namespace ov::x11::test
