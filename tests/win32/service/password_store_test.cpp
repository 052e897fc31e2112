// The security password's store against the registry under Wine, in a key
// of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/win32/service/password_store.h"

namespace ov::win32 {
namespace {

// Each test gets a fresh key under HKEY_CURRENT_USER, opened as root_. That key is handed to
// PasswordStore, so the store's own subkey is created beneath it.
class PasswordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes any tree left by a run that stopped before TearDown, so every test starts with
    // hasPassword false.
    RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
    // A failed ASSERT in SetUp stops the test before its body runs, so no test works without
    // root_.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
  }
  // Plants a line straight into the store's value, bypassing set, so tests can feed hand-made or
  // damaged lines to check. The byte size counts the terminating null.
  void storeRaw(const wchar_t* line) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_, PasswordStore::kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, PasswordStore::kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(line),
                   static_cast<DWORD>((wcslen(line) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // Returns the stored line, or an empty string on any RegGetValueW error: no value, or one longer
  // than the 1024-byte buffer.
  std::wstring storedLine() {
    wchar_t buf[512];
    DWORD size = sizeof buf;
    if (RegGetValueW(root_, PasswordStore::kKey, PasswordStore::kValue, RRF_RT_REG_SZ, nullptr, buf, &size))
      return {};
    return buf;
  }

  static constexpr const wchar_t* kRoot = L"Software\\ov-test-password-store";
  HKEY root_ = nullptr;
};

TEST_F(PasswordStoreTest, KeepsOnlyASaltedHashAndChecksAgainstIt) {
  PasswordStore store(root_);
  EXPECT_FALSE(store.hasPassword());
  EXPECT_FALSE(store.check(""));
  ASSERT_TRUE(store.set("Ünïcode pass 1"));
  const std::wstring first = storedLine();
  // The line must start with the scheme name and the iteration count. It must not contain "pass",
  // a piece of the password itself.
  EXPECT_EQ(first.rfind(L"pbkdf2-sha256$600000$", 0), 0u) << first.c_str();
  EXPECT_EQ(first.find(L"pass"), std::wstring::npos);
  EXPECT_TRUE(store.check("Ünïcode pass 1"));
  // The checks are exact: the empty string, a prefix, and a change in the case of one letter each
  // fail.
  for (const char* wrong : {"", "Ünïcode pass", "ünïcode pass 1"}) EXPECT_FALSE(store.check(wrong)) << wrong;
  // The same password again: a new salt, so another line.
  ASSERT_TRUE(store.set("Ünïcode pass 1"));
  EXPECT_NE(storedLine(), first);
  EXPECT_TRUE(store.check("Ünïcode pass 1"));
  EXPECT_TRUE(store.clear());
  EXPECT_FALSE(store.hasPassword());
  EXPECT_FALSE(store.check("Ünïcode pass 1"));
  EXPECT_TRUE(store.clear());  // nothing to remove is no failure
}

// A damaged or foreign line never lets a password in, the empty one included.
TEST_F(PasswordStoreTest, ADamagedLineIsNoPassword) {
  // A known-good line made with a fixed salt and 1000 iterations, from which the damaged lines are
  // cut. "pbkdf2-sha256$" is 14 characters, so find(L'$', 14) lands on the dollar after "1000",
  // and the substring after it holds the salt and the hash.
  const std::string good = PasswordStore::hash("pw", "0123456789abcdef", 1000);
  ASSERT_FALSE(good.empty());
  const std::wstring wideGood(good.begin(), good.end());
  // In order: empty, a bare password, empty salt and hash, zero iterations, a different scheme, a
  // salt with two extra characters, and the good line with its last character changed.
  const std::wstring lines[] = {
      L"",
      L"pw",
      L"pbkdf2-sha256$1000$$",
      L"pbkdf2-sha256$0$3031$" + wideGood.substr(wideGood.rfind(L'$') + 1),
      L"pbkdf2-sha1$1000$" + wideGood.substr(wideGood.find(L'$', 14) + 1),
      L"pbkdf2-sha256$1000$zz" + wideGood.substr(wideGood.find(L'$', 14) + 1),
      wideGood.substr(0, wideGood.size() - 1) + (wideGood.back() == L'0' ? L"1" : L"0"),
  };
  PasswordStore store(root_);
  storeRaw(wideGood.c_str());
  // Proves that a raw-planted line is read at all, so every rejection in the loop comes from the
  // damage alone.
  EXPECT_TRUE(store.check("pw"));  // the line as written is right
  for (const auto& line : lines) {
    storeRaw(line.c_str());
    EXPECT_FALSE(store.check("pw")) << std::string(line.begin(), line.end());
    // The empty password is checked too, so empty fields in a line cannot match an empty input.
    EXPECT_FALSE(store.check("")) << std::string(line.begin(), line.end());
  }
}

TEST_F(PasswordStoreTest, TheKeyIsForSystemAndAdministratorsOnly) {
  PasswordStore store(root_);
  ASSERT_TRUE(store.set("pw"));
  HKEY key = nullptr;
  // READ_CONTROL is the only right needed to read the key's DACL.
  ASSERT_EQ(RegOpenKeyExW(root_, PasswordStore::kKey, 0, READ_CONTROL, &key), ERROR_SUCCESS);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor),
            ERROR_SUCCESS);
  LPWSTR text = nullptr;
  // Turning the DACL into SDDL text lets the checks below work by substring.
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &text, nullptr));
  const std::wstring sddl = text;
  LocalFree(text);
  LocalFree(descriptor);
  RegCloseKey(key);
  // Protected (nothing inherited), two entries: SYSTEM and the administrators.
  EXPECT_EQ(sddl.rfind(L"D:P", 0), 0u) << std::string(sddl.begin(), sddl.end());
  EXPECT_NE(sddl.find(L";;;SY)"), std::wstring::npos) << std::string(sddl.begin(), sddl.end());
  EXPECT_NE(sddl.find(L";;;BA)"), std::wstring::npos) << std::string(sddl.begin(), sddl.end());
  std::size_t entries = 0;
  // Counts access-allowed entries by their "(A;" prefix. Each search starts one past the last
  // match, so no entry is counted twice.
  for (std::size_t at = sddl.find(L"(A;"); at != std::wstring::npos; at = sddl.find(L"(A;", at + 1)) ++entries;
  EXPECT_EQ(entries, 2u) << std::string(sddl.begin(), sddl.end());
}

}  // namespace
}  // namespace ov::win32
