#pragma once
// The browsers' administrator policies for the disallowed URL fragments, at
// their own places in the machine's registry (HKLM\SOFTWARE\Policies), which
// only administrators may write:
//  - Chromium, Google Chrome and Microsoft Edge: URLBlocklist;
//  - Firefox: WebsiteFilter\Block.
// Each is a list of values named 1, 2, 3, ... that the browser reads up to
// the first gap. Entries the café made stay first and untouched; what the
// client added is remembered under its own key, so an empty list takes
// exactly that away again (and a list key the client made goes too).
#include <string>
#include <vector>

#include "guard/browser_policy_writer.h"
#include "platform/ports/log.h"
#include "platform/ports/registry.h"

namespace ov::win32 {

inline constexpr const char* kBrowserPolicyStateKey = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\BrowserPolicy";

struct BrowserList {
  const char* key;  // below HKLM
  bool firefox;     // Firefox's match patterns rather than Chromium's
};

inline constexpr BrowserList kBrowserLists[] = {
    {"SOFTWARE\\Policies\\Chromium\\URLBlocklist", false},
    {"SOFTWARE\\Policies\\Google\\Chrome\\URLBlocklist", false},
    {"SOFTWARE\\Policies\\Microsoft\\Edge\\URLBlocklist", false},
    {"SOFTWARE\\Policies\\Mozilla\\Firefox\\WebsiteFilter\\Block", true},
};

class Win32BrowserPolicy : public guard::BrowserPolicyWriter {
 public:
  Win32BrowserPolicy(Registry& registry, Log& log) : registry_(registry), log_(log) {}
  bool write(const std::vector<std::string>& fragments) override;

 private:
  bool writeList(const BrowserList& list, std::size_t index, const std::vector<std::string>& entries);
  std::vector<std::string> readList(const std::string& key) const;

  Registry& registry_;
  Log& log_;
};

}  // namespace ov::win32
