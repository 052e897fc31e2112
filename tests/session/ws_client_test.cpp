/*
 * Tests how the workstation client reacts to state messages, server commands and customer
 * requests, and how locking, power requests and closing the program behave. Each test gets a fresh
 * SessionFixture, and most call start() first because state handling works on the loaded main
 * window. Checks read the fake platform's logs (navigations, hook calls, window flags, power
 * calls) and the recording doubles. Several tests clear a log just before the step under test, so
 * that only that step's calls are compared.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/exit_codes.h"
#include "session/session_fixture.h"

namespace ov::testing {
namespace {

using fake::FakeFormView;

// Every label starts as "old", so a test can tell which labels an update rewrote and which it left
// alone.
std::map<std::string, std::string> blankLabels() {
  std::map<std::string, std::string> labels;
  for (const char* id : {"lblLogonTime", "lblElapsedTime", "lblAmount", "lblRemainingTime", "lblRemainingAmount",
                         "lblTotalBilled", "lblTotalPayment", "lblBalance"})
    labels[id] = "old";
  return labels;
}

// Used where a call could be repeated, to prove that it happened exactly once.
int count(const std::vector<std::string>& calls, const std::string& c) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), c));
}

using StateTest = SessionFixture;

TEST_F(StateTest, FirstStateOneReloadsAndUnlocksRepeatedOneOnlyWritesTheLabels) {
  start();
  // Marks the logon dialog as open, so the unlock on the first state 1 has something to hide.
  logonUser.shown = true;
  ws.record.amount = "1.50";
  ws.record.ElapsedTime = "00:10";
  state(1);

  FakeFormView& page = mainView();
  EXPECT_EQ(page.navigations.back().url, mainPageUrl());
  EXPECT_EQ(page.navigations.back().flags, kNavNoHistory);
  EXPECT_EQ(fp.xml.urls(), std::vector<std::string>{profileUrl()});
  EXPECT_FALSE(globals.WorkstationLocked);
  EXPECT_TRUE(logonUser.has("hide"));
  EXPECT_EQ(page.caption, "OV  <1.50> <00:10>");
  EXPECT_EQ(link.sent, std::vector<std::string>{"36|"});
  EXPECT_EQ(count(fp.hooks.calls, "UnsetSaverHook"), 1);

  // The page now carries the eight labels, so the repeated state has elements to write into.
  page.completeNavigation({}, blankLabels());
  const auto navigations = page.navigations.size();
  ws.record.LogonTime = "10:00";
  ws.record.ElapsedTime = "00:11";
  ws.record.amount = "1.65";
  ws.record.RemainingTime = "49";
  ws.record.RemainingAmount = "8.35";
  ws.record.TotalBilled = "20";
  ws.record.TotalPayment = "10";
  ws.record.Balance = "-10";
  state(1);

  EXPECT_EQ(page.navigations.size(), navigations);
  // Only the profile request from the first state 1 is still waiting; the repeated state fetched
  // nothing new.
  EXPECT_EQ(fp.xml.pending.size(), 1u);
  EXPECT_EQ(count(fp.hooks.calls, "UnsetSaverHook"), 1);
  EXPECT_EQ(link.sent.size(), 1u);
  std::map<std::string, std::string> expected = {
      {"lblLogonTime", "10:00"},  {"lblElapsedTime", "00:11"},  {"lblAmount", "1.65"},
      {"lblRemainingTime", "49"}, {"lblRemainingAmount", "8.35"}, {"lblTotalBilled", "20"},
      {"lblTotalPayment", "10"},  {"lblBalance", "-10"}};
  EXPECT_EQ(page.elements, expected);
  EXPECT_EQ(page.caption, "OV  <1.65> <00:11>");
}

TEST_F(StateTest, StateZeroRightAfterStartLoadsThePageAndBlocksCtrlAltDel) {
  start();
  // Set to true so the test can see state 0 turn it off.
  globals.CtrlAltDelEnabled = true;
  // Drops the calls made during start(), so only what state(0) did is checked.
  ads.calls.clear();
  state(0);

  EXPECT_EQ(mainView().navigations.back().url, mainPageUrl());
  EXPECT_EQ(link.sent, std::vector<std::string>{"36|"});
  EXPECT_TRUE(globals.WorkstationLocked);
  EXPECT_FALSE(globals.CtrlAltDelEnabled);
  // Locked already since start: no second lock, so no advertisement countdown.
  EXPECT_FALSE(ads.has("StartAdCountdown"));
}

// A remaining time and amount as stored in the record, with the label texts expected after a
// repeated state 1.
struct RemainingCase {
  const char* time;
  const char* amount;
  const char* shownTime;
  const char* shownAmount;
};

class RemainingValues : public SessionFixture, public ::testing::WithParamInterface<RemainingCase> {};

TEST_P(RemainingValues, NegativeValuesShowABlank) {
  const RemainingCase& c = GetParam();
  start();
  state(1);
  mainView().completeNavigation({}, blankLabels());
  ws.record.RemainingTime = c.time;
  ws.record.RemainingAmount = c.amount;
  state(1);
  EXPECT_EQ(mainView().elements["lblRemainingTime"], c.shownTime);
  EXPECT_EQ(mainView().elements["lblRemainingAmount"], c.shownAmount);
}

// "-5" and "-0.01" are below zero and become a single space. "-0" is kept as written, and 40000
// does not fit in 16 bits, so that label stays "old".
INSTANTIATE_TEST_SUITE_P(Labels, RemainingValues,
                         ::testing::Values(RemainingCase{"-5", "-0.01", " ", " "},
                                           RemainingCase{"15", "0", "15", "0"},
                                           // Not a number, or outside 16 bits: the label keeps its text.
                                           RemainingCase{"soon", "n/a", "old", "old"},
                                           RemainingCase{"40000", "-0", "old", "-0"}));

TEST_F(StateTest, GoOnlineForStateThirteenAndForInternetAccess) {
  start();
  // Cleared before each state so every count covers that state alone.
  fp.hooks.calls.clear();
  state(13);
  EXPECT_TRUE(globals.WorkstationLocked);
  EXPECT_EQ(count(fp.hooks.calls, "goOnline"), 1);

  fp.hooks.calls.clear();
  state(1, /*internetActive=*/1);
  EXPECT_FALSE(globals.WorkstationLocked);
  EXPECT_EQ(count(fp.hooks.calls, "goOnline"), 1);

  fp.hooks.calls.clear();
  state(2);
  EXPECT_EQ(count(fp.hooks.calls, "goOnline"), 0);
}

