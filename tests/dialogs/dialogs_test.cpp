// The server-served dialogs on the fake platform: load steps, page
// attachment, and what each dialog's commands do.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/settings.h"
#include "dialogs/change_password_dialog.h"
#include "dialogs/customer_history_dialog.h"
#include "dialogs/html_message_dialog.h"
#include "dialogs/logon_user_dialog.h"
#include "dialogs/security_options.h"
#include "dialogs/service_order_dialog.h"
#include "platform/fake/fake_platform.h"
#include "stand_ins.h"

namespace ov {
namespace {

using testing::Journal;

// Wires every dialog to one fake platform, one FormRegistry and one Globals. The recording
// session, messages, ads and network-settings objects all append to a single journal, so each test
// checks the outward calls by comparing journal lines.
class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() {
    globals.ServerName = "cafe-server";
    globals.HttpPort = "8080";
  }

  // Looks up the fake window created for that form kind, naming the form if no window exists.
  fake::FakeFormView& view(FormKind kind) {
    fake::FakeFormView* v = fp.ui.view(kind);
    EXPECT_NE(v, nullptr) << formName(kind);
    return *v;
  }
  // The server page arrives: the page's events are attached.
  fake::FakeFormView& complete(FormKind kind) {
    // Simulates the server page finishing loading. Only after this are the page's events attached
    // and clicks seen.
    view(kind).completeNavigation();
    return view(kind);
  }
  // The command element sits inside a WorkstationObject container, so the dispatcher finds both a
  // valid object and a command.
  static ClickSnapshot click(const std::string& command, std::map<std::string, std::string> fields = {}) {
    return ClickSnapshot{{DomNode{command, {}}, DomNode{"WorkstationObject", {}}}, std::move(fields)};
  }
  bool clickOn(FormKind kind, const std::string& command, std::map<std::string, std::string> fields = {}) {
    // Returns the value the dialog's click handler gave to the view.
    return view(kind).click(click(command, std::move(fields)));
  }
  // Returns false instead of failing when the form was unloaded and has no window.
  bool visible(FormKind kind) {
    fake::FakeFormView* v = fp.ui.view(kind);
    return v && v->visible();
  }

