/*
 * Writes browser policy files into a temporary root through BrowserPolicyFiles and compares whole
 * directory trees before and after. The tests cover Chromium getting its own file, Firefox entries
 * being merged into the café's policies file, the empty list undoing everything the writer added,
 * unreadable café files being left alone, hostile fragments being filtered out, and a later writer
 * finding earlier additions through the state file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "guard/policies/browser_policy_files.h"

namespace ov::guard {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Keeps every log line in memory so tests can check what was logged, and what never was.
struct MemoryLog : Log {
  void write(const std::string& where, const std::string& what) override { lines.push_back(where + ": " + what); }
  std::vector<std::string> lines;
};

std::string readText(const fs::path& p) {
  // Opened in binary mode so the comparison is byte for byte, with no newline translation.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
  // Creates any missing parent folders so a test can place a file deep in the tree in one call.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every folder and file below a root, with the files' contents.
std::map<std::string, std::string> tree(const fs::path& root) {
  // Maps each path, relative to root, to "<folder>" or to the file's contents. Two snapshots
  // compare equal only if the same files and folders exist with identical bytes.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out[fs::relative(e.path(), root).string()] = e.is_directory() ? "<folder>" : readText(e.path());
  return out;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX with a unique name, so each test gets a fresh directory.
    char tmpl[] = "/tmp/ov-browser-policy-XXXXXX";
    base = mkdtemp(tmpl);
    root = base / "root";
    fs::create_directories(root / "etc");
    fs::create_directories(base / "state");
    // The state file sits outside root, so tree(root) snapshots never include it.
    writer = std::make_unique<BrowserPolicyFiles>(root.string(), (base / "state/browser-policy.json").string(), log);
  }
  void TearDown() override { fs::remove_all(base); }

  // The writer treats a browser as installed when this file exists. Without it, the browser gets
  // no policy file, as BrowsersNotInstalledGetNothing shows.
  void installChromium() { writeText(root / "etc/chromium/master_preferences", "{}\n"); }
  void installFirefox() { writeText(root / "etc/firefox-esr/firefox-esr.js", "// prefs\n"); }
  bool write(const std::vector<std::string>& fragments) { return writer->write(fragments); }
  Json chromium() { return Json::parse(readText(writer->chromiumFile())); }
  Json firefox() { return Json::parse(readText(writer->firefoxFile())); }

  fs::path base, root;
  MemoryLog log;
  std::unique_ptr<BrowserPolicyFiles> writer;
};

TEST_F(Files, ChromiumGetsAFileOfItsOwnAndTheEmptyListTakesItAway) {
  installChromium();
  // The café's own file sits in the same managed folder and must survive every write.
  writeText(root / "etc/chromium/policies/managed/cafe.json", "{\"HomepageLocation\": \"http://cafe/\"}\n");
  const auto before = tree(root);

  ASSERT_TRUE(write({"casino.example", "poker.example/room"}));
  EXPECT_EQ(chromium(), Json::parse(R"({"URLBlocklist": ["casino.example", "poker.example/room"]})"));
  struct stat st {};
  ASSERT_EQ(stat(writer->chromiumFile().c_str(), &st), 0);
  // Only the permission bits are compared, and the expected value is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the browser runs as the customer and must read it";

  ASSERT_TRUE(write({"dice.example"}));
  EXPECT_EQ(chromium(), Json::parse(R"({"URLBlocklist": ["dice.example"]})"));

  // The empty list removes the writer's Chromium file and nothing else.
  ASSERT_TRUE(write({}));
  EXPECT_EQ(tree(root), before) << "the café's file and the folders as they were";
}

TEST_F(Files, FoldersTheClientMadeGoAgain) {
  installChromium();
  installFirefox();
  const auto before = tree(root);
  ASSERT_TRUE(write({"casino.example"}));
  // The managed folder is created by the writer, so the empty list must remove it again.
  EXPECT_TRUE(fs::exists(root / "etc/chromium/policies/managed"));
  EXPECT_EQ(firefox(), Json::parse(R"({"policies": {"WebsiteFilter": {"Block": ["*://*.casino.example/*"]}}})"));
  ASSERT_TRUE(write({}));
  EXPECT_EQ(tree(root), before);
}

TEST_F(Files, BrowsersNotInstalledGetNothing) {
  const auto before = tree(root);
  ASSERT_TRUE(write({"casino.example"}));
  EXPECT_EQ(tree(root), before);
}

TEST_F(Files, FirefoxKeepsEveryKeyAndEntryOfTheCafe) {
  installFirefox();
  // Whitespace and key order in this text must survive the round trip, because the final check
  // compares bytes.
  const std::string cafe =
      "{\n    \"policies\": {\"DisableTelemetry\": true,\n"
      "      \"WebsiteFilter\": {\"Block\": [\"*://*.cafe-block.example/*\"], \"Exceptions\": [\"*://ok.example/*\"]}}}\n";
  writeText(root / "etc/firefox/policies/policies.json", cafe);
  const auto before = tree(root);

  ASSERT_TRUE(write({"casino.example", "cafe-block.example"}));
  Json j = firefox();
  EXPECT_EQ(j["policies"]["DisableTelemetry"], true);
  EXPECT_EQ(j["policies"]["WebsiteFilter"]["Exceptions"], Json::parse(R"(["*://ok.example/*"])"));
  // cafe-block.example is already in the café's list, so it appears only once. Our casino entry
  // follows after the café's entries.
  EXPECT_EQ(j["policies"]["WebsiteFilter"]["Block"],
            Json::parse(R"(["*://*.cafe-block.example/*", "*://*.casino.example/*"])"));

  ASSERT_TRUE(write({"dice.example"}));  // ours replaced, the café's entry stays
  EXPECT_EQ(firefox()["policies"]["WebsiteFilter"]["Block"],
            Json::parse(R"(["*://*.cafe-block.example/*", "*://*.dice.example/*"])"));

  ASSERT_TRUE(write({}));
  EXPECT_EQ(tree(root), before) << "the café's file comes back as it was written";
}

TEST_F(Files, ACafeChangeMeanwhileIsKept) {
  installFirefox();
  writeText(root / "etc/firefox/policies/policies.json", R"({"policies": {"DisableTelemetry": true}})");
  ASSERT_TRUE(write({"casino.example"}));
  Json j = firefox();
  // Simulates a café edit made between two writes. The edit must outlive the removal of our
  // entries.
  j["policies"]["DisablePocket"] = true;  // the café edits the file while our entries are in
  writeText(root / "etc/firefox/policies/policies.json", j.dump());
  ASSERT_TRUE(write({}));
  EXPECT_EQ(firefox(), Json::parse(R"({"policies": {"DisableTelemetry": true, "DisablePocket": true}})"));
}

TEST_F(Files, AnUnreadableCafeFileIsLeftAlone) {
  installFirefox();
  // The three inputs are truncated JSON, a root that is an array, and a Block that is not a list.
  // Each makes write return false and leaves the file byte for byte as it was.
  for (const std::string bad : {"{\"policies\": ", "[1, 2]", "{\"policies\": {\"WebsiteFilter\": {\"Block\": 7}}}"}) {
    writeText(root / "etc/firefox/policies/policies.json", bad);
    EXPECT_FALSE(write({"casino.example"})) << bad;
    EXPECT_EQ(readText(root / "etc/firefox/policies/policies.json"), bad);
  }
}

TEST_F(Files, AHostileListWritesValidFilesAndNothingElse) {
  installChromium();
  installFirefox();
  writeText(root / "etc/chromium/policies/managed/cafe.json", "{}\n");
  const auto before = tree(root);

  std::vector<std::string> hostile = {"casino.example\", \"URLAllowlist\": [\"*",
                                      "a\\\"b.example",
                                      "evil.example/\n\"x",
                                      std::string("ctl\x01\x1f.example"),
                                      std::string(1 << 20, 'x'),
                                      "}]}",
                                      "ok.example"};
  // 10000 more entries, each ending in a quote, so every one of them must be rejected.
  for (int i = 0; i < 10000; ++i) hostile.push_back("h" + std::to_string(i) + ".example/\"");
  ASSERT_TRUE(write(hostile));

  Json c = chromium();  // parses: a valid file
  ASSERT_EQ(c.size(), 1u);
  // Of all the hostile entries, only "ok.example" is accepted.
  EXPECT_EQ(c["URLBlocklist"], Json::parse(R"(["ok.example"])"));
  EXPECT_EQ(firefox(), Json::parse(R"({"policies": {"WebsiteFilter": {"Block": ["*://*.ok.example/*"]}}})"));
  EXPECT_FALSE(log.lines.empty());
  // No log line may contain text from an entry. This makes the injection attempt's "URLAllowlist"
  // a marker.
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("URLAllowlist"), std::string::npos) << line;

  auto after = tree(root);
  // Removes the writer's own file and the Firefox folders it created. Anything left over, such as
  // a temporary file, would make the comparison fail.
  after.erase("etc/chromium/policies/managed/" + std::string(kChromiumPolicyName));
  after.erase("etc/firefox/policies/policies.json");
  after.erase("etc/firefox/policies");
  after.erase("etc/firefox");
  EXPECT_EQ(after, before) << "no other file, no temporary file left";

  ASSERT_TRUE(write({}));
  EXPECT_EQ(tree(root), before);
}

TEST_F(Files, ANewWriterFindsWhatAnEarlierOneAdded) {
  installFirefox();
  const auto before = tree(root);
  ASSERT_TRUE(write({"casino.example"}));
  // The service starts again: a new writer with the same state file.
  BrowserPolicyFiles again(root.string(), (base / "state/browser-policy.json").string(), log);
  ASSERT_TRUE(again.write({}));
  EXPECT_EQ(tree(root), before);
}

}  // namespace
}  // namespace ov::guard
