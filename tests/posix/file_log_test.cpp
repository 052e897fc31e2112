// The optional log file next to the journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/syslog_log.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

// Gives the whole file as one string.
std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FileLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at once apart.
    dir_ = fs::temp_directory_path() / ("ov-filelog-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileLog, LinesAreAppendedWithTheirPlace) {
  const fs::path file = dir_ / "client.log";
  SyslogLog log(file.string());
  log.write("registry", "cannot open HKLM");
  log.write("link", "message dropped");
  const std::string text = readAll(file);
  EXPECT_NE(text.find("registry: cannot open HKLM\n"), std::string::npos);
  // Later writes must come after earlier ones in the file.
  EXPECT_LT(text.find("registry:"), text.find("link: message dropped\n"));
}

TEST_F(FileLog, StaysWithinItsBoundByStartingAfresh) {
  const fs::path file = dir_ / "client.log";
  // The second argument bounds the file at 200 bytes; 50 lines of about 13 bytes each (around 650
  // bytes) force at least one switch to client.log.old.
  SyslogLog log(file.string(), 200);
  for (int i = 0; i < 50; ++i) log.write("test", "line " + std::to_string(i));
  EXPECT_LE(fs::file_size(file), 200u);
  EXPECT_LE(fs::file_size(dir_ / "client.log.old"), 200u);
  EXPECT_NE(readAll(file).find("test: line 49\n"), std::string::npos);
}

TEST_F(FileLog, AnUnwritableFileDoesNotStopTheLog) {
  SyslogLog log((dir_ / "missing-folder" / "client.log").string());
  log.write("test", "still fine");
  // The write must return normally and must not create the missing folder.
  EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
}

}  // namespace
}  // namespace ov