  // Declaration order matters: the platform is taken from fp, and every dialog below takes
  // references to the members declared before it.
  fake::FakePlatform fp;
  Platform platform = fp.platform();
  FormRegistry forms;
  Globals globals;
  Journal journal;
  testing::RecordingSession client{journal};
  testing::RecordingMessages messages{journal};
  testing::RecordingAds ads{journal};
  testing::RecordingNetConfig netConfig{journal};
  Settings settings{fp.registry, fp.log};
  SecurityOptions security{globals, fp.guard, fp.log};
  frmLogonUser logonUser{platform, forms, globals, client, ads};
  frmChangePassword changePassword{platform, forms, globals, client, messages};
  frmHtmlMessage htmlMessage{platform, forms, globals, client, security, netConfig};
  frmCustomerHistory history{platform, forms, globals};
  frmServiceOrder serviceOrder{platform, forms, globals, client, messages};
};

// For each dialog: its caption and size, a browser area inset by 80 in width and 380 in height
// (4000 by 2400 gives 3920 by 2020), a blank navigation followed by the server URL with flags 0,
// and the waiting body written twice.
TEST_F(DialogsTest, OpeningLoadsTheWindowThenShowsTheWaitingPageAndTheServerPage) {
  struct Case {
    std::function<void()> open;
    FormKind kind;
    std::string caption;
    float width, height;
    std::string url;
  };
  const std::vector<Case> cases = {
      {[&] { logonUser.ShowForm("Logon"); }, FormKind::LogonUser, "Logon User", 4000, 2400,
       "http://cafe-server:8080/ws/wsLogonCustomer.asp"},
      {[&] { changePassword.ShowForm("ChangePassword"); }, FormKind::ChangePassword, "Change Password", 4000, 2400,
       "http://cafe-server:8080/ws/wsChangePassword.asp"},
      {[&] { htmlMessage.ShowForm("ShowMessage", "Hello", "7"); }, FormKind::HtmlMessage, "DA Duvuradaduv", 4500,
       2500, "http://cafe-server:8080/ws/wsMessage.asp?msgID=7&Message=Hello&msgParametar="},
      {[&] { history.ShowForm("ShowHistory", "C17"); }, FormKind::CustomerHistory, "Customer History", 9300, 7100,
       "http://cafe-server:8080/ws/WSCustomerHistory.asp?customer=C17"},
      {[&] { serviceOrder.ShowForm("MakeOrder"); }, FormKind::ServiceOrder, "Service Order", 4000, 2700,
       "http://cafe-server:8080/ws/WSService.asp"},
  };
  const std::string waiting =
      " <body> <TABLE width=\"100%\" > <TR> <TD vAlign=\"center\" align=\"middle\">Getting data from the server. "
      "Please wait! </TD> </TR> </TABLE> </body>";
  for (const Case& c : cases) {
    c.open();
    fake::FakeFormView& v = view(c.kind);
    EXPECT_EQ(v.caption, c.caption);
    EXPECT_EQ(v.geometry().width, c.width);
    EXPECT_EQ(v.geometry().height, c.height);
    EXPECT_EQ(v.browserRect.left, 0);
    EXPECT_EQ(v.browserRect.top, 0);
    EXPECT_EQ(v.browserRect.width, c.width - 80);
    EXPECT_EQ(v.browserRect.height, c.height - 380);
    // Exactly two navigations: the blank page first, then the server page.
    ASSERT_EQ(v.navigations.size(), 2u) << c.caption;
    EXPECT_EQ(v.navigations[0].url, "about:blank");
    EXPECT_EQ(v.navigations[1].url, c.url);
    EXPECT_EQ(v.navigations[1].flags, 0);
    EXPECT_EQ(v.bodies, (std::vector<std::string>{waiting, waiting}));
    EXPECT_TRUE(v.visible());
  }
}

TEST_F(DialogsTest, NavigationsPassTheProgramsRuleAndARefusalKeepsThePage) {
  // The check is registered on the FormRegistry and cancels any URL containing "casino".
  forms.setNavigationCheck([](const std::string& url, bool* cancel) {
    if (url.find("casino") != std::string::npos) *cancel = true;
  });
  logonUser.ShowForm("Logon");
  fake::FakeFormView& v = complete(FormKind::LogonUser);
  v.navigate("http://casino.example/", 0);
  // The fake window records a navigation cancelled by the check with a "cancelled:" prefix.
  EXPECT_EQ(v.navigations.back().url, "cancelled:http://casino.example/");
  EXPECT_TRUE(logonUser.pageAttached()) << "the page shown stays attached";
  v.navigate("http://cafe-server:8080/ws/wsLogonCustomer.asp", 0);
  EXPECT_EQ(v.navigations.back().url, "http://cafe-server:8080/ws/wsLogonCustomer.asp");
}

// A click reaches a dialog only while a completed top-level page is attached.
TEST_F(DialogsTest, ClicksCountOnlyWhileTheTopLevelPageIsAttached) {
  logonUser.ShowForm("Logon");
  fake::FakeFormView& v = view(FormKind::LogonUser);
  // The waiting page: the click goes by unseen.
  EXPECT_TRUE(clickOn(FormKind::LogonUser, "cmdOK"));
  // A frame completing does not attach the page.
  v.events()->onDocumentComplete(false, "http://cafe-server:8080/frame.asp");
  // The false argument marks the completion as a frame's, which does not attach the page.
  EXPECT_TRUE(clickOn(FormKind::LogonUser, "cmdOK"));
  EXPECT_TRUE(journal.empty());

  complete(FormKind::LogonUser);
  clickOn(FormKind::LogonUser, "cmdOK");
  EXPECT_EQ(journal.size(), 1u);

  // Any navigation detaches until the next page completes.
  bool cancel = false;
  // Starting any navigation detaches the page, even one the check lets through.
  v.events()->onBeforeNavigate("http://cafe-server:8080/next.asp", false, &cancel);
  EXPECT_FALSE(cancel);
  clickOn(FormKind::LogonUser, "cmdOK");
  EXPECT_EQ(journal.size(), 1u);
}

// Per dialog: what a click on an unknown command returns, whether the page's context menu is
// allowed, and whether activation puts the window on top. Only the history dialog shows a context
// menu and stays a normal window.
TEST_F(DialogsTest, ClickResultsContextMenusAndTopMost) {
  struct Case {
    std::function<void()> open;
    FormKind kind;
    bool clickResult, contextMenu, topMost;
  };
  const std::vector<Case> cases = {
      {[&] { logonUser.ShowForm("Logon"); }, FormKind::LogonUser, true, false, true},
      {[&] { changePassword.ShowForm("ChangePassword"); }, FormKind::ChangePassword, false, false, true},
      {[&] { htmlMessage.ShowForm("ShowMessage"); }, FormKind::HtmlMessage, false, false, true},
      {[&] { history.ShowForm("ShowHistory"); }, FormKind::CustomerHistory, true, true, false},
      {[&] { serviceOrder.ShowForm("MakeOrder"); }, FormKind::ServiceOrder, true, false, true},
  };
  for (const Case& c : cases) {
    c.open();
    fake::FakeFormView& v = complete(c.kind);
    EXPECT_EQ(v.click(click("cmdUnknown")), c.clickResult) << formName(c.kind);
    EXPECT_EQ(v.events()->onPageContextMenu(), c.contextMenu) << formName(c.kind);
    // Clears earlier window calls so that only those made by this activation are counted.
    fp.windows.calls.clear();
    v.events()->onActivate();
    const std::string call = "topmost " + std::to_string(v.handle()) + " 1";
    EXPECT_EQ(std::count(fp.windows.calls.begin(), fp.windows.calls.end(), call), c.topMost ? 1 : 0)
        << formName(c.kind);
  }
}

// Unloading destroys the logon window. Reopening it runs the load steps again, yet the password
// read before the unload is still sent when the new page lacks that field.
TEST_F(DialogsTest, TheLockClosesADialogAndTheNextOpeningLoadsItAgainWithItsFields) {
  logonUser.ShowForm("Logon");
  complete(FormKind::LogonUser);
  clickOn(FormKind::LogonUser, "cmdOK", {{"txtCustomerID", "7"}, {"txtPassword", "pw"}});

  // Unloads every form except the Logon form.
  forms.unloadAllBut(FormKind::Logon);
  EXPECT_EQ(fp.ui.view(FormKind::LogonUser), nullptr);
  EXPECT_FALSE(logonUser.isVisible());

  logonUser.ShowForm("Logon");
  fake::FakeFormView& v = view(FormKind::LogonUser);
  EXPECT_EQ(v.navigations.front().url, "about:blank");  // the load steps ran again
  EXPECT_EQ(v.geometry().width, 4000);
  // The window was created once per opening, twice in all.
  EXPECT_EQ(std::count(fp.ui.log.begin(), fp.ui.log.end(), "create frmLogonUser"), 2);
  // Clicks on the new waiting page go unseen; a page without the password
  // field sends the password read earlier.
  clickOn(FormKind::LogonUser, "cmdOK");
  complete(FormKind::LogonUser);
  clickOn(FormKind::LogonUser, "cmdOK", {{"txtCustomerID", "8"}});
  EXPECT_EQ(journal, (Journal{"logon [7] [pw]", "logon [8] [pw]"}));
}

// Id and password are sent exactly as typed, spaces and empty text included. cmdClose is ignored
// by this dialog and only cmdCancel hides it.
TEST_F(DialogsTest, LogonSendsWhatWasTypedAndCancelHides) {
  logonUser.ShowForm("Logon");
  complete(FormKind::LogonUser);
  EXPECT_TRUE(clickOn(FormKind::LogonUser, "cmdOK", {{"txtCustomerID", ""}, {"txtPassword", ""}}));
  EXPECT_TRUE(clickOn(FormKind::LogonUser, "cmdOK", {{"txtCustomerID", " 12 "}, {"txtPassword", "Pa ss"}}));
  EXPECT_TRUE(logonUser.isVisible());
  clickOn(FormKind::LogonUser, "cmdClose");  // not one of this dialog's commands
  EXPECT_TRUE(logonUser.isVisible());
  clickOn(FormKind::LogonUser, "cmdCancel");
  EXPECT_FALSE(logonUser.isVisible());
  EXPECT_EQ(journal, (Journal{"logon [] []", "logon [ 12 ] [Pa ss]"}));
}

// Key presses and mouse moves on the window, and moves and key presses on an attached page, each
// send one ad reset. The page move before attachment is dropped, which leaves five resets.
TEST_F(DialogsTest, LogonActivityRestartsTheAdCountdown) {
  logonUser.ShowForm("Logon");
  FormEvents* e = view(FormKind::LogonUser).events();
  int key = 65;
  e->onKeyDown(&key, 0);
  e->onMouseMove();
  e->onPageMouseMove();  // the waiting page: not attached yet
  complete(FormKind::LogonUser);
  e->onPageMouseMove();
  e->onPageMouseMove();
  e->onPageKeyDown();
  EXPECT_EQ(journal, Journal(5, "reset ads"));

  // The other dialogs forward nothing.
  journal.clear();
  serviceOrder.ShowForm("MakeOrder");
  FormEvents* order = complete(FormKind::ServiceOrder).events();
  order->onMouseMove();
  order->onPageMouseMove();
  EXPECT_TRUE(journal.empty());
}

// The new and verify passwords are compared case-sensitively. A mismatch shows message 1006,
// returns false and keeps the dialog open; a match sends the change and hides it. Two empty
// entries count as a match.
TEST_F(DialogsTest, ChangePasswordComparesExactly) {
  changePassword.ShowForm("ChangePassword");
  complete(FormKind::ChangePassword);
  EXPECT_FALSE(clickOn(FormKind::ChangePassword, "cmdOK",
                       {{"txtNewPassword", "Secret"}, {"txtVerifyPassword", "secret"}}));
  EXPECT_EQ(journal, (Journal{"message ShowMessage [Verify password does not match with the new password!] [1006] []"}));
  EXPECT_TRUE(changePassword.isVisible());

  journal.clear();
  clickOn(FormKind::ChangePassword, "cmdOK", {{"txtNewPassword", "Secret"}, {"txtVerifyPassword", "Secret"}});
  EXPECT_EQ(journal, (Journal{"change [Secret]"}));
  EXPECT_FALSE(changePassword.isVisible());

  journal.clear();
  changePassword.ShowForm("ChangePassword");
  complete(FormKind::ChangePassword);
  clickOn(FormKind::ChangePassword, "cmdOK", {{"txtNewPassword", ""}, {"txtVerifyPassword", ""}});
  EXPECT_EQ(journal, (Journal{"change []"}));
}

// The order is confirmed to the customer with message 501 before the order itself is sent, then
// the dialog hides.
TEST_F(DialogsTest, ServiceOrderConfirmsFirstThenSendsTheOrderAndHides) {
  serviceOrder.ShowForm("MakeOrder");
  complete(FormKind::ServiceOrder);
  EXPECT_TRUE(clickOn(FormKind::ServiceOrder, "cmdServiceOrder",
                      {{"cbServices", "4"}, {"txtQuantity", "3"}, {"txtsDescription4", "Cola"},
                       {"txtsPrice4", "1.5"}, {"txtsUnit4", "can"}, {"txtsType4", "1"}, {"txtsTax4", "0.2"}}));
  EXPECT_EQ(journal, (Journal{"message ShowMessage [Order request proceed to the employee] [501] []",
                              "order 1 [4] [Cola] [can] 0.2 3 1.5"}));
  EXPECT_FALSE(serviceOrder.isVisible());
  // A second quick click is not seen: the window is hidden and no new page came.
  serviceOrder.ShowForm("cmdCancel");  // not a closing value here
  serviceOrder.ShowForm("MakeOrder");
  // The window is hidden and its page was never completed again, so this click is dropped and the
  // journal keeps two lines.
  clickOn(FormKind::ServiceOrder, "cmdServiceOrder");
  EXPECT_EQ(journal.size(), 2u);

  complete(FormKind::ServiceOrder);
  // This dialog's cancel command is cmdServiceCancel.
  clickOn(FormKind::ServiceOrder, "cmdServiceCancel");
  EXPECT_FALSE(serviceOrder.isVisible());
}

// The customer value is percent-encoded in the query: a space becomes %20, & becomes %26 and =
// becomes %3D. Neither ShowForm("cmdCancel") nor a cmdCancel click closes this dialog; only
// cmdClose does.
TEST_F(DialogsTest, HistoryClosesOnlyOnClose) {
  history.ShowForm("ShowHistory", "C 17&x=1");
  EXPECT_EQ(view(FormKind::CustomerHistory).navigations.back().url,
            "http://cafe-server:8080/ws/WSCustomerHistory.asp?customer=C%2017%26x%3D1");
  complete(FormKind::CustomerHistory);
  history.ShowForm("cmdCancel");
  clickOn(FormKind::CustomerHistory, "cmdCancel");
  EXPECT_TRUE(history.isVisible());
  clickOn(FormKind::CustomerHistory, "cmdClose");
  EXPECT_FALSE(history.isVisible());
}

// Message and parameter are encoded the same way, with : as %3A, / as %2F, ? as %3F and % as %25.
// A byte above 0x7F is written as its two hex digits, and an id left out gives an empty msgID.
TEST_F(DialogsTest, MessageValuesAreEncodedIntoTheQuery) {
  htmlMessage.ShowForm("ShowMessage", "Tom & Jerry", "15");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url,
            "http://cafe-server:8080/ws/wsMessage.asp?msgID=15&Message=Tom%20%26%20Jerry&msgParametar=");
  htmlMessage.ShowForm("ShowMessage", "Access Denied to URL:", "1017", "http://games.example/play?id=3&lang=en");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url,
            "http://cafe-server:8080/ws/wsMessage.asp?msgID=1017&Message=Access%20Denied%20to%20URL%3A"
            "&msgParametar=http%3A%2F%2Fgames.example%2Fplay%3Fid%3D3%26lang%3Den");
  // Text is bytes of the ANSI code page.
  htmlMessage.ShowForm("ShowMessage", "Caf\xE9 100%");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url,
            "http://cafe-server:8080/ws/wsMessage.asp?msgID=&Message=Caf%E9%20100%25&msgParametar=");
}

