/*
 * An in-memory registry for tests with two hives chosen by RegRoot. Each hive is a flat map from a
 * case-folded full path to a key, and each key holds its values by folded name. Paths go through
 * regpath::split and join before folding, so keys match regardless of case. The spellings first
 * written are kept for listing. Every call locates keys through find, and on a root marked
 * read-only writes return AccessDenied while reads still work.
 */
#include "platform/fake/memory_registry.h"

#include "platform/ports/registry_path.h"

namespace ov::fake {

using regpath::fold;

MemoryRegistry::Key* MemoryRegistry::find(RegRoot root, std::string_view path) {
  auto parts = regpath::split(path);
  if (parts.empty()) {
    // An empty path is the root; operator[] creates its entry on first use, so even a read-only
    // hive has one.
    auto& k = hive(root)[""];  // the root key always exists
    return &k;
  }
  // Splitting and rejoining before folding makes paths that split into the same parts find the
  // same key.
  auto it = hive(root).find(fold(regpath::join(parts)));
  return it == hive(root).end() ? nullptr : &it->second;
}

RegStatus MemoryRegistry::createKey(RegRoot root, std::string_view path, bool* created) {
  auto parts = regpath::split(path);
  if (parts.empty()) return RegStatus::BadArgument;
  // An existing key is reported Ok even on a read-only root, because the write check comes after
  // this.
  if (find(root, path)) {
    if (created) *created = false;
    return RegStatus::Ok;
  }
  if (!writable(root)) return RegStatus::AccessDenied;
  std::vector<std::string> prefix;
  // Creates each missing ancestor too, e.g. A\B\C adds A, A\B and A\B\C; entries already present
  // keep the name they were first written with.
  for (const auto& p : parts) {
    prefix.push_back(p);
    auto full = regpath::join(prefix);
    auto& h = hive(root);
    if (!h.count(fold(full))) h[fold(full)].name = full;
  }
  if (created) *created = true;
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::openKey(RegRoot root, std::string_view path, bool write) {
  if (!find(root, path)) return RegStatus::NotFound;
  if (write && !writable(root)) return RegStatus::AccessDenied;
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::queryValue(RegRoot root, std::string_view path, std::string_view name,
                                     RegValue* out) {
  Key* k = find(root, path);
  if (!k) return RegStatus::NotFound;
  auto it = k->values.find(fold(name));
  if (it == k->values.end()) return RegStatus::NotFound;
  if (out) *out = it->second.value;
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::setValue(RegRoot root, std::string_view path, std::string_view name,
                                   const RegValue& value) {
  Key* k = find(root, path);
  if (!k) return RegStatus::NotFound;
  if (!writable(root)) return RegStatus::AccessDenied;
  auto& slot = k->values[fold(name)];
  // A value keeps the spelling of its first write; a later write differing only in case changes
  // the data, not the name.
  if (slot.name.empty()) slot.name = std::string(name);
  slot.value = value;
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::deleteValue(RegRoot root, std::string_view path, std::string_view name) {
  Key* k = find(root, path);
  if (!k) return RegStatus::NotFound;
  if (!writable(root)) return RegStatus::AccessDenied;
  // erase returns the count removed, so a missing value gives NotFound.
  return k->values.erase(fold(name)) ? RegStatus::Ok : RegStatus::NotFound;
}

RegStatus MemoryRegistry::deleteKey(RegRoot root, std::string_view path) {
  auto parts = regpath::split(path);
  if (parts.empty()) return RegStatus::BadArgument;
  if (!find(root, path)) return RegStatus::NotFound;
  if (!writable(root)) return RegStatus::AccessDenied;
  std::vector<std::string> subs;
  // Only a key without subkeys can be deleted; its own values do not block it.
  listSubkeys(root, path, &subs);
  if (!subs.empty()) return RegStatus::HasSubkeys;
  hive(root).erase(fold(regpath::join(parts)));
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::listValues(RegRoot root, std::string_view path,
                                     std::vector<RegNamedValue>* out) {
  Key* k = find(root, path);
  if (!k) return RegStatus::NotFound;
  out->clear();
  for (const auto& [_, v] : k->values) out->push_back(v);
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::listSubkeys(RegRoot root, std::string_view path,
                                      std::vector<std::string>* out) {
  if (!find(root, path)) return RegStatus::NotFound;
  out->clear();
  auto parts = regpath::split(path);
  // At the root every key is a candidate; for a deeper key the prefix is its folded path plus a
  // backslash, e.g. a\b followed by a backslash.
  std::string prefix = parts.empty() ? "" : fold(regpath::join(parts)) + "\\";
  for (const auto& [full, key] : hive(root)) {
    // Skips the root entry, the key itself and keys outside the prefix.
    if (full.empty() || full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0)
      continue;
    // A further backslash past the prefix marks a grandchild, which is not listed.
    if (full.find('\\', prefix.size()) != std::string::npos) continue;
    // Returns the last segment of the name as first written, not the folded one.
    out->push_back(key.name.substr(key.name.rfind('\\') == std::string::npos ? 0 : key.name.rfind('\\') + 1));
  }
  return RegStatus::Ok;
}

RegStatus MemoryRegistry::flushKey(RegRoot root, std::string_view path) {
  // Nothing is buffered in memory, so this only reports whether the key exists.
  return find(root, path) ? RegStatus::Ok : RegStatus::NotFound;
}

}  // namespace ov::fake
