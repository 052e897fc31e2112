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

}  // namespace
}  // namespace ov::testing
