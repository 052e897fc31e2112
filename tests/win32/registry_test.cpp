// The registry contract against the Windows registry, and the settings store
// at its real place under HKEY_LOCAL_MACHINE.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config/settings.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/memory_registry.h"
#include "platform/win32/win32_registry.h"
#include "registry_contract.h"

namespace ov::win32 {
namespace {

// Two fresh keys below HKCU stand for the two roots; removed at the end.
struct Sandbox {
  // The process id plus the tick count keep concurrent and repeated runs from sharing a key.
  std::wstring path = L"Software\\OrvaneTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64());
  HKEY machine = nullptr, user = nullptr;
  Sandbox() {
    RegCreateKeyExW(HKEY_CURRENT_USER, (path + L"\\Machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &machine, nullptr);
    RegCreateKeyExW(HKEY_CURRENT_USER, (path + L"\\User").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user,
                    nullptr);
  }
  // The handles are closed before RegDeleteTreeW removes the whole per-run key.
  ~Sandbox() {
    RegCloseKey(machine);
    RegCloseKey(user);
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  }
};

struct MemoryAdapter {
  fake::MemoryRegistry registry;
};

struct Win32Adapter {
  Sandbox sandbox;
  AnsiText text;
  // Members initialise in declaration order, so the sandbox keys exist before Win32Registry
  // receives them.
  Win32Registry registry{text, sandbox.machine, sandbox.user};
};

using Adapters = ::testing::Types<MemoryAdapter, Win32Adapter>;
class AdapterNames {
 public:
  // Supplies the suffix that gtest shows after each typed test's name.
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryAdapter> ? "Memory" : "Win32";
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Windows, RegistryContract, Adapters, AdapterNames);

// Read natively by nativeText and used by the tests that plant values by hand.
constexpr const wchar_t* kNetConfig = L"SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

// The program's own key under HKEY_LOCAL_MACHINE, taken away before and after.
class RealSettings : public ::testing::Test {
 protected:
  // Leftovers are cleared first. A throwaway probe key then checks for write access to
  // HKEY_LOCAL_MACHINE, and the test is skipped without it. TearDown still runs after a skip and
  // removes the probe with the rest.
  void SetUp() override {
    removeKey();
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrvaneSoft\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &probe_, nullptr) != ERROR_SUCCESS)
      GTEST_SKIP() << "HKEY_LOCAL_MACHINE cannot be written by this account";
    RegCloseKey(probe_);
  }
  void TearDown() override { removeKey(); }
  static void removeKey() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrvaneSoft"); RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrvaneSoft"); }

  // Read back with the Win32 call itself, not through the adapter.
  static std::wstring nativeText(const wchar_t* name) {
    wchar_t buf[256] = {};
    // RegGetValueW counts in bytes: 256 wide characters are 512 bytes. A value that is missing or
    // not REG_SZ reads as "<missing>".
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kNetConfig, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
      return L"<missing>";
    return buf;
  }

  HKEY probe_ = nullptr;
  AnsiText text;
  Win32Registry registry{text};
  fake::FakeLog log;
  Settings settings{registry, log};
};

TEST_F(RealSettings, AFirstSaveCreatesTheKeyUnderTheMachineRootAndWritesText) {
  // A value that is absent returns the caller's default.
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Port", "9678"), "9678");
  settings.SaveConfigValue("NetConfig", "Server", "10.0.0.5");
  EXPECT_EQ(nativeText(L"Server"), L"10.0.0.5");
  // Written as "left" and read as "Left": value names match regardless of letter case.
  settings.SaveConfigValue("NetConfig", "left", "-1");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Left", "0"), "-1");
  // A stored empty string comes back empty rather than as the default, so empty and absent stay
  // distinct.
  settings.SaveConfigValue("NetConfig", "HttpPort", "");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "HttpPort", "80"), "");
  // Text in the code page reaches the registry as its Unicode characters.
  ASSERT_TRUE(text.setCodePage(1252));
  // In code page 1252, byte 0xE9 converts to U+00E9 before it is written.
  settings.SaveConfigValue("NetConfig", "WorkstationName", "Caf\xE9-1");
  EXPECT_EQ(nativeText(L"WorkstationName"), L"Caf\u00E9-1");
}

TEST_F(RealSettings, OnlyANewKeyCountsAsCreated) {
  const std::string path = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";
  // True only when the key is new, so a second call gives false. The full nested path can be
  // opened afterwards.
  EXPECT_TRUE(settings.CreateRegistryKey(RegRoot::LocalMachine, path, "1"));
  EXPECT_FALSE(settings.CreateRegistryKey(RegRoot::LocalMachine, path, "1"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kNetConfig, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RealSettings, BinaryReadsAsHexTextAndNumbersAsDecimal) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNetConfig, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const BYTE bytes[] = {0x0A, 0xFF, 0x00};
  RegSetValueExW(key, L"Blob", 0, REG_BINARY, bytes, sizeof bytes);
  const DWORD number = 0xFFFFFFFE;
  RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  // The literal holds "a", "b" and an implicit final terminator. sizeof gives 5 wide characters
  // (10 bytes), ending in the double null that REG_MULTI_SZ needs.
  const wchar_t multi[] = L"a\0b\0";
  RegSetValueExW(key, L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi);
  RegCloseKey(key);
  // Each byte becomes two uppercase hex digits followed by a space, trailing space included.
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Blob", "x"), "0A FF 00 ");
  // 0xFFFFFFFE is read as a signed 32-bit number, giving -2.
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Number", "x"), "-2");
  EXPECT_EQ(settings.GetConfigValue("NetConfig", "Multi", "x"), "");  // another type reads as empty text
}

TEST_F(RealSettings, LanguageDataGoesToTheCurrentUsersStore) {
  // SaveSetting(app, section, key, value) writes to HKEY_CURRENT_USER\Software\VB and VBA Program
  // Settings\app\section. The test removes that key itself at the end.
  ASSERT_TRUE(settings.SaveSetting("Orvane Workstation", "Language", "LangID", "7"));
  wchar_t buf[32] = {};
  DWORD size = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                         L"Software\\VB and VBA Program Settings\\Orvane Workstation\\Language", L"LangID",
                         RRF_RT_REG_SZ, nullptr, buf, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buf), L"7");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\Orvane Workstation");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\Orvane Workstation");
}

TEST(AnsiText, ConvertsInTheChosenCodePageAndRefusesUnknownOnes) {
  AnsiText text;
  // With no code page chosen, conversion uses the system's ANSI code page.
  EXPECT_EQ(text.codePage(), static_cast<int>(GetACP()));
  ASSERT_TRUE(text.setCodePage(1251));
  EXPECT_EQ(text.toWide("\xC0\xE1"), L"\u0410\u0431");  // Cyrillic A, be
  // A character missing from the code page becomes '?'.
  EXPECT_EQ(text.fromWide(L"\u0410\u00E9"), "\xC0?");     // é is not in 1251
  EXPECT_FALSE(text.setCodePage(12345));
  EXPECT_FALSE(text.setCodePage(0));
  // A refused code page leaves the current one in force.
  EXPECT_EQ(text.codePage(), 1251);
  ASSERT_TRUE(text.setCodePage(1252));
  EXPECT_EQ(text.fromWide(text.toWide("caf\xE9")), "caf\xE9");
  // No look-alikes: a full-width quotation mark is no quotation mark.
  EXPECT_EQ(text.fromWide(L"\uFF02\uFF0F"), "??");
}

}  // namespace
}  // namespace ov::win32
