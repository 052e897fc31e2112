/*
 * Turns the client's URL fragments into blocking policies for Chromium and Firefox below root_.
 * The Chromium file is the client's own and is written whole or removed. Firefox's policies.json
 * may be the café's, so only the client's entries and the keys it made are added or taken out. A
 * state file records the folders made, the entries added, the keys created and the café's original
 * text, so a later write with an empty list can undo everything. write loads that state, writes
 * Chromium then Firefox, removes folders when the list is empty, and saves the state again.
 */
#include "guard/policies/browser_policy_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace ov::guard {

// Keys keep the order the café wrote them in.
using Json = nlohmann::ordered_json;

namespace {

// A café's policies.json larger than this is not read.
constexpr std::size_t kMaxPolicyFileBytes = 4 * 1024 * 1024;

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link still counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Everything before the last slash: "/etc/a/b.json" gives "/etc/a".
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Reads a whole file; nullopt when it cannot be read or is too large.
std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[65536];
  // The last, partial chunk makes read fail, but gcount is still above zero, so it is appended
  // before the loop ends.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // A file of exactly limit bytes is read; one byte more gives nullopt.
    if (text.size() > limit) return std::nullopt;
  }
  return text;
}

// Writes `text` to a new file beside `path` and renames it over `path`, so a
// reader sees the old file or the new one, never a part. The mode and
// owner of a file that is replaced are kept.
bool replaceFile(const std::string& path, const std::string& text, std::string* error) {
  // A new file gets 0644; a uid of -1 means no owner to copy.
  mode_t mode = 0644;
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) {
    // Keeps the permission bits along with the setuid, setgid and sticky bits, and drops the file
    // type.
    mode = old.st_mode & 07777;
    uid = old.st_uid;
    gid = old.st_gid;
  }
  // mkstemp replaces the six X's, and the file sits in the same folder so the rename stays on one
  // file system.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = std::string("cannot create a file beside ") + path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file with mode 0600, so the copied mode and owner are applied before any
  // text is written.
  bool ok = fchmod(fd, mode) == 0 && (uid == static_cast<uid_t>(-1) || fchown(fd, uid, gid) == 0);
  // write may take only part of the text, so the loop goes on from where it stopped; EINTR
  // retries, and a write of zero bytes counts as failure, so the loop cannot spin.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  // The descriptor is closed even after an earlier failure, and a failing close also counts as
  // failure.
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    // The temporary file is removed on any failure, so the path keeps its old contents.
    unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with its folder.
  if (int dir = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    // The folder's fsync result is not checked; the file itself is already on disk.
    fsync(dir);
    close(dir);
  }
  return true;
}

// A non-array gives an empty list, and items that are not strings are dropped.
std::vector<std::string> strings(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& item : value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// What the client added, kept between runs of the service.
struct BrowserPolicyFiles::State {
  std::vector<std::string> createdFolders;  // below root, outermost first
  std::vector<std::string> firefoxEntries;  // our entries of WebsiteFilter.Block
  std::vector<std::string> firefoxCreated;  // "file", "policies", "WebsiteFilter", "Block"
  std::string firefoxOriginal;               // the café's file before the client's first entry

  // A missing, oversized or unparsable state file, or one that is not an object, gives an empty
  // state: nothing is known to be the client's.
  static State load(const std::string& path) {
    State s;
    auto text = readFile(path, kMaxPolicyFileBytes);
    if (!text) return s;
    // With exceptions off, bad JSON gives a discarded value, which fails the object test below.
    Json j = Json::parse(*text, nullptr, false);
    if (!j.is_object()) return s;
    s.createdFolders = strings(j.value("createdFolders", Json::array()));
    s.firefoxEntries = strings(j.value("firefoxEntries", Json::array()));
    s.firefoxCreated = strings(j.value("firefoxCreated", Json::array()));
    if (auto it = j.find("firefoxOriginal"); it != j.end() && it->is_string()) s.firefoxOriginal = it->get<std::string>();
    return s;
  }
  bool save(const std::string& path, std::string* error) const {
    Json j = {{"createdFolders", createdFolders},
              {"firefoxEntries", firefoxEntries},
              {"firefoxCreated", firefoxCreated},
              {"firefoxOriginal", firefoxOriginal}};
    // Written the same way as the policy files, so a crash leaves the old state or the new one.
    return replaceFile(path, j.dump(2) + "\n", error);
  }
};

bool BrowserPolicyFiles::write(const std::vector<std::string>& fragments) {
  std::vector<std::string> skipped;
  const std::vector<UrlPattern> patterns = TranslateFragments(fragments, &skipped);
  for (const std::string& why : skipped) log_.write("browser policy", "disallowed URL skipped, " + why);

  // The state is loaded before both writers, because each writer records in it what it creates or
  // removes.
  State state = State::load(stateFile_);
  bool ok = true;
  try {
    // Each call comes before && ok, so a failed Chromium write does not skip the Firefox one.
    ok = writeChromium(patterns, state) && ok;
    ok = writeFirefox(patterns, state) && ok;
  } catch (const std::exception& e) {  // the JSON library's
    log_.write("browser policy", std::string("policy not written: ") + e.what());
    ok = false;
  }
  // Folders go only when no pattern is left, after both files were removed, so they may be empty
  // by now.
  if (patterns.empty()) removeFolders(state);
  std::string error;
  // The state is saved even after a failed write, so folders and keys already made stay recorded
  // as the client's.
  if (!state.save(stateFile_, &error)) {
    log_.write("browser policy", error);
    ok = false;
  }
  return ok;
}

// folder must begin with root_, since only the rest is split into parts. With an empty root_, an
// existing /etc/chromium and the folder /etc/chromium/policies/managed, it makes and records
// /etc/chromium/policies and then /etc/chromium/policies/managed, outermost first.
bool BrowserPolicyFiles::makeFolders(const std::string& folder, State& state) {
  // Only below a browser's own folder in /etc, which its package made.
  std::string path = root_;
  std::stringstream parts(folder.substr(root_.size()));
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    if (isFolder(path)) continue;
    if (mkdir(path.c_str(), 0755) != 0) {
      log_.write("browser policy", "cannot make the folder " + path + ": " + std::strerror(errno));
      return false;
    }
    const std::string relative = path.substr(root_.size());
    // A folder is recorded once, as a path relative to root_, so a different root_ finds the same
    // entries.
    if (!has(state.createdFolders, relative)) state.createdFolders.push_back(relative);
  }
  return true;
}

