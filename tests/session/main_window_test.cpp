/*
 * Exercises the client's main window through SessionFixture fakes. start() loads it and may
 * activate it, and mainView() is the fake page: its completeNavigation supplies page parameters
 * and its click sends session bar commands. Recorders such as fp.hooks, link, messages and the
 * dialog recorders capture what the window did. Tests check the load sequence and lock state, hook
 * installation, key and close filtering, frame placement in twips from page parameters, and which
 * dialog, process start or link message each command produces.
 */
#include <gtest/gtest.h>

#include "session/session_fixture.h"

namespace ov::testing {
namespace {

using MainWindowTest = SessionFixture;

TEST_F(MainWindowTest, LoadShowsTheWaitingTextThenTheLocalPageAndLocks) {
  // start(false) loads the window without activating it, so the activation hooks are not installed
  // and HooksSet stays false.
  start(/*activate=*/false);
  auto& page = mainView();
  ASSERT_EQ(page.navigations.size(), 2u);
  // The view first shows about:blank with the waiting text written into its body, then navigates
  // to the local stopped page without history.
  EXPECT_EQ(page.navigations[0].url, "about:blank");
  EXPECT_EQ(page.navigations[1].url, "/opt/ovclient/wsStopped.htm");
  EXPECT_EQ(page.navigations[1].flags, kNavNoHistory);
  EXPECT_EQ(page.bodies, std::vector<std::string>{
                             " <body> <TABLE width=\"100%\" > <TR> <TD vAlign=\"center\" align=\"middle\">Getting "
                             "data from the server. Please wait! </TD> </TR> </TABLE> </body>"});
  EXPECT_EQ(globals.WorkstationName, "WS7");
  EXPECT_EQ(globals.MainHwnd, mainHwnd());
  EXPECT_TRUE(globals.WorkstationLocked);
  EXPECT_EQ(ws.record.wsState, -1);
  EXPECT_TRUE(link.sent.empty());  // no state yet: nothing to acknowledge
  // Loading installs the keyboard and saver hooks and then goes online, in this order.
  EXPECT_EQ(fp.hooks.calls, (std::vector<std::string>{"SetKeyboardHook 77", "SetSaverHook", "goOnline"}));
  EXPECT_EQ(fp.shellWindows.created, 2);
  EXPECT_FALSE(globals.HooksSet);
}

// The locked window covers the desktop whatever the page asks for, so any
// lock page that has loaded is a lock on screen; the session bar is none.
TEST_F(MainWindowTest, ALoadedLockPageTellsTheGuardThatTheLockIsUp) {
  start(/*activate=*/false);
  EXPECT_TRUE(fp.guard.calls.empty());  // loading is not yet a lock on screen
  EXPECT_TRUE(mainView().covering);
  mainView().completeNavigation({{"OVWidth", "360"}, {"OVHeight", "110"}});  // a small "not connected" page
  EXPECT_EQ(fp.guard.calls, std::vector<std::string>{"lock shown"});
  globals.WorkstationLocked = false;  // a session bar is no lock
  // With the station unlocked, a finished page sends no further notice to the guard.
  mainView().completeNavigation();
  EXPECT_EQ(fp.guard.calls.size(), 1u);
}

TEST_F(MainWindowTest, FirstActivationInstallsHooksAndConnectsOnce) {
  start();
  const std::string hwnd = std::to_string(mainHwnd());
  // Activation installs the shell and CBT hooks on the main window and subclasses it once.
  EXPECT_TRUE(contains(fp.hooks.calls, "SetShellHook " + hwnd));
  EXPECT_TRUE(contains(fp.hooks.calls, "SetCBTHook " + hwnd));
  EXPECT_TRUE(globals.HooksSet);
  EXPECT_EQ(fp.windows.subclasses[mainHwnd()].size(), 1u);
  EXPECT_EQ(link.calls, std::vector<std::string>{"Reconnect"});

  // A second activation neither reconnects nor subclasses again.
  ws.mainWindow.onActivate();
  EXPECT_EQ(link.calls, std::vector<std::string>{"Reconnect"});
  EXPECT_EQ(fp.windows.subclasses[mainHwnd()].size(), 1u);
}

struct KeyCase {
  int key, shift, after;
};

class AltF6 : public SessionFixture, public ::testing::WithParamInterface<KeyCase> {};

// Only a swallowed key is zeroed in place; every key, swallowed or not, resets the ad timers.
TEST_P(AltF6, OnlyAltF6IsSwallowed) {
  start();
  int key = GetParam().key;
  ws.mainWindow.onKeyDown(&key, GetParam().shift);
  EXPECT_EQ(key, GetParam().after);
  EXPECT_TRUE(ads.has("ResetAdTimers"));
}

// A shift of 4 is Alt, per the case comments. With Ctrl added (6), or with another key, the key
// passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Keys, AltF6,
                         ::testing::Values(KeyCase{117, 4, 0},     // Alt+F6
                                           KeyCase{117, 0, 117},   // F6
                                           KeyCase{117, 6, 117},   // Ctrl+Alt+F6
                                           KeyCase{116, 4, 116})); // Alt+F5

struct CloseCase {
  int mode;
  bool preventUnload;
  bool cancelled;
};

class CloseModes : public SessionFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseModes, OnlySessionEndAndTaskManagerPassWhileProtected) {
  start();
  globals.PreventUnload = GetParam().preventUnload;
  bool cancel = false;
  ws.mainWindow.onQueryUnload(&cancel, GetParam().mode);
  EXPECT_EQ(cancel, GetParam().cancelled);
}

