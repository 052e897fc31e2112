/*
 * Defines a typed gtest suite that any Registry implementation must pass. The fixture owns one
 * Adapter per test, hands out its `registry` member through reg(), and offers helpers that create
 * a key or return sorted value and subkey names. Each test drives only the Registry interface,
 * covering key creation with case folding, value round trips, NotFound results, first-spelling
 * rules, deletion limits and hive separation. Every test assumes the adapter's registry is empty
 * when the fixture is built.
 */
#pragma once
// What every registry adapter must do. A test program instantiates it for
// its adapters: INSTANTIATE_TYPED_TEST_SUITE_P(Name, RegistryContract, Types).
// An adapter is a type with a member `registry` that starts out empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ports/registry.h"

namespace ov {

// The two roots by their short names, for the test bodies.
inline constexpr RegRoot HKLM = RegRoot::LocalMachine;
inline constexpr RegRoot HKCU = RegRoot::CurrentUser;

template <typename Adapter>
class RegistryContract : public ::testing::Test {
 protected:
  Registry& reg() { return adapter_.registry; }

  // Creates the key and any missing parents, and fails the test unless the status is Ok. The
  // created flag is discarded, so an existing key is fine too.
  void mustCreate(RegRoot root, const char* path) {
    bool created = false;
    ASSERT_EQ(reg().createKey(root, path, &created), RegStatus::Ok) << path;
  }
  // Sorted so that comparisons do not depend on the order listValues reports; a failed listing is
  // recorded as a nonfatal failure.
  std::vector<std::string> valueNames(RegRoot root, const char* path) {
    std::vector<RegNamedValue> values;
    EXPECT_EQ(reg().listValues(root, path, &values), RegStatus::Ok);
    std::vector<std::string> names;
    for (const auto& v : values) names.push_back(v.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> subkeys(RegRoot root, const char* path) {
    std::vector<std::string> keys;
    EXPECT_EQ(reg().listSubkeys(root, path, &keys), RegStatus::Ok);
    std::sort(keys.begin(), keys.end());
    return keys;
  }

 private:
  Adapter adapter_;
};

TYPED_TEST_SUITE_P(RegistryContract);

TYPED_TEST_P(RegistryContract, CreateKeyTellsNewFromExistingWhateverTheCase) {
  auto& r = this->reg();
  bool created = false;
  // A new key reports created = true, and its missing parents are made along with it.
  EXPECT_EQ(r.createKey(HKLM, "SOFTWARE\\Maker\\App", &created), RegStatus::Ok);
  EXPECT_TRUE(created);
  // A path that differs only in case names the same key, so created comes back false.
  EXPECT_EQ(r.createKey(HKLM, "software\\MAKER\\app", &created), RegStatus::Ok);
  EXPECT_FALSE(created);
  // The parents came into being on the way.
  EXPECT_EQ(r.createKey(HKLM, "Software\\Maker", &created), RegStatus::Ok);
  EXPECT_FALSE(created);
  // Stray backslashes name the same key.
  EXPECT_EQ(r.createKey(HKLM, "\\SOFTWARE\\\\Maker\\App\\", &created), RegStatus::Ok);
  EXPECT_FALSE(created);
  // The flag asks for write access; on a writable existing key both forms succeed.
  EXPECT_EQ(r.openKey(HKLM, "software\\maker\\APP", false), RegStatus::Ok);
  EXPECT_EQ(r.openKey(HKLM, "software\\maker\\APP", true), RegStatus::Ok);
  EXPECT_EQ(r.openKey(HKLM, "software\\maker\\Other", false), RegStatus::NotFound);
  // A path that is empty or holds only backslashes names no key and is rejected, although openKey
  // accepts the empty path as the root.
  EXPECT_EQ(r.createKey(HKLM, "", &created), RegStatus::BadArgument);
  EXPECT_EQ(r.createKey(HKLM, "\\\\", &created), RegStatus::BadArgument);
}

TYPED_TEST_P(RegistryContract, ValuesOfEveryTypeRoundTrip) {
  auto& r = this->reg();
  this->mustCreate(HKLM, "K");
  // One case per edge: empty text, a non-UTF-8 byte and quote or SQL-looking text that must come
  // back as plain data, the largest and smallest dword, binary with an embedded NUL (hence the
  // length-3 constructor, since the char* one stops at NUL), empty binary, and the empty name for
  // the key's default value.
  const RegNamedValue cases[] = {
      {"Text", RegValue::text("127.0.0.1")},
      {"Empty", RegValue::text("")},
      {"Ansi", RegValue::text("caf\xE9 \"quoted\" 'x'; DROP TABLE vals")},
      {"Number", RegValue::dword(0xFFFFFFFFu)},
      {"Zero", RegValue::dword(0)},
      {"Bytes", RegValue::binary(std::string("\x0A\x00\xFF", 3))},
      {"NoBytes", RegValue::binary("")},
      {"", RegValue::text("the key's default value")},
  };
  // All values are written before any is read, so a write that clobbered another would show up.
  for (const auto& c : cases) ASSERT_EQ(r.setValue(HKLM, "K", c.name, c.value), RegStatus::Ok) << c.name;
  for (const auto& c : cases) {
    RegValue got;
    ASSERT_EQ(r.queryValue(HKLM, "K", c.name, &got), RegStatus::Ok) << c.name;
    EXPECT_EQ(got, c.value) << c.name;
  }
  // Overwriting may change the type.
  ASSERT_EQ(r.setValue(HKLM, "K", "Text", RegValue::dword(7)), RegStatus::Ok);
  RegValue got;
  ASSERT_EQ(r.queryValue(HKLM, "K", "Text", &got), RegStatus::Ok);
  EXPECT_EQ(got, RegValue::dword(7));
  EXPECT_EQ(got.asDword(), 7u);
}

TYPED_TEST_P(RegistryContract, MissingKeysAndValuesAreNotFound) {
  auto& r = this->reg();
  RegValue v;
  std::vector<RegNamedValue> values;
  std::vector<std::string> keys;
  EXPECT_EQ(r.queryValue(HKLM, "Nope", "x", &v), RegStatus::NotFound);
  // setValue does not create a missing key; createKey has to come first.
  EXPECT_EQ(r.setValue(HKLM, "Nope", "x", RegValue::text("1")), RegStatus::NotFound);
  EXPECT_EQ(r.deleteValue(HKLM, "Nope", "x"), RegStatus::NotFound);
  EXPECT_EQ(r.deleteKey(HKLM, "Nope"), RegStatus::NotFound);
  EXPECT_EQ(r.listValues(HKLM, "Nope", &values), RegStatus::NotFound);
  EXPECT_EQ(r.listSubkeys(HKLM, "Nope", &keys), RegStatus::NotFound);
  EXPECT_EQ(r.flushKey(HKLM, "Nope"), RegStatus::NotFound);
  this->mustCreate(HKLM, "K");
  EXPECT_EQ(r.queryValue(HKLM, "K", "x", &v), RegStatus::NotFound);
  EXPECT_EQ(r.deleteValue(HKLM, "K", "x"), RegStatus::NotFound);
  EXPECT_EQ(r.flushKey(HKLM, "K"), RegStatus::Ok);
  // The root always exists.
  EXPECT_EQ(r.openKey(HKLM, "", false), RegStatus::Ok);
  EXPECT_EQ(r.listSubkeys(HKLM, "", &keys), RegStatus::Ok);
}

TYPED_TEST_P(RegistryContract, ValueNamesIgnoreCaseAndKeepTheFirstSpelling) {
  auto& r = this->reg();
  this->mustCreate(HKLM, "NetConfig");
  ASSERT_EQ(r.setValue(HKLM, "NetConfig", "left", RegValue::text("0")), RegStatus::Ok);
  // Both the key path and the value name differ only in case, so this overwrites the value just
  // set.
  ASSERT_EQ(r.setValue(HKLM, "NETCONFIG", "Left", RegValue::text("-1")), RegStatus::Ok);
  RegValue v;
  ASSERT_EQ(r.queryValue(HKLM, "netconfig", "LEFT", &v), RegStatus::Ok);
  EXPECT_EQ(v.data, "-1");
  // The single listed name keeps the spelling of the first write, although the data came from the
  // second.
  EXPECT_EQ(this->valueNames(HKLM, "NetConfig"), std::vector<std::string>{"left"});
  EXPECT_EQ(r.deleteValue(HKLM, "NetConfig", "LeFt"), RegStatus::Ok);
  EXPECT_TRUE(this->valueNames(HKLM, "NetConfig").empty());
}

TYPED_TEST_P(RegistryContract, SubkeysListOnlyDirectChildrenInTheirFirstSpelling) {
  auto& r = this->reg();
  this->mustCreate(HKLM, "Root\\Alpha\\Deep");
  this->mustCreate(HKLM, "root\\beta");
  this->mustCreate(HKLM, "ROOT\\BETA\\x");  // does not respell Beta
  // Shares the prefix Root but is a sibling, so it must not appear among Root's children.
  this->mustCreate(HKLM, "RootOther");
  // Deep is a grandchild and x belongs to beta, so only the two direct children show, each spelled
  // as first created.
  EXPECT_EQ(this->subkeys(HKLM, "root"), (std::vector<std::string>{"Alpha", "beta"}));
  EXPECT_EQ(this->subkeys(HKLM, "root\\alpha"), std::vector<std::string>{"Deep"});
  EXPECT_EQ(this->subkeys(HKLM, ""), (std::vector<std::string>{"Root", "RootOther"}));
  (void)r;
}

TYPED_TEST_P(RegistryContract, DeletingAKeyWithSubkeysFailsAndALeafTakesItsValues) {
  auto& r = this->reg();
  this->mustCreate(HKLM, "A\\B");
  ASSERT_EQ(r.setValue(HKLM, "A", "v", RegValue::text("1")), RegStatus::Ok);
  ASSERT_EQ(r.setValue(HKLM, "A\\B", "w", RegValue::text("2")), RegStatus::Ok);
  // A key with subkeys is refused rather than deleted recursively, and it keeps its own values.
  EXPECT_EQ(r.deleteKey(HKLM, "a"), RegStatus::HasSubkeys);
  RegValue v;
  EXPECT_EQ(r.queryValue(HKLM, "A", "v", &v), RegStatus::Ok);  // untouched
  EXPECT_EQ(r.deleteKey(HKLM, "a\\b"), RegStatus::Ok);
  EXPECT_EQ(r.openKey(HKLM, "A\\B", false), RegStatus::NotFound);
  EXPECT_EQ(r.deleteKey(HKLM, "A"), RegStatus::Ok);
  // A key made again starts empty.
  bool created = false;
  ASSERT_EQ(r.createKey(HKLM, "A\\B", &created), RegStatus::Ok);
  EXPECT_TRUE(created);
  // Values of deleted keys do not return when the path is created again.
  EXPECT_EQ(r.queryValue(HKLM, "A\\B", "w", &v), RegStatus::NotFound);
  EXPECT_EQ(r.queryValue(HKLM, "A", "v", &v), RegStatus::NotFound);
  EXPECT_EQ(r.deleteKey(HKLM, ""), RegStatus::BadArgument);
}

TYPED_TEST_P(RegistryContract, HivesAreSeparate) {
  auto& r = this->reg();
  this->mustCreate(HKLM, "Software\\X");
  ASSERT_EQ(r.setValue(HKLM, "Software\\X", "v", RegValue::text("machine")), RegStatus::Ok);
  // A key made under HKLM does not exist under HKCU.
  EXPECT_EQ(r.openKey(HKCU, "Software\\X", false), RegStatus::NotFound);
  this->mustCreate(HKCU, "Software\\X");
  RegValue v;
  EXPECT_EQ(r.queryValue(HKCU, "Software\\X", "v", &v), RegStatus::NotFound);
  ASSERT_EQ(r.setValue(HKCU, "Software\\X", "v", RegValue::text("user")), RegStatus::Ok);
  ASSERT_EQ(r.queryValue(HKLM, "Software\\X", "v", &v), RegStatus::Ok);
  EXPECT_EQ(v.data, "machine");
}

// Every TYPED_TEST_P above must be listed here; gtest reports a test that is defined but not
// registered as an error.
REGISTER_TYPED_TEST_SUITE_P(RegistryContract,
                            CreateKeyTellsNewFromExistingWhateverTheCase,
                            ValuesOfEveryTypeRoundTrip,
                            MissingKeysAndValuesAreNotFound,
                            ValueNamesIgnoreCaseAndKeepTheFirstSpelling,
                            SubkeysListOnlyDirectChildrenInTheirFirstSpelling,
                            DeletingAKeyWithSubkeysFailsAndALeafTakesItsValues,
                            HivesAreSeparate);

}  // namespace ov
