/*
 * Checks how single blocklist fragments become a Chromium pattern and a Firefox pattern, and how
 * whole lists are filtered. ParseFragment either gives both patterns or fails with a reason.
 * TranslateFragments applies it to each entry, drops duplicates, stops at kMaxPatterns and reports
 * one short reason per skip.
 */
#include <gtest/gtest.h>

#include "guard/policies/url_patterns.h"

namespace ov::guard {
namespace {

struct PatternCase {
  const char* fragment;
  // A null chromium value marks a fragment that must be rejected with a non-empty reason. The
  // firefox value is unused in that case.
  const char* chromium;  // nullptr: skipped
  const char* firefox;
};

class Translation : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Translation, FragmentToBrowserPatterns) {
  const auto& c = GetParam();
  std::string why;
  auto p = ParseFragment(c.fragment, &why);
  if (c.chromium == nullptr) {
    EXPECT_FALSE(p) << c.fragment;
    EXPECT_FALSE(why.empty());
    return;
  }
  ASSERT_TRUE(p) << c.fragment << ": " << why;
  EXPECT_EQ(p->chromium(), c.chromium);
  EXPECT_EQ(p->firefox(), c.firefox);
}

// Fragments are trimmed and lowercased. The scheme, the query and a leading "*." or "." are
// dropped. A port stays in the Chromium pattern but not the Firefox one. Firefox patterns for
// names get "*." for subdomains, while an IP address does not. Rejected fragments include quotes,
// backslashes, control bytes, spaces, non-ASCII bytes, user info, a bad port, an empty label and a
// lone "*".
INSTANTIATE_TEST_SUITE_P(
    Fragments, Translation,
    ::testing::Values(
        PatternCase{"casino.example", "casino.example", "*://*.casino.example/*"},
        PatternCase{"  WWW.Casino.Example ", "www.casino.example", "*://*.www.casino.example/*"},
        PatternCase{"http://casino.example/", "casino.example", "*://*.casino.example/*"},
        PatternCase{"https://poker.example/room/7?seat=2", "poker.example/room/7", "*://*.poker.example/room/7*"},
        PatternCase{"*.dice.example", "dice.example", "*://*.dice.example/*"},
        PatternCase{".dice.example", "dice.example", "*://*.dice.example/*"},
        PatternCase{"games.example:8080/slots", "games.example:8080/slots", "*://*.games.example/slots*"},
        PatternCase{"127.0.0.1/bad", "127.0.0.1/bad", "*://127.0.0.1/bad*"},
        PatternCase{"casino", "casino", "*://*.casino/*"},
        // Not an address the browsers can block: skipped, never written.
        PatternCase{"", nullptr, nullptr}, PatternCase{"/casino/", nullptr, nullptr},
        PatternCase{"casino\".example", nullptr, nullptr}, PatternCase{"casino\\example", nullptr, nullptr},
        PatternCase{"casino.example/a\"b", nullptr, nullptr}, PatternCase{"casino\n.example", nullptr, nullptr},
        PatternCase{"casino.example/\x01", nullptr, nullptr}, PatternCase{"casino example", nullptr, nullptr},
        PatternCase{"c\xc3\xa4sino.example", nullptr, nullptr}, PatternCase{"user@casino.example", nullptr, nullptr},
        PatternCase{"casino.example:80x", nullptr, nullptr}, PatternCase{"casino..example", nullptr, nullptr},
        PatternCase{"java script://x", nullptr, nullptr}, PatternCase{"*", nullptr, nullptr}));

TEST(Translation, ListsAreBoundedAndDuplicatesDropped) {
  // "A.example" becomes "a.example" after lowercasing. It is dropped as a duplicate without a skip
  // reason, which is why patterns[1] is host0.example.
  std::vector<std::string> list = {"a.example", "A.example", std::string(1 << 20, 'a'), "/path"};
  for (int i = 0; i < 10000; ++i) list.push_back("host" + std::to_string(i) + ".example");
  std::vector<std::string> skipped;
  auto patterns = TranslateFragments(list, &skipped);
  EXPECT_EQ(patterns.size(), kMaxPatterns);
  EXPECT_EQ(patterns[0].chromium(), "a.example");
  EXPECT_EQ(patterns[1].chromium(), "host0.example");
  // Entries are numbered from 1, so the 1 MiB entry at index 2 is reported as "entry 3". Every
  // entry past the bound shares a single reason.
  ASSERT_EQ(skipped.size(), 3u);  // the long entry, the path, and the rest past the bound
  EXPECT_EQ(skipped[0], "entry 3: too long");
  for (const std::string& why : skipped) EXPECT_LT(why.size(), 100u) << "reasons, never the entry's text";
}

}  // namespace
}  // namespace ov::guard