// While PreventUnload is on, modes 0 and 1 are cancelled and modes 2 and 3 go through; with it
// off, mode 0 is not cancelled either.
INSTANTIATE_TEST_SUITE_P(Modes, CloseModes,
                         ::testing::Values(CloseCase{0, true, true}, CloseCase{1, true, true},
                                           CloseCase{2, true, false}, CloseCase{3, true, false},
                                           CloseCase{0, false, false}));

struct PlaceCase {
  const char* vertical;
  const char* horizontal;
  float left, top;
};

// Work area 15360 x 11520 twips; a page of 200 x 30 pixels at 15 twips per
// pixel gives a 3080 x 500 frame.
class Placement : public SessionFixture, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, PageParametersPlaceTheWindow) {
  start();
  mainView().completeNavigation({{"OVWidth", "200"},
                                 {"OVHeight", "30"},
                                 {"ovVerticalPosition", GetParam().vertical},
                                 {"ovHorizontalPosition", GetParam().horizontal}});
  RectTwips g = mainView().geometry();
  EXPECT_FLOAT_EQ(g.left, GetParam().left);
  EXPECT_FLOAT_EQ(g.top, GetParam().top);
  EXPECT_FLOAT_EQ(g.width, 3080);
  EXPECT_FLOAT_EQ(g.height, 500);
  // The browser fills the frame's width from its left edge.
  EXPECT_FLOAT_EQ(mainView().browserRect.width, 3080);
  EXPECT_FLOAT_EQ(mainView().browserRect.left, 0);
  EXPECT_TRUE(mainView().visible());
}

// A 3080 x 500 frame in the 15360 x 11520 work area: center is (15360 − 3080) / 2 = 6140, right is
// 15360 − 3080 = 12280, middle is (11520 − 500) / 2 = 5510 and bottom is 11520 − 500 = 11020.
INSTANTIATE_TEST_SUITE_P(
    Keys, Placement,
    ::testing::Values(PlaceCase{"top", "left", 0, 0}, PlaceCase{"top", "center", 6140, 0},
                      PlaceCase{"top", "right", 12280, 0}, PlaceCase{"middle", "left", 0, 5510},
                      PlaceCase{"middle", "center", 6140, 5510}, PlaceCase{"middle", "right", 12280, 5510},
                      PlaceCase{"bottom", "left", 0, 11020}, PlaceCase{"bottom", "center", 6140, 11020},
                      PlaceCase{"bottom", "right", 12280, 11020},
                      PlaceCase{"Bottom", "CENTER", 6140, 11020},   // the key is lower-cased
                      PlaceCase{"center", "middle", 12280, 11020},  // unknown key: bottom-right
                      PlaceCase{"", "", 12280, 11020}));

TEST_F(MainWindowTest, PosFormHidesMovesSizesThenShows) {
  start();
  auto& page = mainView();
  page.visibility.clear();
  page.geometries.clear();
  page.completeNavigation({{"OVWidth", "200"}, {"OVHeight", "30"}, {"ovVerticalPosition", "top"}});
  EXPECT_EQ(page.visibility, (std::vector<bool>{false, true}));
  ASSERT_EQ(page.geometries.size(), 2u);
  EXPECT_FLOAT_EQ(page.geometries[0].top, 0);  // moved first, old size kept
  EXPECT_FLOAT_EQ(page.geometries[0].width, 4800);
  // The second geometry applies the new width, 200 px giving 3080 twips.
  EXPECT_FLOAT_EQ(page.geometries[1].width, 3080);
}

