/*
 * Exercises X11WindowSystem against windows that ForeignClient creates on the test display, with
 * the fixture's helpers reading _NET_WM_STATE back over the same connection. Most tests make a
 * change through the window system, then poll with waitUntil until the window manager's view
 * (client list, state atoms, window existence) shows it. They cover lookup by class and title, the
 * owning process, the above state across hiding and remapping, closing, showing and hiding, screen
 * sizes in twips, and the chain of handlers that hook notifications run through.
 */
#include "platform/x11/x11_window_system.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "x11/foreign_client.h"
#include "x11/x11_fixture.h"

namespace ov::x11::test {
namespace {

class WindowSystemTest : public X11Test {
 protected:
  // Returns the window's _NET_WM_STATE atoms, reading at most 64 32-bit units; empty when the
  // property is missing or not 32-bit. The value length is in bytes, hence the division by 4. The
  // 13 passed with the name is its length without a terminator.
  std::vector<xcb_atom_t> wmState(xcb_window_t w) {
    xcb_connection_t* c = ws->connection();
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_STATE"), nullptr);
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, a->atom, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> out;
    if (r && r->format == 32) {
      auto* v = static_cast<xcb_atom_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    std::free(a);
    return out;
  }
  // True when _NET_WM_STATE lists _NET_WM_STATE_ABOVE; 19 is that name's length.
  bool above(xcb_window_t w) {
    xcb_connection_t* c = ws->connection();
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 19, "_NET_WM_STATE_ABOVE"), nullptr);
    xcb_atom_t atom = a->atom;
    std::free(a);
    auto s = wmState(w);
    return std::find(s.begin(), s.end(), atom) != s.end();
  }
};

TEST_F(WindowSystemTest, FindsAndDescribesAForeignClientWindow) {
  // The title holds non-ASCII bytes, so the lookup below must match them exactly, not just the
  // ASCII prefix.
  ForeignClient app({.instance = "finder", .cls = "OvFindMe", .title = "Find me \xc3\xbc", .childClass = "OvChild"});
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));

  EXPECT_EQ(ws->findWindow("OvFindMe", "Find me \xc3\xbc"), app.window());
  EXPECT_EQ(ws->findWindow("OvFindMe", "Find me"), 0u);  // the title must match exactly
  EXPECT_EQ(ws->findWindow("finder", "Find me \xc3\xbc"), 0u);  // the class, not the instance
  EXPECT_EQ(ws->className(app.window()), "OvFindMe");
  // ForeignClient's windows are made from this test process, so the expected owner is getpid().
  EXPECT_EQ(ws->windowProcess(app.window()), static_cast<ProcessId>(getpid()));
  EXPECT_EQ(ws->findChildWindow(app.window(), "OvChild"), app.child());
  EXPECT_EQ(ws->findChildWindow(app.window(), "OvOther"), 0u);
  EXPECT_TRUE(ws->isWindow(app.window()));
  EXPECT_EQ(ws->className(0), "");
  EXPECT_EQ(ws->windowProcess(0), 0u);
}

TEST_F(WindowSystemTest, AWindowsProcessIsTheXServersWordNotTheWindowsClaim) {
  // No claim equals the test's pid: none, 1, 0 and the parent's pid. So passing every case shows
  // the _NET_WM_PID property is not the source of the answer.
  const std::optional<std::uint32_t> claims[] = {std::nullopt, 1u, 0u, static_cast<std::uint32_t>(getppid())};
  for (const auto& claim : claims) {
    SCOPED_TRACE(claim ? std::to_string(*claim) : "no _NET_WM_PID");
    ForeignClient app({.cls = "OvClaims", .wmPid = claim});
    ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));
    EXPECT_EQ(ws->windowProcess(app.window()), static_cast<ProcessId>(getpid()));
    app.destroy();
    ASSERT_TRUE(waitUntil([&] { return !ws->isWindow(app.window()); }));
    // After destruction every claim yields 0.
    EXPECT_EQ(ws->windowProcess(app.window()), 0u);  // gone: nobody's window
  }
}

