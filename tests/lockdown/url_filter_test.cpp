#include <gtest/gtest.h>

#include "link/message_fields.h"
#include "session/session_fixture.h"

namespace ov::testing {
namespace {

class UrlTest : public SessionFixture {
 protected:
  void SetUp() override { start(); }
  void profile(const std::string& urls) {
    ASSERT_TRUE(ws.profile.loadText("<Profile><DisallowedUrls>" + urls + "</DisallowedUrls></Profile>"));
  }
};

struct UrlCase {
  const char* list;
  const char* url;
  bool cancelled;
};

class Filtering : public UrlTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(Filtering, EntryAnywhereInTheUrlInAnyCase) {
  profile(GetParam().list);
  auto browser = fp.shellWindows.openBrowser(0x5000);
  EXPECT_EQ(browser->navigate(GetParam().url), GetParam().cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, Filtering,
    ::testing::Values(UrlCase{"<U>casino</U>", "http://www.CASINO.example/", true},
                      UrlCase{"<U>casino</U>", "http://example.com/Games/Casino/", true},
                      UrlCase{"<U>casino</U>", "http://example.com/?q=cAsInO", true},
                      UrlCase{"<U>CASINO</U>", "http://casino.example/", true},
                      UrlCase{"<U>casino</U>", "http://example.com/", false},
                      UrlCase{"<U>a</U><U/>", "http://example.com/", true},  // the empty entry matches all
                      UrlCase{"", "http://casino.example/", false}));

TEST_F(UrlTest, OneMessageWithTheUrlForSeveralMatches) {
  profile("<U>casino</U><U>poker</U>");
  auto browser = fp.shellWindows.openBrowser(0x5000);
  EXPECT_TRUE(browser->navigate("http://casino.example/poker"));
  EXPECT_EQ(messages.calls,
            std::vector<std::string>{"ShowMessage|Access Denied to URL:|1017|http://casino.example/poker"});
}

TEST_F(UrlTest, WithoutAProfileEverythingIsAllowed) {
  auto browser = fp.shellWindows.openBrowser(0x5000);
  EXPECT_FALSE(browser->navigate("http://casino.example/"));
  EXPECT_TRUE(messages.calls.empty());
}

TEST_F(UrlTest, BrowserOpenBeforeTheCollectionIsNeverFiltered) {
  ws.urlFilter.release();
  auto early = fp.shellWindows.openBrowser(0x5001);  // no collection watching
  ws.Client.ApplyPolicy();                          // watches anew
  auto late = fp.shellWindows.openBrowser(0x5002);
  profile("<U>casino</U>");
  EXPECT_FALSE(early->navigate("http://casino.example/"));
  EXPECT_TRUE(late->navigate("http://casino.example/"));
}

TEST_F(UrlTest, WatchedWindowsStayWatchedAcrossANewCollectionUntilRevoked) {
  profile("<U>casino</U>");
  auto browser = fp.shellWindows.openBrowser(0x5000);
  ws.Client.ApplyPolicy();
  EXPECT_EQ(ws.urlFilter.IEWindows().Count(), 1u);
  EXPECT_TRUE(browser->navigate("http://casino.example/"));
  EXPECT_EQ(ws.urlFilter.IEWindows().Item("1")->WBHandle(), 0x5000u);

  fp.shellWindows.closeBrowser(1);
  EXPECT_EQ(ws.urlFilter.IEWindows().Count(), 0u);
  EXPECT_FALSE(browser->navigate("http://casino.example/"));  // no longer watched
}

TEST_F(UrlTest, ServerUrlListIsReplacedEachTimeWithoutDuplicates) {
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|3|a.example|B.example|b.EXAMPLE|"));
  EXPECT_EQ(ws.urlFilter.DisallowedUrls(), (std::vector<std::string>{"a.example", "B.example"}));
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|1|c.example|"));
  EXPECT_EQ(ws.urlFilter.DisallowedUrls(), std::vector<std::string>{"c.example"});
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|x|"));
  EXPECT_TRUE(ws.urlFilter.DisallowedUrls().empty());
}

TEST_F(UrlTest, ServerListIsCheckedAfterTheProfileList) {
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|1|Poker|"));
  auto browser = fp.shellWindows.openBrowser(0x5000);
  EXPECT_TRUE(browser->navigate("http://poker.example/")) << "without a profile too";
  profile("<U>casino</U>");
  EXPECT_TRUE(browser->navigate("http://casino.example/"));
  EXPECT_TRUE(browser->navigate("http://poker.example/"));
  EXPECT_FALSE(browser->navigate("http://example.com/"));
}

// The customer's browsers get the list in force whenever it changes.
class BrowserListTest : public SessionFixture {
 protected:
  void SetUp() override {
    start();
    state(1);
  }
  void profileArrives(const std::string& urls) {
    fp.xml.complete(true, "<Profile><Policies/><DisallowedUrls>" + urls + "</DisallowedUrls></Profile>");
  }
};

TEST_F(BrowserListTest, ProfileAndServerListTogetherEachFragmentOnce) {
  profileArrives("<U>casino.example</U><U>poker.example/room</U>");
  EXPECT_EQ(fp.guard.disallowedUrls, (std::vector<std::string>{"casino.example", "poker.example/room"}));
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|2|CASINO.example|dice.example|"));
  EXPECT_EQ(fp.guard.disallowedUrls,
            (std::vector<std::string>{"casino.example", "poker.example/room", "dice.example"}));
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|x|"));  // the server's list is replaced by none
  EXPECT_EQ(fp.guard.disallowedUrls, (std::vector<std::string>{"casino.example", "poker.example/room"}));
}

TEST_F(BrowserListTest, TellsTheBrowsersOnlyWhenTheListChanges) {
  profileArrives("<U>casino.example</U>");
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|1|casino.example|"));
  state(0);
  state(1);
  profileArrives("<U>casino.example</U>");
  EXPECT_EQ(std::count(fp.guard.calls.begin(), fp.guard.calls.end(), "urls 1"), 1);
}

TEST_F(BrowserListTest, AFailedProfileLoadLeavesTheServerList) {
  ws.Client.ReceiveDisallowedUrls(MessageFields("31|1|dice.example|"));
  fp.xml.complete(false, "");
  EXPECT_EQ(fp.guard.disallowedUrls, std::vector<std::string>{"dice.example"});
}

TEST_F(BrowserListTest, TheDefaultPolicyEmptiesTheBrowsersList) {
  profileArrives("<U>casino.example</U>");
  ws.Client.ApplyDefaultPolicy();
  EXPECT_TRUE(fp.guard.disallowedUrls.empty());
  EXPECT_EQ(fp.guard.calls.back(), "urls 0");
}

// Navigations in the program's own windows pass the same lists.
class OwnWindowsTest : public BrowserListTest {};

struct OwnCase {
  const char* url;
  bool cancelled;
};

class OwnWindowNavigation : public OwnWindowsTest, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(OwnWindowNavigation, ListedAddressesAreRefusedTheProgramsOwnPagesNever) {
  profileArrives("<U>casino</U><U/>");  // the empty entry matches every address
  messages.calls.clear();
  mainView().navigate(GetParam().url, 0);
  const std::string shown = mainView().navigations.back().url;
  EXPECT_EQ(shown.starts_with("cancelled:"), GetParam().cancelled) << shown;
  fp.loop.runPosted();
  EXPECT_EQ(messages.has(std::string("ShowMessage|Access Denied to URL:|1017|") + GetParam().url),
            GetParam().cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OwnWindowNavigation,
    ::testing::Values(OwnCase{"http://www.casino.example/", true}, OwnCase{"https://example.com/", true},
                      OwnCase{"http://cafe:8080@casino.example/", true},  // not the café server
                      OwnCase{"http://cafe:80801/", true},
                      OwnCase{"http://cafe:8080/ws/wsMain.asp?wsName=casino", false},
                      OwnCase{"HTTP://CAFE:8080/ws/wsMessage.asp?msgID=1017", false},
                      OwnCase{"about:blank", false}));

TEST_F(OwnWindowsTest, ARefusedNavigationKeepsThePageConnected) {
  profileArrives("<U>casino</U>");
  ws.mainWindow.onDocumentComplete(true, mainPageUrl());
  ASSERT_TRUE(ws.mainWindow.pageConnected());
  bool cancel = false;
  ws.mainWindow.onBeforeNavigate("http://casino.example/", true, &cancel);
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(ws.mainWindow.pageConnected()) << "the page shown stays and its clicks still count";
}

}  // namespace
}  // namespace ov::testing