TEST_F(MainWindowTest, MissingHorizontalValueKeepsThePreviousOne) {
  start();
  mainView().completeNavigation({{"OVWidth", "200"}, {"OVHeight", "30"}, {"ovVerticalPosition", "middle"}});
  // The earlier position, right, stays, so left is 15360 − 3080 = 12280; middle gives top (11520 −
  // 500) / 2 = 5510.
  EXPECT_EQ(globals.HorizontalPosition, "right");
  EXPECT_FLOAT_EQ(mainView().geometry().left, 12280);
  EXPECT_FLOAT_EQ(mainView().geometry().top, 5510);
}

TEST_F(MainWindowTest, PageWithoutParametersKeepsTheGeometry) {
  start();
  mainView().completeNavigation({{"OVWidth", "200"}, {"OVHeight", "30"}});
  // A page whose width is not a number and whose height is missing leaves the frame at the 3080 x
  // 500 set by the first page.
  mainView().completeNavigation({{"OVWidth", "wide"}});
  EXPECT_FLOAT_EQ(ws.mainWindow.frameWidth(), 3080);
  EXPECT_FLOAT_EQ(ws.mainWindow.frameHeight(), 500);
}

TEST_F(MainWindowTest, TaskbarOnTheLeftCentresInTheWorkArea) {
  // The work area starts 1500 twips in and is 13500 wide, so centering gives 1500 + (13500 − 3000)
  // / 2 = 6750.
  fp.windows.workAreaTwips = {1500, 0, 13500, 11520};
  fp.windows.tppX = 10;  // 292 px -> a 3000-twip frame
  start();
  mainView().completeNavigation({{"OVWidth", "292"}, {"ovVerticalPosition", "top"}, {"ovHorizontalPosition", "center"}});
  EXPECT_FLOAT_EQ(ws.mainWindow.frameWidth(), 3000);
  EXPECT_FLOAT_EQ(mainView().geometry().left, 6750);
}

TEST_F(MainWindowTest, DisplayChangeReplacesTheWindow) {
  start();
  mainView().completeNavigation({{"OVWidth", "200"}, {"OVHeight", "30"}});
  // The new area is 9600 x 7200, and the frame is placed bottom-right again, at 9600 − 3080 = 6520
  // and 7200 − 500 = 6700.
  fp.windows.workAreaTwips = {0, 0, 9600, 7200};
  ws.mainWindow.onDisplayChanged();
  EXPECT_FLOAT_EQ(mainView().geometry().left, 6520);
  EXPECT_FLOAT_EQ(mainView().geometry().top, 6700);
}

// Builds a click whose path holds the command element followed by the object element with its
// attributes. The tests put the command name first and the object type second.
ClickSnapshot clickOn(const std::string& command, const std::string& object = "WorkstationObject",
                      std::map<std::string, std::string> attributes = {}) {
  ClickSnapshot click;
  click.path.push_back({command, {}});
  click.path.push_back({object, std::move(attributes)});
  return click;
}

struct ClickCase {
  const char* command;
  const char* dialog;  // which recorder
  const char* call;
};

class SessionBarClicks : public SessionFixture, public ::testing::WithParamInterface<ClickCase> {
 protected:
  // Maps a case's dialog name to the fixture's recorder; any other name, "messages" included,
  // falls back to messages.
  Calls& recorder(const std::string& name) {
    if (name == "logonUser") return logonUser;
    if (name == "changePassword") return changePassword;
    if (name == "customerHistory") return customerHistory;
    if (name == "serviceOrder") return serviceOrder;
    if (name == "netConfig") return netConfig;
    return messages;
  }
};

TEST_P(SessionBarClicks, CommandOpensItsDialog) {
  start();
  mainView().completeNavigation();
  EXPECT_TRUE(mainView().click(clickOn(GetParam().command, "WorkstationObject", {{"ovcustomer", "C42"}})));
  EXPECT_EQ(recorder(GetParam().dialog).calls, std::vector<std::string>{GetParam().call});
}

