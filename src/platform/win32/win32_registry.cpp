/*
 * Implements the registry port over the wide registry API. Each call normalizes the narrow path
 * through regpath, converts it with text_ and opens the key under the root with read or write
 * access. The key is closed through Key at the end of the scope, and regStatus maps every Win32
 * error to a RegStatus. Values are read in two calls, first for the size and then for the bytes.
 * String values are converted between the narrow and wide forms on the way in and out.
 */
#include "platform/win32/win32_registry.h"

#include "platform/ports/registry_path.h"

namespace ov::win32 {
namespace {

// Closes the key at the end of the scope.
struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) RegCloseKey(handle);
  }
};

}  // namespace

RegStatus regStatus(LONG error) {
  switch (error) {
    case ERROR_SUCCESS: return RegStatus::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return RegStatus::NotFound;
    case ERROR_ACCESS_DENIED: return RegStatus::AccessDenied;
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME: return RegStatus::BadArgument;
    // Any other code, ERROR_MORE_DATA among them, is reported as IoError.
    default: return RegStatus::IoError;
  }
}

// Stray and doubled backslashes name the same key, as the other stores read them.
std::wstring Win32Registry::widePath(std::string_view path) const {
  return text_.toWide(regpath::join(regpath::split(path)));
}

RegStatus Win32Registry::open(RegRoot root, std::string_view path, REGSAM access, HKEY* key) const {
  return regStatus(RegOpenKeyExW(rootKey(root), widePath(path).c_str(), 0, access, key));
}

RegStatus Win32Registry::createKey(RegRoot root, std::string_view path, bool* created) {
  const std::wstring wide = widePath(path);
  // A path that is empty after normalizing is refused rather than passed on to name the root
  // itself.
  if (wide.empty()) return RegStatus::BadArgument;
  Key key;
  DWORD disposition = 0;
  const LONG r = RegCreateKeyExW(rootKey(root), wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess,
                                 nullptr, &key.handle, &disposition);
  if (r != ERROR_SUCCESS) return regStatus(r);
  // created may be null; opening a key that already exists sets it to false.
  if (created) *created = disposition == REG_CREATED_NEW_KEY;
  return RegStatus::Ok;
}

RegStatus Win32Registry::openKey(RegRoot root, std::string_view path, bool write) {
  Key key;
  // Only checks that the key opens with the asked access; the key is closed again at once.
  return open(root, path, write ? kWriteAccess : kReadAccess, &key.handle);
}

RegStatus Win32Registry::queryValue(RegRoot root, std::string_view path, std::string_view name, RegValue* out) {
  Key key;
  if (RegStatus st = open(root, path, kReadAccess, &key.handle); st != RegStatus::Ok) return st;
  const std::wstring wname = text_.toWide(name);
  DWORD type = 0, size = 0;
  // The first call passes no buffer and only reports the type and size.
  LONG r = RegQueryValueExW(key.handle, wname.c_str(), nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS) return regStatus(r);
  std::string data(size, '\0');
  r = RegQueryValueExW(key.handle, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  if (r != ERROR_SUCCESS) return regStatus(r);
  // The second call stores the number of bytes written in size, and the resize keeps only those
  // bytes.
  data.resize(size);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // The byte count is halved to get whole wide characters, so a trailing odd byte is dropped.
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      *out = RegValue::text(text_.fromWide(text));
      break;
    }
    // Only the first four bytes are kept, and substr keeps fewer when the stored value is shorter.
    case REG_DWORD: *out = {RegType::Dword, data.substr(0, 4)}; break;
    case REG_BINARY: *out = RegValue::binary(data); break;
    // Types not handled above, such as REG_MULTI_SZ or REG_QWORD, come back as None with their raw
    // bytes.
    default: *out = {RegType::None, data}; break;
  }
  return RegStatus::Ok;
}