// After the page completes, cmdOK and cmdCancel both return false and hide the dialog. An unknown
// ShowForm value neither navigates nor shows the window.
TEST_F(DialogsTest, MessageOkAndCancelHideAndOtherValuesDoNothing) {
  for (const char* command : {"cmdOK", "cmdCancel"}) {
    htmlMessage.ShowForm("ShowMessage", "hi", "1");
    EXPECT_TRUE(clickOn(FormKind::HtmlMessage, command));  // waiting page: unseen
    EXPECT_TRUE(view(FormKind::HtmlMessage).visible());
    complete(FormKind::HtmlMessage);
    EXPECT_FALSE(clickOn(FormKind::HtmlMessage, command)) << command;
    EXPECT_FALSE(view(FormKind::HtmlMessage).visible()) << command;
  }
  const auto navigations = view(FormKind::HtmlMessage).navigations.size();
  htmlMessage.ShowForm("Something");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.size(), navigations);
  EXPECT_FALSE(view(FormKind::HtmlMessage).visible());
}

// The security pages are local files, not server pages. Both password modes load the same file.
TEST_F(DialogsTest, SecurityPagesAreTheLocalFiles) {
  htmlMessage.ShowForm("SecurityPassword");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url, "/opt/ovclient/wsPassword.htm");
  htmlMessage.ShowForm("ShowSecurityAlert");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url, "/opt/ovclient/wsSecurityOptions.htm");
  htmlMessage.ShowForm("NetConfigPassword");
  EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url, "/opt/ovclient/wsPassword.htm");
}