// Every command is clicked with customer C42, and only ShowHistory carries it through. With the
// guard in place, cmdNetConfig asks for a password through messages instead of opening netConfig.
INSTANTIATE_TEST_SUITE_P(
    Commands, SessionBarClicks,
    ::testing::Values(ClickCase{"cmdLogon", "logonUser", "Logon|"},
                      ClickCase{"cmdChangePassword", "changePassword", "ChangePassword|"},
                      ClickCase{"cmdShowHistory", "customerHistory", "ShowHistory|C42"},
                      ClickCase{"cmdNetConfig", "messages", "NetConfigPassword|||"},
                      ClickCase{"cmdMakeOrder", "serviceOrder", "MakeOrder|"},
                      ClickCase{"cmdCloseWorkstation", "messages", "ShowSecurityAlert|||"}));

TEST_F(MainWindowTest, CloseWorkstationAsksForThePasswordWhenSecured) {
  // SecureWorkstation -1 turns the close command from a security alert into a password prompt.
  globals.SecureWorkstation = -1;
  start();
  mainView().completeNavigation();
  mainView().click(clickOn("cmdCloseWorkstation"));
  EXPECT_EQ(messages.calls, std::vector<std::string>{"SecurityPassword|||"});
}

// Without a guard behind the client nothing could check a password: the
// network settings window opens at once, as it always did.
TEST_F(MainWindowTest, WithoutAGuardTheNetworkSettingsOpenAtOnce) {
  fp.guard.isGuarded = false;
  start();
  mainView().completeNavigation();
  mainView().click(clickOn("cmdNetConfig"));
  // The network settings dialog opens directly with empty arguments, and no password prompt is
  // shown.
  EXPECT_EQ(netConfig.calls, std::vector<std::string>{"|"});
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(MainWindowTest, LogoffAndApplicationCommands) {
  start();
  mainView().completeNavigation();
  mainView().click(clickOn("cmdLogoff"));
  // Logoff sends one message over the link.
  EXPECT_EQ(link.sent, std::vector<std::string>{" 2"});

  // Nothing is allowed until the machine's settings list a program.
  mainView().click(clickOn("cmdApplication", "ApplicationObject", {{"filename", "/usr/games/chess"}}));
  EXPECT_TRUE(fp.processes.calls.empty());
}

TEST_F(MainWindowTest, ApplicationCommandStartsOnlyListedProgramsByTheirPath) {
  // The list is split on ';' with the spaces around entries trimmed, and the empty entry between
  // ';;' allows nothing.
  settings.SaveConfigValue("NetConfig", kAllowedApplications,
                           " /usr/games/chess ; C:\\Games\\chess.exe & del *.*;;/opt/office/writer");
  start();
  mainView().completeNavigation();
  const char* const names[] = {"/usr/games/chess", "/usr/games/chess2", "/usr/games", "/bin/sh",
                               "C:\\Games\\chess.exe & del *.*", "", " /opt/office/writer", "/opt/office/writer"};
  // Clicked names are compared whole and as given. The longer /usr/games/chess2, the prefix
  // /usr/games, /bin/sh, the empty name and the name with a leading space all start nothing.
  for (const char* name : names)
    mainView().click(clickOn("cmdApplication", "ApplicationObject", {{"filename", name}}));
  // Each listed path is started as it is, never handed to a shell.
  EXPECT_EQ(fp.processes.calls, (std::vector<std::string>{"start /usr/games/chess 3",
                                                          "start C:\\Games\\chess.exe & del *.* 3",
                                                          "start /opt/office/writer 3"}));
}

TEST_F(MainWindowTest, ClicksOutsideCommandsOrBeforeThePageLoadsDoNothing) {
  start();
  // Clicks return true whether or not they lead anywhere. Here the page is not loaded; later,
  // cmdOK is not a command and Other is not the workstation object.
  EXPECT_TRUE(mainView().click(clickOn("cmdLogon")));  // the page has not loaded yet
  mainView().completeNavigation();
  EXPECT_TRUE(mainView().click(clickOn("cmdOK")));
  EXPECT_TRUE(mainView().click(clickOn("cmdLogon", "Other")));
  EXPECT_TRUE(logonUser.calls.empty());
  EXPECT_TRUE(messages.calls.empty());

  // The page's context menu is refused.
  EXPECT_FALSE(ws.mainWindow.onPageContextMenu());
  mainView().navigate("http://elsewhere/", kNavNoHistory);
  // After navigating to an outside address, the page no longer counts as connected.
  EXPECT_FALSE(ws.mainWindow.pageConnected());
}

}  // namespace
}  // namespace ov::testing