TEST_F(StateTest, LosingTheServerShowsTheLocalPageAndStopsAdvertisements) {
  start();
  state(1);
  // Going from a session to -1, rather than straight from start, shows the lock that follows a
  // lost server.
  state(-1);
  EXPECT_EQ(mainView().navigations.back().url, "/opt/ovclient/wsStopped.htm");
  EXPECT_TRUE(globals.WorkstationLocked);
  EXPECT_TRUE(ads.has("DeactivateAdvertisements"));
  EXPECT_FALSE(ads.has("StartAdCountdown"));  // no countdown while not connected
}

TEST_F(StateTest, ShutdownAndRestartStates) {
  start();
  // State 6 asks the fake power for "exit 13", and state 10 asks for "exit 6"; both first close
  // the socket and remove the hooks.
  state(6);
  EXPECT_TRUE(link.has("closeSocket"));
  EXPECT_EQ(fp.power.calls.back(), "exit 13");
  EXPECT_FALSE(globals.HooksSet);
  state(10);
  EXPECT_EQ(fp.power.calls.back(), "exit 6");
}

TEST_F(StateTest, RefusedPowerPutsTheHooksBackDropsTheLinkAndLocks) {
  struct Case {
    const char* name;
    std::function<void()> ask;
    const char* logged;
  };
  const Case cases[] = {
      {"state 6", [this] { state(6); }, "refused to switch off"},
      {"state 10", [this] { state(10); }, "refused to restart"},
      {"command 7", [this] { ws.Client.ShutDown(); }, "refused to switch off"},
      {"command 28", [this] { ws.Client.Restart(); }, "refused to restart"},
  };
  start();
  // The fake power refuses every exit from here on, for all four cases.
  fp.power.acceptExit = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the link marked as lost, so each pass marks it connected again.
    ws.record.SocketConnection = true;
    state(1);  // a customer session runs when the server asks
    ASSERT_FALSE(globals.WorkstationLocked);
    // Cleared so the unset-then-set sequence belongs to this request alone.
    fp.hooks.calls.clear();
    c.ask();
    EXPECT_TRUE(fp.log.contains(c.logged));
    EXPECT_TRUE(link.has("closeSocket"));
    // Removed for the power-off, then set again on the same window.
    EXPECT_TRUE(contains(fp.hooks.calls, "UnsetShellHook"));
    EXPECT_TRUE(contains(fp.hooks.calls, "SetShellHook " + std::to_string(globals.MainHwnd)));
    EXPECT_TRUE(contains(fp.hooks.calls, "SetCBTHook " + std::to_string(globals.MainHwnd)));
    EXPECT_TRUE(globals.HooksSet);
    // The link counts as lost: locked, the local page, the reconnect timer's turn.
    EXPECT_EQ(ws.record.wsState, -1);
    EXPECT_FALSE(ws.record.SocketConnection);
    EXPECT_TRUE(globals.WorkstationLocked);
    EXPECT_EQ(mainView().navigations.back().url, "/opt/ovclient/wsStopped.htm");
  }
}