void BrowserPolicyFiles::removeFolders(State& state) {
  // Innermost first; a folder that holds anything now is the café's too.
  for (auto it = state.createdFolders.rbegin(); it != state.createdFolders.rend(); ++it) {
    const std::string path = root_ + *it;
    // An entry is blanked when the folder is already gone or rmdir removed it; rmdir fails on a
    // folder that is not empty, so that entry stays for a later try.
    if (!exists(path) || rmdir(path.c_str()) == 0) *it = "";
  }
  std::erase(state.createdFolders, "");
}

bool BrowserPolicyFiles::writeChromium(const std::vector<UrlPattern>& patterns, State& state) {
  const std::string file = chromiumFile();
  if (patterns.empty()) {
    if (unlink(file.c_str()) != 0 && errno != ENOENT) {
      log_.write("browser policy", "cannot remove " + file + ": " + std::strerror(errno));
      return false;
    }
    return true;
  }
  // Without /etc/chromium below root_, nothing is written and this counts as success.
  if (!isFolder(root_ + "/etc/chromium")) return true;  // not installed
  if (!makeFolders(folderOf(file), state)) return false;
  Json list = Json::array();
  for (const UrlPattern& p : patterns) list.push_back(p.chromium());
  std::string error;
  // The Chromium file holds only the client's URLBlocklist, so it is replaced whole.
  if (!replaceFile(file, Json{{"URLBlocklist", list}}.dump(2) + "\n", &error)) {
    log_.write("browser policy", error);
    return false;
  }
  return true;
}