TEST_F(WindowSystemTest, TopMostIsTheWindowManagersAboveState) {
  ForeignClient app({.cls = "OvTopMost"});
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));

  ASSERT_TRUE(ws->setTopMost(app.window(), true));
  EXPECT_TRUE(waitUntil([&] { return above(app.window()); }));
  ASSERT_TRUE(ws->setTopMost(app.window(), false));
  EXPECT_TRUE(waitUntil([&] { return !above(app.window()); }));
}

// A lock screen that is hidden and shown again (placing it does that) must
// stay above the others, although the window manager forgets the state on
// unmap.
TEST_F(WindowSystemTest, TopMostOutlivesHidingAndShowingTheWindow) {
  ForeignClient app({.cls = "OvTopMostAgain"});
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));
  ASSERT_TRUE(ws->setTopMost(app.window(), true));
  ASSERT_TRUE(waitUntil([&] { return above(app.window()); }));

  ASSERT_TRUE(ws->showWindow(app.window(), false));
  ASSERT_TRUE(waitUntil([&] { return !listed(app.window()); }));
  // The client maps the window itself, so the above state must come back without a further
  // setTopMost.
  app.map();
  EXPECT_TRUE(waitUntil([&] { return listed(app.window()) && above(app.window()); }));

  ASSERT_TRUE(ws->setTopMost(app.window(), false));
  ASSERT_TRUE(waitUntil([&] { return !above(app.window()); }));
  ASSERT_TRUE(ws->showWindow(app.window(), false));
  ASSERT_TRUE(waitUntil([&] { return !listed(app.window()); }));
  app.map();
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));
  // With the state cleared before hiding, remapping must not bring it back: the restore follows
  // the last request.
  EXPECT_FALSE(above(app.window()));
}

TEST_F(WindowSystemTest, TopMostOfAnUnmappedWindowIsItsOwnProperty) {
  // Never mapped, so no window manager handles the request; the state is read straight after the
  // call, without waiting.
  ForeignClient app({.cls = "OvHidden", .map = false});
  ASSERT_TRUE(ws->setTopMost(app.window(), true));
  EXPECT_TRUE(above(app.window()));
  ASSERT_TRUE(ws->setTopMost(app.window(), false));
  EXPECT_FALSE(above(app.window()));
  // Window 0 is refused with false.
  EXPECT_FALSE(ws->setTopMost(0, true));
}

TEST_F(WindowSystemTest, PostCloseClosesAClientThatObeysDeleteWindow) {
  ForeignClient app({.cls = "OvCloseMe"});
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));

  EXPECT_TRUE(ws->postClose(app.window()));
  EXPECT_TRUE(waitUntil([&] { return app.destroyed(); }));
  EXPECT_FALSE(ws->isWindow(app.window()));
  // Once the window is gone, postClose reports false.
  EXPECT_FALSE(ws->postClose(app.window()));  // gone: nothing to ask
}

TEST_F(WindowSystemTest, SendCloseWaitsForTheWindow) {
  ForeignClient app({.cls = "OvSendClose"});
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));
  EXPECT_TRUE(ws->sendClose(app.window()));
  EXPECT_TRUE(waitUntil([&] { return !ws->isWindow(app.window()); }));
}