TEST_F(StateTest, AcceptedPowerLeavesTheHooksRemoved) {
  start();
  ws.Client.ShutDown();
  EXPECT_FALSE(globals.HooksSet);
  EXPECT_FALSE(fp.log.contains("refused"));
}

using LockTest = SessionFixture;

TEST_F(LockTest, MissingHookLibraryShowsMessageAndEndsTheProgram) {
  // Makes the fake hook library fail to load, so the first lock during start() fails.
  fp.hooks.missing = true;
  EXPECT_THROW(start(), ProgramEnded);
  EXPECT_TRUE(fp.loop.ended());
  EXPECT_EQ(messages.calls, std::vector<std::string>{"ShowMessage|Missing configuration files. Run setup again!|1003|"});
  // Nothing after the failed lock ran: the window was not placed and the
  // browser windows are not watched anew.
  EXPECT_EQ(mainView().visibility, (std::vector<bool>{false, true}));  // only the load's own placing
  EXPECT_EQ(fp.shellWindows.created, 1);
}

// Only the hook function needed by the unlock is missing, so start() succeeds and the first state
// 1 fails partway. The workstation stays locked, and the advertisement step of the unlock never
// runs.
TEST_F(LockTest, MissingHookFunctionOnUnlockEndsTheProgram) {
  start();
  fp.hooks.missingFunctions = {"UnsetKeyboardHook"};
  EXPECT_THROW(state(1), ProgramEnded);
  EXPECT_TRUE(messages.has("ShowMessage|Missing configuration files. Run setup again!|1003|"));
  EXPECT_TRUE(globals.WorkstationLocked);
  EXPECT_FALSE(ads.has("DeactivateAdvertisements"));
}

