/*
 * Tests Settings against an in-memory registry and a fake log. It covers machine-wide settings,
 * kept as text values under a fixed key below LocalMachine, and per-user settings under a key
 * below CurrentUser. The fixture's put helper writes straight into the registry and bypasses
 * Settings, so reads can be checked against every stored value type. The tests show that a missing
 * key yields the caller's default without logging, that key and value names match in any case, and
 * that a save into a read-only machine hive is swallowed but logged by key name.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_system.h"
#include "platform/fake/memory_registry.h"

namespace ov {
namespace {

constexpr RegRoot HKLM = RegRoot::LocalMachine;
// The exact path Settings must build; later tests query the registry with it directly to see what
// Settings wrote.
const std::string kNetConfigPath = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

class SettingsStore : public ::testing::Test {
 protected:
  // Seeds a value without going through Settings. createKey's result is ignored, so calling put
  // again on an existing key still works; only setValue's status is asserted.
  void put(const std::string& name, const RegValue& value) {
    registry.createKey(HKLM, kNetConfigPath, nullptr);
    ASSERT_EQ(registry.setValue(HKLM, kNetConfigPath, name, value), RegStatus::Ok);
  }

  fake::MemoryRegistry registry;
  fake::FakeLog log;
  // Declared after registry and log, so both are constructed before Settings takes references to
  // them.
  Settings settings{registry, log};
};

TEST_F(SettingsStore, TheProgramSettingsLiveBelowTheProductKey) {
  EXPECT_EQ(Settings::configPath("NetConfig"), kNetConfigPath);
  // An empty sub-key gives the product key itself, with no trailing backslash.
  EXPECT_EQ(Settings::configPath(""), "SOFTWARE\\OrvaneSoft\\Orvane\\2003");
}

TEST_F(SettingsStore, WithoutAnyKeyEverySettingTakesItsDefault) {
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "9678");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Server", ""), "");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Left", "0"), "0");
  EXPECT_TRUE(log.lines.empty());  // a fresh machine is not a fault
}

TEST_F(SettingsStore, TheFirstSaveCreatesTheKeyThenWritesText) {
  settings.SaveConfigValue("NetConfig", "Server", "10.0.0.5");
  RegValue v;
  ASSERT_EQ(registry.queryValue(HKLM, kNetConfigPath, "Server", &v), RegStatus::Ok);
  EXPECT_EQ(v, RegValue::text("10.0.0.5"));
  settings.SaveConfigValue("NetConfig", "Port", "9000");  // the key exists now
  // Saving to an existing name replaces the value rather than adding a second one.
  settings.SaveConfigValue("NetConfig", "Server", "cafe-server");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "9000");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Server", ""), "cafe-server");
  EXPECT_TRUE(log.lines.empty());
}

// Whatever type is stored, GetConfigValue returns text. Binary is written as two uppercase hex
// digits per byte, each followed by a space, so two bytes give "0A FF ". The None type and the
// unknown type 7 read as empty, not as the default.
TEST_F(SettingsStore, EveryValueTypeReadsAsText) {
  const struct {
    RegValue stored;
    const char* text;
  } cases[] = {
      {RegValue::dword(9678), "9678"},
      {RegValue::dword(0xFFFFFFFFu), "-1"},  // a signed 32-bit number
      {RegValue::binary(std::string("\x0A\xFF", 2)), "0A FF "},
      {RegValue::binary(std::string("\x00", 1)), "00 "},
      {RegValue::binary(""), ""},
      {RegValue::text(""), ""},  // saved empty: not the default
      {RegValue{RegType::None, "??"}, ""},
      {RegValue{static_cast<RegType>(7), std::string("a\0b\0", 4)}, ""},
  };
  // Every case overwrites the same "Port" value, so each read sees only that case's stored value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    put("Port", c.stored);
    EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), c.text);
  }
}

TEST_F(SettingsStore, AnEmptyTextSavedReadsBackEmpty) {
  settings.SaveConfigValue("NetConfig", "Port", "");
  // A stored empty text is returned as is; the default "9678" is used only when the value is
  // missing.
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "");
}

TEST_F(SettingsStore, ValueNamesIgnoreCase) {
  settings.SaveConfigValue("NetConfig", "left", "-1");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Left", "0"), "-1");
  settings.SaveConfigValue("NETCONFIG", "LEFT", "0");
  EXPECT_EQ(settings.GetConfigValue("netconfig", "left", "9"), "0");
  std::vector<RegNamedValue> values;
  ASSERT_EQ(registry.listValues(HKLM, kNetConfigPath, &values), RegStatus::Ok);
  // Only one value exists: the later save under "LEFT" overwrote the value first saved as "left"
  // and kept that first spelling. The key named "NETCONFIG" also resolved to the same key.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "left");
}

// A customer's account may read the machine's settings but not write them.
TEST_F(SettingsStore, SavingIntoAReadOnlyMachineHiveFailsSilentlyButIsLogged) {
  // Covers a save that must still create the key as well as one into a key that already holds a
  // value.
  for (bool keyExists : {false, true}) {
    SCOPED_TRACE(keyExists ? "key exists" : "no key");
    // A fresh registry, log and Settings for each pass, so the first pass's key and log lines
    // cannot leak into the second.
    fake::MemoryRegistry reg;
    fake::FakeLog diag;
    Settings s(reg, diag);
    if (keyExists) s.SaveConfigValue("NetConfig", "Server", "old");
    reg.setReadOnly(HKLM, true);
    s.SaveConfigValue("NetConfig", "Server", "new");  // no exception, no result
    EXPECT_EQ(s.GetConfigValue("NetConfig", "Server", "dflt"), keyExists ? "old" : "dflt");
    ASSERT_FALSE(diag.lines.empty());
    // The log line names the key; the first line is printed if the check fails.
    EXPECT_TRUE(diag.contains("NetConfig")) << diag.lines[0];
    EXPECT_FALSE(diag.contains("new"));  // the value itself is never logged
    // The user's own hive is still writable.
    EXPECT_TRUE(s.SaveSetting("OVLang", "LangWords", "1", "Hello"));
  }
}

TEST_F(SettingsStore, ThePerUserStoreLivesBelowTheVbProgramSettingsKey) {
  // GetSetting takes no default; a missing value comes back as nullopt.
  EXPECT_EQ(settings.GetSetting("Orvane Workstation", "Language", "LangID"), std::nullopt);
  ASSERT_TRUE(settings.SaveSetting("Orvane Workstation", "Language", "LangID", "44"));
  RegValue v;
  // Per-user settings land below CurrentUser, with section and key joined into the path.
  ASSERT_EQ(registry.queryValue(RegRoot::CurrentUser,
                                "Software\\VB and VBA Program Settings\\Orvane Workstation\\Language",
                                "LangID", &v),
            RegStatus::Ok);
  EXPECT_EQ(v, RegValue::text("44"));
  // Application, section and value names all match in any case.
  EXPECT_EQ(settings.GetSetting("orvane workstation", "LANGUAGE", "langid"), "44");
  // The per-user store never creates its key under the machine root.
  EXPECT_EQ(registry.openKey(HKLM, "Software\\VB and VBA Program Settings", false), RegStatus::NotFound);
}

}  // namespace
}  // namespace ov
