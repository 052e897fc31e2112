#pragma once
// Disallowed URL fragments as the customer's browsers can block them. A
// fragment is read as the start of an address: an optional scheme, a host
// (with an optional port) and an optional path. The host blocks itself and
// every subdomain; a path blocks every address that starts with it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::guard {

inline constexpr std::size_t kMaxFragmentLength = 2048;
// Chromium reads at most this many entries of its block list.
inline constexpr std::size_t kMaxPatterns = 1000;

struct UrlPattern {
  std::string host;  // lower case, without leading dots or "*."
  std::string port;  // digits, or empty
  std::string path;  // starts with "/", or empty

  // Chromium's URLBlocklist: "host[:port][/path]".
  std::string chromium() const;
  // Firefox's WebsiteFilter match pattern: "*://*.host/path*" (no port:
  // match patterns cannot name one, so every port is blocked).
  std::string firefox() const;
};

// The pattern for one fragment; nullopt (and `why` set) when the fragment is
// not an address the browsers can block.
std::optional<UrlPattern> ParseFragment(std::string_view fragment, std::string* why = nullptr);

// The patterns for a list from outside: fragments that are not patterns are
// skipped and their reasons added to `skipped`; duplicates are dropped; at
// most kMaxPatterns are kept.
std::vector<UrlPattern> TranslateFragments(const std::vector<std::string>& fragments,
                                           std::vector<std::string>* skipped);

}  // namespace ov::guard