// The café left the workstation unsecured (Left 0): the warning page, then
// on a guarded PC the password page all the same; without a guard the
// warning's button closes.
TEST_F(DialogsTest, TheWarningPageLeadsToThePasswordOnAGuardedPC) {
  // On a guarded PC the warning's button loads the password page instead of closing. The client
  // closes only after the correct password is typed and the guard answers the check, and the last
  // guard call is "check close".
  for (bool guarded : {true, false}) {
    journal.clear();
    fp.guard.isGuarded = guarded;
    htmlMessage.ShowForm("ShowSecurityAlert");
    complete(FormKind::HtmlMessage);
    clickOn(FormKind::HtmlMessage, "cmdSecurityOptions");
    if (!guarded) {
      EXPECT_EQ(journal, (Journal{"close client"}));
      continue;
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(view(FormKind::HtmlMessage).navigations.back().url, "/opt/ovclient/wsPassword.htm");
    security.SaveSecurityOptions(0, "pw");
    complete(FormKind::HtmlMessage);
    clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", "pw"}});
    // answerChecks delivers the guard's pending answer; the close happens only then.
    fp.guard.answerChecks();
    EXPECT_EQ(journal, (Journal{"close client"}));
    EXPECT_EQ(fp.guard.calls.back(), "check close");
  }
}

// The network settings window opens only after the guard took the password
// for the network settings; the page says what the password is for.
TEST_F(DialogsTest, TheNetworkSettingsOpenAfterThePasswordForThem) {
  // For the network settings the password page gets its label and button text rewritten once
  // loading completes. Each typed password makes one "check settings" call. The wrong-case "PW" is
  // refused with a message box, while "pw" opens the network settings and hides the dialog.
  security.SaveSecurityOptions(-1, "pw");
  htmlMessage.ShowForm("NetConfigPassword");
  const std::map<std::string, std::string> page{{"lblSecurityPassword", "Enter the security password to close the client:"},
                                                {"cmdSecureClose", "Close client"}};
  // Completes loading with the page's own label and button texts, which the dialog then replaces.
  view(FormKind::HtmlMessage).completeNavigation({}, page);
  EXPECT_EQ(view(FormKind::HtmlMessage).elements["lblSecurityPassword"],
            "Enter the security password to change the network settings:");
  EXPECT_EQ(view(FormKind::HtmlMessage).elements["cmdSecureClose"], "Continue");
  for (const char* typed : {"PW", "pw"}) {
    fp.guard.calls.clear();
    clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", typed}});
    EXPECT_EQ(fp.guard.calls, std::vector<std::string>{"check settings"});
    EXPECT_TRUE(journal.empty());  // not before the answer
    fp.guard.answerChecks();
  }
  EXPECT_EQ(fp.ui.messageBoxes, (std::vector<std::string>{"Orvane Workstation: Wrong password"}));
  EXPECT_EQ(journal, (Journal{"netconfig "}));  // never "close client"
  EXPECT_FALSE(htmlMessage.visible());

  // The close's password page afterwards keeps its own words and purpose.
  htmlMessage.ShowForm("SecurityPassword");
  view(FormKind::HtmlMessage).completeNavigation({}, page);
  EXPECT_EQ(view(FormKind::HtmlMessage).elements["cmdSecureClose"], "Close client");
  clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", "pw"}});
  EXPECT_EQ(fp.guard.calls.back(), "check close");
}

// The typed password must match the stored one case-sensitively. Nothing happens until the guard
// answers; a wrong answer shows a message box and leaves the dialog open.
TEST_F(DialogsTest, SecureCloseChecksTheTypedPassword) {
  security.SaveSecurityOptions(-1, "Open Sesame");
  htmlMessage.ShowForm("SecurityPassword");
  complete(FormKind::HtmlMessage);
  struct Case {
    std::string typed;
    bool closes;
  };
  for (const Case& c : {Case{"open sesame", false}, Case{"wrong", false}, Case{"", false},
                        Case{"Open Sesame", true}}) {
    journal.clear();
    fp.ui.messageBoxes.clear();
    clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", c.typed}});
    // Nothing happens until the guard service answers.
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(fp.ui.messageBoxes.empty());
    fp.guard.answerChecks();
    if (c.closes) {
      EXPECT_EQ(journal, (Journal{"close client"}));
      EXPECT_TRUE(fp.ui.messageBoxes.empty());
    } else {
      EXPECT_TRUE(journal.empty()) << c.typed;
      EXPECT_EQ(fp.ui.messageBoxes, (std::vector<std::string>{"Orvane Workstation: Wrong password"}));
      EXPECT_TRUE(htmlMessage.visible());
    }
  }
}

// An empty stored password is matched only by an empty typed one.
TEST_F(DialogsTest, AnEmptySecurityPasswordIsClosedByAnEmptyTypedOne) {
  security.SaveSecurityOptions(1, "");
  htmlMessage.ShowForm("SecurityPassword");
  complete(FormKind::HtmlMessage);
  clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", "x"}});
  fp.guard.answerChecks();
  EXPECT_TRUE(journal.empty());
  clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", ""}});
  fp.guard.answerChecks();
  EXPECT_EQ(journal, (Journal{"close client"}));
}

// With no password stored, even empty text is refused, which gives one message box per attempt.
TEST_F(DialogsTest, WithoutAStoredPasswordSecureCloseRefusesEverything) {
  htmlMessage.ShowForm("SecurityPassword");
  complete(FormKind::HtmlMessage);
  for (const char* typed : {"", "anything"}) {
    clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", typed}});
    fp.guard.answerChecks();
  }
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(fp.ui.messageBoxes.size(), 2u);
}

// While a check is pending, further clicks add no checks, so three clicks leave one pending. Once
// it is answered, a new click is checked again.
TEST_F(DialogsTest, ClicksWhileAPasswordIsCheckedAreNotQueued) {
  security.SaveSecurityOptions(-1, "pw");
  htmlMessage.ShowForm("SecurityPassword");
  complete(FormKind::HtmlMessage);
  for (int i = 0; i < 3; ++i) clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", "no"}});
  EXPECT_EQ(fp.guard.pendingChecks.size(), 1u);
  fp.guard.answerChecks();
  clickOn(FormKind::HtmlMessage, "cmdSecureClose", {{"txtSecurityPassword", "pw"}});
  fp.guard.answerChecks();
  EXPECT_EQ(journal, (Journal{"close client"}));
}

}  // namespace
}  // namespace ov