TEST_F(WindowSystemTest, ClientMessagesOfOtherProgramsAreNoHookNotifications) {
  // The message window gets notifications only through the handlers registered with subclass.
  Hwnd target = ws->createMessageWindow();
  std::vector<std::uint32_t> seen;
  ws->subclass(target, [&](std::uint32_t m, Hwnd) { seen.push_back(m); });
  // Another program sends what once was the hook library's message format.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  auto* a = xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, 8, "_OV_HOOK"), nullptr);
  xcb_client_message_event_t cm{};
  cm.response_type = XCB_CLIENT_MESSAGE;
  cm.format = 32;
  cm.window = target;
  cm.type = a ? a->atom : 0;
  std::free(a);
  // One client message per hook notification kind, each addressed to the target window, from a
  // separate connection.
  for (std::uint32_t m : {kHookWindowCreated, kHookWindowActivated, kHookWindowDestroyed}) {
    cm.data.data32[0] = m;
    cm.data.data32[1] = target;
    xcb_send_event(other, 0, target, 0, reinterpret_cast<const char*>(&cm));
  }
  // Round trips on both connections: the events have been read when they return.
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  std::free(xcb_get_input_focus_reply(ws->connection(), xcb_get_input_focus(ws->connection()), nullptr));
  // Runs the handlers for whatever the round trip has already read; seen stays empty only if none
  // of these messages counts as a notification.
  ws->processPendingEvents();
  xcb_disconnect(other);
  EXPECT_TRUE(seen.empty());
}

TEST_F(WindowSystemTest, IsWindowIsFalseAfterDestroy) {
  ForeignClient app({.cls = "OvDestroyMe"});
  ASSERT_TRUE(waitUntil([&] { return app.mapped(); }));
  EXPECT_TRUE(ws->isWindow(app.window()));
  app.destroy();
  EXPECT_TRUE(waitUntil([&] { return !ws->isWindow(app.window()); }));
  EXPECT_FALSE(ws->isWindow(0));
  EXPECT_EQ(ws->findWindow("OvDestroyMe", "ov test window"), 0u);
}

TEST_F(WindowSystemTest, ShowWindowHidesAndShowsAForeignWindow) {
  ForeignClient app({.cls = "OvShowHide"});
  ASSERT_TRUE(waitUntil([&] { return listed(app.window()); }));
  EXPECT_TRUE(ws->showWindow(app.window(), false));
  EXPECT_TRUE(waitUntil([&] { return !listed(app.window()); }));
  EXPECT_TRUE(ws->showWindow(app.window(), true));
  EXPECT_TRUE(waitUntil([&] { return listed(app.window()); }));
}

TEST_F(WindowSystemTest, SizesAreInTwipsOfTheScreen) {
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(ws->connection())).data;
  // Each size is pixels times twips per pixel, e.g. 1024 pixels at 15 twips per pixel give 15360.
  float tpp = ws->twipsPerPixelX();
  EXPECT_GT(tpp, 0);
  EXPECT_FLOAT_EQ(ws->screenWidth(), s->width_in_pixels * tpp);
  EXPECT_FLOAT_EQ(ws->screenHeight(), s->height_in_pixels * ws->twipsPerPixelY());
  RectTwips area = ws->workArea();
  EXPECT_GE(area.left, 0);
  EXPECT_GE(area.top, 0);
  EXPECT_GT(area.width, 0);
  // Half a twip of slack absorbs float rounding in left + width.
  EXPECT_LE(area.left + area.width, ws->screenWidth() + 0.5f);
  EXPECT_LE(area.top + area.height, ws->screenHeight() + 0.5f);
}

// Handlers for one window run in the order they were added. 0x403 (1027) reaches a, then b, giving
// "a1027:9", "b1027". After a is removed, 0x408 (1032) reaches only b. Window 8 has no handlers,
// so 0x405 adds nothing.
TEST_F(WindowSystemTest, SubclassChainRunsInOrderAndUnsubclassRemovesOne) {
  std::vector<std::string> calls;
  auto a = ws->subclass(7, [&](std::uint32_t m, Hwnd w) { calls.push_back("a" + std::to_string(m) + ":" + std::to_string(w)); });
  ws->subclass(7, [&](std::uint32_t m, Hwnd) { calls.push_back("b" + std::to_string(m)); });
  ws->dispatchHookNotification(7, 0x403, 9);
  ws->unsubclass(7, a);
  ws->dispatchHookNotification(7, 0x408, 9);
  ws->dispatchHookNotification(8, 0x405, 9);  // nobody listens to window 8
  EXPECT_EQ(calls, (std::vector<std::string>{"a1027:9", "b1027", "b1032"}));
}

}  // namespace
}  // namespace ov::x11::test
