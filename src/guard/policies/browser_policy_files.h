#pragma once
// The customer's browsers' administrator policies for the disallowed URL
// fragments, in the files each browser reads from /etc (root's only):
//  - Chromium: a file of our own in /etc/chromium/policies/managed with
//    URLBlocklist; other files there are never touched.
//  - Firefox: the one /etc/firefox/policies/policies.json, with our entries
//    merged into policies.WebsiteFilter.Block; every other key and entry
//    stays as the café wrote it.
// Files are replaced atomically. What the client added (entries, keys,
// folders) is remembered in a state file, so an empty list takes exactly
// that away again.
#include <string>
#include <vector>

#include "guard/browser_policy_writer.h"
#include "guard/policies/url_patterns.h"
#include "platform/ports/log.h"

namespace ov::guard {

inline constexpr const char* kChromiumPolicyName = "orvane-disallowed-urls.json";

class BrowserPolicyFiles : public BrowserPolicyWriter {
 public:
  // `root` stands for "/" (tests give a temporary folder); `stateFile` is a
  // file in a folder only root may write.
  BrowserPolicyFiles(std::string root, std::string stateFile, Log& log)
      : root_(std::move(root)), stateFile_(std::move(stateFile)), log_(log) {}

  // The fragments now in force, for every browser installed; an empty list
  // removes the client's entries. Fragments that are not addresses are
  // logged (by position, never their text) and skipped. False when a file
  // could not be brought in step.
  bool write(const std::vector<std::string>& fragments) override;

  std::string chromiumFile() const { return root_ + "/etc/chromium/policies/managed/" + kChromiumPolicyName; }
  std::string firefoxFile() const { return root_ + "/etc/firefox/policies/policies.json"; }

 private:
  struct State;
  bool writeChromium(const std::vector<UrlPattern>& patterns, State& state);
  bool writeFirefox(const std::vector<UrlPattern>& patterns, State& state);
  // Creates the folders up to `folder`, remembering those it made.
  bool makeFolders(const std::string& folder, State& state);
  // Removes the folders the client made that are empty now.
  void removeFolders(State& state);

  std::string root_;
  std::string stateFile_;
  Log& log_;
};

}  // namespace ov::guard