bool BrowserPolicyFiles::writeFirefox(const std::vector<UrlPattern>& patterns, State& state) {
  const std::string file = firefoxFile();
  // Either the firefox-esr or the firefox folder counts as installed.
  const bool installed = isFolder(root_ + "/etc/firefox-esr") || isFolder(root_ + "/etc/firefox");
  const bool present = exists(file);
  // With no file and either nothing to block or no Firefox, the client has nothing in Firefox, so
  // its records are cleared.
  if (!present && (patterns.empty() || !installed)) {
    state.firefoxEntries.clear();
    state.firefoxCreated.clear();
    return true;
  }

  Json doc = Json::object();
  Json before;
  if (present) {
    auto text = readFile(file, kMaxPolicyFileBytes);
    if (!text) {
      log_.write("browser policy", "cannot read " + file + " (or it is too large); left as it is");
      return false;
    }
    doc = Json::parse(*text, nullptr, false);
    if (!doc.is_object()) {
      log_.write("browser policy", file + " is not a JSON object; left as it is");
      return false;
    }
    before = doc;
    // The café's text is kept only before the client's first entry in a file it did not make, so
    // it is not overwritten with a text that already has client entries.
    if (state.firefoxEntries.empty() && !has(state.firefoxCreated, "file")) state.firefoxOriginal = *text;
  } else {
    // A file the client creates is the client's whole, and older records about keys no longer
    // apply.
    state.firefoxCreated = {"file"};
  }
  auto created = [&](const char* what) { return has(state.firefoxCreated, what); };
  // A missing key is created, and recorded as the client's, only when there are patterns to add.
  // It returns null when the key is missing with nothing to add, or when the key is not an object.
  auto object = [&](Json& parent, const char* key) -> Json* {
    if (!parent.contains(key)) {
      if (patterns.empty()) return nullptr;
      parent[key] = Json::object();
      state.firefoxCreated.push_back(key);
    }
    return parent[key].is_object() ? &parent[key] : nullptr;
  };

  Json* policies = object(doc, "policies");
  Json* filter = policies ? object(*policies, "WebsiteFilter") : nullptr;
  // With nothing to add, a missing key is not an error: there is nothing of the client's to take
  // out.
  if ((policies == nullptr || filter == nullptr) && !patterns.empty()) {
    log_.write("browser policy", file + " has policies or WebsiteFilter that is not an object; left as it is");
    return false;
  }
  if (filter) {
    if (!filter->contains("Block")) {
      (*filter)["Block"] = Json::array();
      // Block is recorded as created only once, even when it is created again.
      if (!created("Block")) state.firefoxCreated.push_back("Block");
    }
    Json& block = (*filter)["Block"];
    if (!block.is_array()) {
      log_.write("browser policy", file + ": WebsiteFilter.Block is not a list; left as it is");
      return false;
    }
    // Our entries of the last write go; the café's stay.
    Json kept = Json::array();
    // Each of the client's entries removes one matching string: with ours {"a"} and Block
    // ["a","a"], the first "a" goes and the second stays as the café's.
    std::vector<std::string> ours = state.firefoxEntries;
    for (const Json& entry : block) {
      auto mine = entry.is_string() ? std::find(ours.begin(), ours.end(), entry.get<std::string>()) : ours.end();
      if (mine != ours.end())
        ours.erase(mine);
      else
        kept.push_back(entry);
    }
    state.firefoxEntries.clear();
    // The café's remaining strings: a pattern already among them is not added again, nor is a
    // pattern twice.
    const std::vector<std::string> cafe = strings(kept);
    for (const UrlPattern& p : patterns) {
      const std::string pattern = p.firefox();
      if (has(cafe, pattern) || has(state.firefoxEntries, pattern)) continue;
      kept.push_back(pattern);
      state.firefoxEntries.push_back(pattern);
    }
    block = std::move(kept);
    // Keys the client made go again once they are empty.
    if (block.empty() && created("Block")) filter->erase("Block");
    if (filter->empty() && created("WebsiteFilter")) policies->erase("WebsiteFilter");
    if (policies->empty() && created("policies")) doc.erase("policies");
  }
  // A key the client made that is gone is no longer the client's.
  const Json* p = doc.contains("policies") && doc["policies"].is_object() ? &doc["policies"] : nullptr;
  const Json* f = p && p->contains("WebsiteFilter") && (*p)["WebsiteFilter"].is_object() ? &(*p)["WebsiteFilter"]
                                                                                          : nullptr;
  // A record of "file" is never dropped here; only the three key names can go.
  std::erase_if(state.firefoxCreated, [&](const std::string& what) {
    if (what == "policies") return p == nullptr;
    if (what == "WebsiteFilter") return f == nullptr;
    if (what == "Block") return f == nullptr || !f->contains("Block");
    return false;
  });

  // A file the client made that is now empty is deleted, and nothing is recorded as the client's.
  if (doc.empty() && created("file")) {
    state.firefoxCreated.clear();
    if (unlink(file.c_str()) != 0 && errno != ENOENT) {
      log_.write("browser policy", "cannot remove " + file + ": " + std::strerror(errno));
      return false;
    }
    return true;
  }
  // An unchanged file is not rewritten, so its text and time stamp stay as the café left them.
  if (present && doc == before) return true;  // nothing of ours changed: the file stays as it is
  // A file that was not there needs its folders; each one made is recorded for removal later.
  if (!present && !makeFolders(folderOf(file), state)) return false;
  std::string text = doc.dump(2) + "\n";
  // The original is cleared either way, so the next first entry captures the café's text anew. If
  // the café edited the file meanwhile, the dumped document is written instead of the old text.
  if (state.firefoxEntries.empty()) {
    // Without the client's entries the café's own text comes back, as it
    // was written, when nothing else changed meanwhile.
    if (!state.firefoxOriginal.empty() && Json::parse(state.firefoxOriginal, nullptr, false) == doc)
      text = state.firefoxOriginal;
    state.firefoxOriginal.clear();
  }
  std::string error;
  // The café's own policies.json keeps its mode and owner, since replaceFile copies them.
  if (!replaceFile(file, text, &error)) {
    log_.write("browser policy", error);
    return false;
  }
  return true;
}

}  // namespace ov::guard