TEST_F(LockTest, LockClosesOtherFormsHidesAppsAndStartsTheCountdown) {
  start();
  EXPECT_TRUE(mainView().covering);  // not connected: locked
  state(1);
  EXPECT_FALSE(mainView().covering);
  // Both forms are loaded after the session begins, so the next lock has forms of other kinds to
  // close.
  OtherForm logon(FormKind::LogonUser, fp.ui, forms), ad(FormKind::Advertisement, fp.ui, forms);
  logon.load();
  ad.load();
  Hwnd app = addWindow("Notepad", 900);
  // Only applications in RunningApps are hidden on lock and shown again on unlock.
  ws.RunningApps.Add({app, 900, "notepad.exe", true}, OVApplications::keyOf(app));
  // Leaves only the calls from the lock, so the list must be exactly one countdown start.
  ads.calls.clear();

  state(0);
  EXPECT_FALSE(logon.loaded());
  EXPECT_FALSE(ad.loaded());
  EXPECT_TRUE(ws.mainWindow.loaded());
  EXPECT_FALSE(fp.windows.windows[app].visible);
  EXPECT_TRUE(fp.windows.windows[mainHwnd()].topMost);
  EXPECT_EQ(fp.windows.foreground, mainHwnd());
  EXPECT_EQ(ads.calls, std::vector<std::string>{"StartAdCountdown"});
  EXPECT_TRUE(mainView().covering);

  state(1);
  EXPECT_TRUE(fp.windows.windows[app].visible);
  EXPECT_FALSE(fp.windows.windows[mainHwnd()].topMost);
  EXPECT_FALSE(mainView().covering);
}

TEST_F(LockTest, SecondLockChangesNothing) {
  start();
  OtherForm dialog(FormKind::HtmlMessage, fp.ui, forms);
  dialog.load();
  // Snapshots taken while already locked since start(). The second lock must leave all three
  // unchanged and must keep the HtmlMessage form loaded.
  const auto windowCalls = fp.windows.calls;
  const auto hookCalls = fp.hooks.calls;
  const auto visibility = mainView().visibility;

  ws.Client.LockWorkstation();
  EXPECT_TRUE(globals.WorkstationLocked);
  EXPECT_TRUE(dialog.loaded());
  EXPECT_EQ(fp.windows.calls, windowCalls);
  EXPECT_EQ(fp.hooks.calls, hookCalls);
  EXPECT_EQ(mainView().visibility, visibility);
}

using ActionsTest = SessionFixture;

// Runs without start(). The expected strings keep the leading space that some messages begin with.
// Currency::fromScaled(15000) is written as "1.5" and 0.18 as "0.18", with a point as the
// separator.
TEST_F(ActionsTest, CustomerRequestsWriteNumbersWithAPoint) {
  ws.Client.logonCustomer("1001", "");
  ws.Client.logoffUser();
  ws.Client.ChangePassword("new");
  ws.Client.OrderRequest(1, "S1", "Coffee", "cup", 0.18, 2, Currency::fromScaled(15000));
  EXPECT_EQ(link.sent, (std::vector<std::string>{" 1|1001|||||", " 2", "14|new|", "30|1|S1|Coffee|cup|0.18|2|1.5|"}));
}

TEST_F(ActionsTest, ServerCommandsReachTheirSubsystems) {
  // Calls go through the CommandTarget interface, as the server dispatcher reaches them.
  CommandTarget& target = ws.Client;
  target.ShowMessage("Hello", "1017");
  target.ShowTimeoutMessage();
  target.PlaySound("TimeoutRemainder.wav");
  target.SaveSecurityOptions(-1, "secret");
  target.SetDefaultPolicyOnExit(-1);
  target.ReceiveLanguage(MessageFields("23|1|7|1|"));
  target.ReceiveCharset(MessageFields("24|238|"));
  target.SaveAdProfile(MessageFields("32|60|0|"));
  // The ping is the only message sent: " 25|".
  target.SendPing();

  EXPECT_EQ(messages.calls, std::vector<std::string>{"ShowMessage|Hello|1017|"});
  EXPECT_TRUE(timeout.has("ShowMessage"));
  EXPECT_EQ(fp.ui.sounds, std::vector<std::string>{"TimeoutRemainder.wav"});
  EXPECT_EQ(security.calls, std::vector<std::string>{"-1|secret"});
  EXPECT_EQ(globals.DefaultPolicyOnExit, -1);
  EXPECT_EQ(language.calls, (std::vector<std::string>{"language 7", "charset 238"}));
  EXPECT_TRUE(ads.has("SaveAdProfile 60"));
  EXPECT_EQ(link.sent, std::vector<std::string>{" 25|"});
}

