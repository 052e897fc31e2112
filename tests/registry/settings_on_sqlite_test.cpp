// The settings store over the real files: a damaged machine hive leaves the
// program on its defaults without destroying what staff may still rescue.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/settings.h"
#include "platform/fake/fake_system.h"
#include "platform/posix/sqlite_registry.h"
#include "temp_dir.h"

namespace ov {
namespace {

TEST(SettingsOnSqlite, SavedSettingsSurviveARestart) {
  testing::TempDir dir;
  fake::FakeLog log;
  {
    // Scoped so this registry is closed before the second one opens the same directory, which
    // makes the read below a real restart.
    SqliteRegistry reg(dir.path, log);
    Settings(reg, log).SaveConfigValue("NetConfig", "Server", "10.0.0.5");
  }
  SqliteRegistry reg(dir.path, log);
  Settings settings(reg, log);
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Server", ""), "10.0.0.5");
  // A value that was never saved returns the caller's default.
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "9678");
  EXPECT_TRUE(log.lines.empty());
}

TEST(SettingsOnSqlite, ADamagedMachineHiveGivesDefaultsAndIsLeftAlone) {
  testing::TempDir dir;
  const std::string garbage(5000, '\x7F');
  std::ofstream(dir.file("HKLM.db"), std::ios::binary) << garbage;
  fake::FakeLog log;
  SqliteRegistry reg(dir.path, log);
  Settings settings(reg, log);
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "9678");
  settings.SaveConfigValue("NetConfig", "Port", "9100");
  // The save fails inside Settings without reaching the caller, so the read still yields the
  // default.
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "9678");
  EXPECT_TRUE(log.contains("HKLM.db"));
  EXPECT_TRUE(log.contains("cannot create key"));
  std::ifstream in(dir.file("HKLM.db"), std::ios::binary);
  // The damaged file keeps every byte, so it can still be recovered by hand.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

}  // namespace
}  // namespace ov
