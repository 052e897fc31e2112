/*
 * Write turns the disallowed fragments into browser patterns and merges them into each registry
 * list in kBrowserLists, leaving the café's own entries in place. A state key per list, numbered
 * by its index, remembers which entries the client added. A mark value records whether the client
 * created the list key, so a later write can take exactly those away again.
 */
#include "platform/win32/win32_browser_policy.h"

#include <algorithm>

#include "guard/policies/url_patterns.h"

namespace ov::win32 {
namespace {

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kCreatedMark = "MadeKey";

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

bool Win32BrowserPolicy::write(const std::vector<std::string>& fragments) {
  std::vector<std::string> skipped;
  const auto patterns = guard::TranslateFragments(fragments, &skipped);
  for (const std::string& why : skipped) log_.write("browser policy", "disallowed URL skipped, " + why);
  bool ok = true;
  for (std::size_t i = 0; i < std::size(kBrowserLists); ++i) {
    std::vector<std::string> entries;
    for (const auto& p : patterns) entries.push_back(kBrowserLists[i].firefox ? p.firefox() : p.chromium());
    // ok stands on the right, so every list is written even after one fails.
    ok = writeList(kBrowserLists[i], i, entries) && ok;
  }
  return ok;
}

// The values 1, 2, ... up to the first gap, as the browsers read them.
std::vector<std::string> Win32BrowserPolicy::readList(const std::string& key) const {
  std::vector<std::string> out;
  for (std::size_t n = 1;; ++n) {
    RegValue v;
    if (registry_.queryValue(HKLM, key, std::to_string(n), &v) != RegStatus::Ok) break;
    // A value of another type keeps its place as an empty entry, so positions match the registry.
    out.push_back(v.type == RegType::Sz ? v.data : std::string());
  }
  return out;
}

bool Win32BrowserPolicy::writeList(const BrowserList& list, std::size_t index, const std::vector<std::string>& entries) {
  const std::string stateKey = std::string(kBrowserPolicyStateKey) + "\\" + std::to_string(index);
  // Our entries are the state key's numbered values (names ignore case, texts do not).
  const std::vector<std::string> ours = readList(stateKey);
  RegValue mark;
  bool madeKey = registry_.queryValue(HKLM, stateKey, kCreatedMark, &mark) == RegStatus::Ok;

  const std::vector<std::string> before = readList(list.key);
  std::vector<std::string> after;
  // Example: with before ["a","x"], ours ["x"] and entries ["a","y"], after is ["a","y"] and added
  // only ["y"]. The café's "a" is never recorded as ours.
  for (const auto& e : before)
    if (!contains(ours, e)) after.push_back(e);  // the café's own
  std::vector<std::string> added;
  for (const auto& e : entries)
    if (!contains(after, e)) {
      after.push_back(e);
      added.push_back(e);
    }

  bool ok = true;
  auto check = [&](RegStatus st, const std::string& what) {
    // A value or key already gone counts as success.
    if (st == RegStatus::Ok || st == RegStatus::NotFound) return;
    ok = false;
    log_.write("browser policy", "cannot " + what + " " + list.key + ": " + toString(st));
  };
  // The key goes only if the client made it; otherwise an emptied list stays as a bare key.
  if (after.empty() && madeKey) {
    for (std::size_t n = 1; n <= before.size(); ++n) check(registry_.deleteValue(HKLM, list.key, std::to_string(n)), "clear");
    check(registry_.deleteKey(HKLM, list.key), "remove");
    madeKey = false;
  } else if (after != before) {
    bool created = false;
    check(registry_.createKey(HKLM, list.key, &created), "create");
    madeKey = madeKey || created;
    for (std::size_t n = 0; n < after.size(); ++n)
      check(registry_.setValue(HKLM, list.key, std::to_string(n + 1), RegValue::text(after[n])), "write");
    // Values past the new length are removed, so the list ends where after ends.
    for (std::size_t n = after.size() + 1; n <= before.size(); ++n)
      check(registry_.deleteValue(HKLM, list.key, std::to_string(n)), "shorten");
    registry_.flushKey(HKLM, list.key);
  }

  // Remember what is ours now.
  registry_.deleteKey(HKLM, stateKey);
  if (!added.empty() || madeKey) {
    check(registry_.createKey(HKLM, stateKey, nullptr), "remember entries of");
    for (std::size_t n = 0; n < added.size(); ++n)
      registry_.setValue(HKLM, stateKey, std::to_string(n + 1), RegValue::text(added[n]));
    if (madeKey) registry_.setValue(HKLM, stateKey, kCreatedMark, RegValue::text(""));
  }
  return ok;
}

}  // namespace ov::win32
