/*
 * Keeps the security password as one PBKDF2-HMAC-SHA256 line in a registry value and checks typed
 * passwords against it. set draws a 16-byte salt, hashes it with kIterations rounds, restricts the
 * key's DACL and writes the line as REG_SZ. check reads the line back through stored, splits it on
 * '$', rehashes the typed text with the stored count and salt, and compares whole lines.
 */
#include "platform/win32/service/password_store.h"

#include <bcrypt.h>
#include <sddl.h>

#include <cstdlib>
#include <vector>

namespace ov::win32 {
namespace {

constexpr ULONG kSaltBytes = 16;
constexpr ULONG kHashBytes = 32;
// SYSTEM and the administrators, nothing inherited: a customer's account
// cannot even read the hash to try passwords against it elsewhere.
constexpr wchar_t kKeySecurity[] = L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)";

// Two lower-case digits per byte, high nibble first: 0xAB gives "ab", so the 16 salt bytes become
// 32 characters.
std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty when the text is not lower-case hex.
std::string unhex(const std::string& text) {
  std::string out;
  // An odd length cannot be whole bytes; an empty input also gives empty output, which check
  // refuses as a bad salt.
  if (text.size() % 2) return {};
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return {};
    // "ab" becomes 10 * 16 + 11 = 171; upper-case digits make digit return -1 and the whole result
    // empty.
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

// Compares without stopping at the first difference.
bool sameText(const std::string& a, const std::string& b) {
  // Every byte pair is XORed into diff, so the run time depends on the length, not on where the
  // first difference lies.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Each separator closes a part and the end closes the last: "a$$b" gives {"a", "", "b"}, and empty
// text gives one empty part, so check sees a missing value as a wrong count of parts.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == at) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

std::string PasswordStore::hash(const std::string& password, const std::string& salt, unsigned long iterations) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // A failure here or in the derivation returns an empty string, which set and check both treat as
  // failure.
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
    return {};
  unsigned char derived[kHashBytes];
  const NTSTATUS status = BCryptDeriveKeyPBKDF2(
      algorithm, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())), static_cast<ULONG>(password.size()),
      reinterpret_cast<PUCHAR>(const_cast<char*>(salt.data())), static_cast<ULONG>(salt.size()), iterations, derived,
      kHashBytes, 0);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (status != 0) return {};
  // The line records the count and salt, so check recomputes with the values used when the
  // password was set.
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" +
         hex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" + hex(derived, kHashBytes);
}

bool PasswordStore::set(const std::string& password) {
  unsigned char salt[kSaltBytes];
  if (BCryptGenRandom(nullptr, salt, kSaltBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
  const std::string line = hash(password, std::string(reinterpret_cast<char*>(salt), kSaltBytes), kIterations);
  if (line.empty()) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kKeySecurity, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HKEY key = nullptr;
  // rc ends up holding either the create result or the set result; the descriptor is freed on both
  // paths.
  LONG rc = RegCreateKeyExW(root_, kKey, 0, nullptr, 0, KEY_SET_VALUE | WRITE_DAC, &attributes, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    // A key made before keeps no looser rights than a new one.
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    const std::wstring wide(line.begin(), line.end());  // ASCII only
    // The size is in bytes and counts the terminating null: a 100-character line is (100 + 1) * 2
    // = 202.
    rc = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  LocalFree(descriptor);
  return rc == ERROR_SUCCESS;
}

std::string PasswordStore::stored() const {
  wchar_t buf[512];
  // size is in bytes, 1024 here; a longer value makes RegGetValueW fail, and the store then reads
  // as empty.
  DWORD size = sizeof buf;
  if (RegGetValueW(root_, kKey, kValue, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return {};
  std::string line;
  for (const wchar_t* c = buf; *c; ++c) {
    // Any non-ASCII character makes the whole value unreadable, so no typed password matches it.
    if (*c > 0x7f) return {};
    line.push_back(static_cast<char>(*c));
  }
  return line;
}

bool PasswordStore::hasPassword() const { return !stored().empty(); }

bool PasswordStore::check(const std::string& typed) const {
  const auto parts = split(stored(), '$');
  if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
  // strtoul gives 0 for a non-number, which the next line refuses just like an empty salt.
  const unsigned long iterations = std::strtoul(parts[1].c_str(), nullptr, 10);
  const std::string salt = unhex(parts[2]);
  if (iterations == 0 || salt.empty()) return false;
  const std::string line = hash(typed, salt, iterations);
  // The rebuilt line matches only if the hash and the text of the prefix, count and salt all equal
  // the stored ones.
  return !line.empty() && sameText(line, stored());
}

bool PasswordStore::clear() {
  // A value that is already gone counts as success, so clearing twice, or uninstalling with no
  // password set, still returns true.
  const LONG rc = RegDeleteKeyValueW(root_, kKey, kValue);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace ov::win32