RegStatus Win32Registry::setValue(RegRoot root, std::string_view path, std::string_view name,
                                  const RegValue& value) {
  Key key;
  if (RegStatus st = open(root, path, kWriteAccess, &key.handle); st != RegStatus::Ok) return st;
  const std::wstring wname = text_.toWide(name);
  LONG r;
  if (value.type == RegType::Sz) {
    const std::wstring text = text_.toWide(value.data);
    // The stored size includes the terminating null: "ab" is written as (2 + 1) * 2 = 6 bytes.
    r = RegSetValueExW(key.handle, wname.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  } else {
    // Every other type is written as its raw bytes, with RegType cast directly to the Win32 type
    // number.
    r = RegSetValueExW(key.handle, wname.c_str(), 0, static_cast<DWORD>(value.type),
                       reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
  }
  return regStatus(r);
}

RegStatus Win32Registry::deleteValue(RegRoot root, std::string_view path, std::string_view name) {
  Key key;
  if (RegStatus st = open(root, path, kWriteAccess, &key.handle); st != RegStatus::Ok) return st;
  return regStatus(RegDeleteValueW(key.handle, text_.toWide(name).c_str()));
}

RegStatus Win32Registry::deleteKey(RegRoot root, std::string_view path) {
  const std::wstring wide = widePath(path);
  // An empty path would delete from the root itself, so it is refused.
  if (wide.empty()) return RegStatus::BadArgument;
  {
    Key key;
    if (RegStatus st = open(root, path, kReadAccess, &key.handle); st != RegStatus::Ok) return st;
    DWORD subkeys = 0;
    const LONG r = RegQueryInfoKeyW(key.handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr);
    if (r != ERROR_SUCCESS) return regStatus(r);
    // A key with subkeys is refused, because RegDeleteKeyW deletes only a key that has none.
    if (subkeys > 0) return RegStatus::HasSubkeys;
  }
  // The key opened for the check is closed before the delete, which works by path from the root.
  return regStatus(RegDeleteKeyW(rootKey(root), wide.c_str()));
}

RegStatus Win32Registry::listValues(RegRoot root, std::string_view path, std::vector<RegNamedValue>* out) {
  Key key;
  if (RegStatus st = open(root, path, kReadAccess, &key.handle); st != RegStatus::Ok) return st;
  DWORD count = 0, maxName = 0;
  LONG r = RegQueryInfoKeyW(key.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName,
                            nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return regStatus(r);
  out->clear();
  std::vector<std::string> names;
  for (DWORD i = 0; i < count; ++i) {
    // maxName excludes the terminating null, so each buffer gets one extra character.
    std::wstring name(maxName + 1, L'\0');
    DWORD length = maxName + 1;
    r = RegEnumValueW(key.handle, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    // If values were removed after the count was taken, the enumeration stops early.
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) return regStatus(r);
    name.resize(length);
    names.push_back(text_.fromWide(name));
  }
  // Each value is read again by name once enumeration is done; a value that has vanished or fails
  // to read is skipped instead of failing the whole list.
  for (const auto& name : names) {
    RegNamedValue v{name, {}};
    if (queryValue(root, path, name, &v.value) == RegStatus::Ok) out->push_back(std::move(v));
  }
  return RegStatus::Ok;
}

RegStatus Win32Registry::listSubkeys(RegRoot root, std::string_view path, std::vector<std::string>* out) {
  Key key;
  if (RegStatus st = open(root, path, kReadAccess, &key.handle); st != RegStatus::Ok) return st;
  DWORD count = 0, maxName = 0;
  LONG r = RegQueryInfoKeyW(key.handle, nullptr, nullptr, nullptr, &count, &maxName, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return regStatus(r);
  out->clear();
  for (DWORD i = 0; i < count; ++i) {
    // maxName excludes the terminating null, so each buffer gets one extra character, as in
    // listValues.
    std::wstring name(maxName + 1, L'\0');
    DWORD length = maxName + 1;
    r = RegEnumKeyExW(key.handle, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) return regStatus(r);
    name.resize(length);
    out->push_back(text_.fromWide(name));
  }
  return RegStatus::Ok;
}

RegStatus Win32Registry::flushKey(RegRoot root, std::string_view path) {
  Key key;
  if (RegStatus st = open(root, path, kReadAccess, &key.handle); st != RegStatus::Ok) return st;
  // RegFlushKey writes the key's changes to disk before returning.
  return regStatus(RegFlushKey(key.handle));
}

}  // namespace ov::win32