TEST_F(ActionsTest, CloseClientRestoresTheDesktopAndEndsTheProgram) {
  start();
  state(1);
  // Locks from a running session, so the close has to undo a real lock.
  state(0);
  // With policy -1 the close removes the restriction key created below and terminates the listed
  // explorer process, pid 300.
  globals.DefaultPolicyOnExit = -1;
  OtherForm a(FormKind::LogonUser, fp.ui, forms), b(FormKind::NetConfig, fp.ui, forms);
  a.load();
  b.load();
  fp.hooks.calls.clear();
  fp.processes.processes = {{"C:\\WINDOWS\\explorer.exe", 300}};
  // Created beforehand so its removal can be seen through openKey returning NotFound.
  settings.CreateRegistryKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "4");

  EXPECT_THROW(ws.Client.CloseClient(), ProgramEnded);
  EXPECT_EQ(fp.loop.exitCode(), kExitClosed);  // a close the café asked for
  EXPECT_FALSE(contains(fp.guard.calls, "close asked"));  // after the password the guard knows already
  EXPECT_FALSE(globals.PreventUnload);
  EXPECT_FALSE(globals.WorkstationLocked);
  EXPECT_TRUE(globals.CtrlAltDelEnabled);
  EXPECT_FALSE(globals.HooksSet);
  // The exact order in which the close removes the hooks, ending with goOnline.
  EXPECT_EQ(fp.hooks.calls, (std::vector<std::string>{"UnsetSaverHook", "UnsetKeyboardHook", "UnsetCBTHook",
                                                        "UnsetShellHook", "goOnline"}));
  // The default policy: the restriction keys go and the shell restarts.
  EXPECT_EQ(fp.registry.openKey(RegRoot::CurrentUser,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", false),
            RegStatus::NotFound);
  EXPECT_TRUE(contains(fp.processes.calls, "terminate 300 0"));
  EXPECT_FALSE(a.loaded());
  EXPECT_FALSE(b.loaded());
  EXPECT_EQ(fp.ui.log.back(), "destroy frmLogonUser");  // the last loaded form went first
}

// The café's close command: the guard hears of it first, then the program ends.
TEST_F(ActionsTest, TheCafesCloseTellsTheGuardBeforeTheProgramEnds) {
  start();
  state(0);
  fp.guard.calls.clear();
  // Unlike CloseClient(), this command's first guard call must be "close asked".
  EXPECT_THROW(ws.Client.CloseClientAsked(), ProgramEnded);
  EXPECT_EQ(fp.loop.exitCode(), kExitClosed);
  ASSERT_FALSE(fp.guard.calls.empty());
  EXPECT_EQ(fp.guard.calls.front(), "close asked");
}

// A signal (a task manager, a customer's kill) closes the window too, but the
// process must end with a code that says so, for the supervisor restarts it.
TEST_F(ActionsTest, ACloseForcedByASignalRestoresTheDesktopAndEndsWithTheSignalCode) {
  start();
  state(0);
  bool cancel = false;
  // The query-unload must not cancel, or the signal would leave the window open.
  ws.mainWindow.onQueryUnload(&cancel, 3);
  ASSERT_FALSE(cancel);
  // kExitSignalBase + 15 is expected as 143, so the base here is 128.
  ws.mainWindow.setExitCode(kExitSignalBase + 15);

  EXPECT_THROW(ws.mainWindow.unload(), ProgramEnded);
  EXPECT_EQ(fp.loop.exitCode(), 143);
  EXPECT_FALSE(globals.WorkstationLocked);
  EXPECT_TRUE(globals.CtrlAltDelEnabled);
  EXPECT_FALSE(globals.HooksSet);
}

}  // namespace
}  // namespace ov::testing
