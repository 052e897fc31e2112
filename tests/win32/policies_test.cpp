// The desktop policy keys and the browsers' URL policies in the Windows
// registry under Wine: written where Windows and the browsers read them,
// and taken away again by the default policy.
#include <gtest/gtest.h>

#include <windows.h>

#include "config/settings.h"
#include "lockdown/policies.h"
#include "platform/fake/fake_system.h"
#include "platform/win32/win32_browser_policy.h"
#include "platform/win32/win32_registry.h"

namespace ov::win32 {
namespace {

// Reads straight through the Windows API, bypassing Win32Registry. RRF_RT_REG_DWORD makes a value
// of another type fail like a missing one, giving nullopt.
std::optional<DWORD> nativeDword(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &v, &size) != ERROR_SUCCESS) return std::nullopt;
  return v;
}

// Reads the values named 1, 2, 3 and so on in order, stopping at the first one that is missing or
// not REG_SZ, so a gap ends the list. The size is passed in bytes, as the API wants.
std::vector<std::wstring> nativeList(const wchar_t* key) {
  std::vector<std::wstring> out;
  for (int n = 1;; ++n) {
    wchar_t buf[512];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, std::to_wstring(n).c_str(), RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
      break;
    out.push_back(buf);
  }
  return out;
}

bool exists(HKEY root, const wchar_t* key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

TEST(Win32Policies, TheDesktopPolicyKeysAreWrittenForTheUserAndRemovedByTheDefaultPolicy) {
  AnsiText text;
  Win32Registry registry(text);
  fake::FakeLog log;
  Settings settings(registry, log);
  // Each policy is written under the category's key below HKEY_CURRENT_USER, which the three
  // checks below read back.
  SetPolicy(settings, "System", "DisableTaskMgr", 1);
  SetPolicy(settings, "Explorer", "NoRun", 1);
  SetPolicy(settings, "InternetExplorer", "NoBrowserOptions", 1);
  const wchar_t* system = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  const wchar_t* explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  const wchar_t* ie = L"Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions";
  // Where Windows reads them, as REG_DWORD under HKEY_CURRENT_USER.
  EXPECT_EQ(nativeDword(HKEY_CURRENT_USER, system, L"DisableTaskMgr"), 1u);
  EXPECT_EQ(nativeDword(HKEY_CURRENT_USER, explorer, L"NoRun"), 1u);
  EXPECT_EQ(nativeDword(HKEY_CURRENT_USER, ie, L"NoBrowserOptions"), 1u);
  // Setting 0 keeps the value as 0 instead of deleting it.
  SetPolicy(settings, "System", "DisableTaskMgr", 0);
  EXPECT_EQ(nativeDword(HKEY_CURRENT_USER, system, L"DisableTaskMgr"), 0u);

  // RemovePolicies takes away all three keys, not just their values, and an empty log shows
  // nothing was reported on the way.
  RemovePolicies(registry, log);
  EXPECT_FALSE(exists(HKEY_CURRENT_USER, system));
  EXPECT_FALSE(exists(HKEY_CURRENT_USER, explorer));
  EXPECT_FALSE(exists(HKEY_CURRENT_USER, ie));
  EXPECT_TRUE(log.lines.empty());
}

class Win32BrowserPolicies : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kChromium = L"SOFTWARE\\Policies\\Chromium\\URLBlocklist";
  static constexpr const wchar_t* kEdge = L"SOFTWARE\\Policies\\Microsoft\\Edge\\URLBlocklist";
  static constexpr const wchar_t* kFirefox = L"SOFTWARE\\Policies\\Mozilla\\Firefox\\WebsiteFilter\\Block";

  // Cleaning both before and after means each test starts without these keys and leaves none
  // behind.
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    for (const wchar_t* k : {L"SOFTWARE\\Policies\\Chromium", L"SOFTWARE\\Policies\\Google", L"SOFTWARE\\Policies\\Microsoft\\Edge",
                             L"SOFTWARE\\Policies\\Mozilla", L"SOFTWARE\\OrvaneSoft"}) {
      // Return values are ignored, so a key that does not exist is simply skipped.
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, k);
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, k);
    }
  }
  // The café's own entry, there before the client.
  static void cafeEntry(const wchar_t* key, const wchar_t* value) {
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    // The size is in bytes and includes the closing null: (length + 1) × 2 for wide characters.
    RegSetValueExW(k, L"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>((wcslen(value) + 1) * 2));
    RegCloseKey(k);
  }

  AnsiText text;
  Win32Registry registry{text};
  fake::FakeLog log;
  Win32BrowserPolicy policy{registry, log};
};

TEST_F(Win32BrowserPolicies, TheClientsEntriesFollowTheCafesAndGoAgainExactly) {
  cafeEntry(kChromium, L"example.org");
  // The scheme is stripped and the host lowercased; the entry that is not an address is skipped
  // and logged. The café's entry keeps name 1 in the Chromium list and the client's entries follow
  // it. Edge has no café entry, so its list starts with the client's.
  ASSERT_TRUE(policy.write({"http://Casino.test/play", "bad.example", "not an address"}));
  EXPECT_EQ(nativeList(kChromium), (std::vector<std::wstring>{L"example.org", L"casino.test/play", L"bad.example"}));
  EXPECT_EQ(nativeList(kEdge), (std::vector<std::wstring>{L"casino.test/play", L"bad.example"}));
  EXPECT_EQ(nativeList(kFirefox), (std::vector<std::wstring>{L"*://*.casino.test/play*", L"*://*.bad.example/*"}));
  EXPECT_TRUE(log.contains("disallowed URL skipped"));

  // A new list replaces the client's entries; the café's stays first.
  ASSERT_TRUE(policy.write({"bad.example"}));
  EXPECT_EQ(nativeList(kChromium), (std::vector<std::wstring>{L"example.org", L"bad.example"}));
  EXPECT_EQ(nativeList(kFirefox), (std::vector<std::wstring>{L"*://*.bad.example/*"}));

  // The default policy: only the café's entries are left, and keys the client made are gone.
  ASSERT_TRUE(policy.write({}));
  EXPECT_EQ(nativeList(kChromium), std::vector<std::wstring>{L"example.org"});
  EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, kEdge));
  EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, kFirefox));
}

// An entry the café already has is neither added a second time nor removed when the client's
// entries go.
TEST_F(Win32BrowserPolicies, AnEntryTheCafeMadeTooStaysTheCafes) {
  cafeEntry(kChromium, L"bad.example");
  ASSERT_TRUE(policy.write({"bad.example"}));
  EXPECT_EQ(nativeList(kChromium), std::vector<std::wstring>{L"bad.example"});
  ASSERT_TRUE(policy.write({}));
  EXPECT_EQ(nativeList(kChromium), std::vector<std::wstring>{L"bad.example"});
}

}  // namespace
}  // namespace ov::win32
