/*
 * Turns free-text URL fragments into UrlPattern values and renders each pattern in the two browser
 * syntaxes. ParseFragment trims the fragment, checks its characters, drops any scheme and any
 * query or fragment part, then splits it into host, port and path and checks each one.
 * TranslateFragments runs ParseFragment over a list, keeps the first of each pattern by its
 * Chromium form, and stops at kMaxPatterns; the reasons it reports never contain the fragment's
 * text.
 */
#include "guard/policies/url_patterns.h"

#include <set>

namespace ov::guard {
namespace {

// Lower-case letters only: callers pass lower(c), or a host that is already lower-cased.
bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters a URL path may carry as they are (RFC 3986), "%" for escapes.
bool isPathChar(char c) {
  if (isAlnum(lower(c))) return true;
  for (char ok : std::string_view("-._~!$&'()*+,;=:@/%")) {
    if (c == ok) return true;
  }
  return false;
}

// A dotted name of at most 253 characters whose labels are 1 to 63 letters, digits, '-' or '_';
// "a..b" fails on the empty label, and "a." fails on the final label > 0 check.
bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '.') {
      if (label == 0) return false;  // empty label
      label = 0;
      continue;
    }
    if (!isAlnum(c) && c != '-' && c != '_') return false;
    if (++label > 63) return false;
  }
  return label > 0;
}

std::optional<UrlPattern> fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

std::string UrlPattern::chromium() const {
  std::string out = host;
  if (!port.empty()) out += ":" + port;
  return out + path;
}

std::string UrlPattern::firefox() const {
  // An address has no subdomains.
  const bool address = host.find_first_not_of("0123456789.") == std::string::npos;
  return std::string(address ? "*://" : "*://*.") + host + (path.empty() ? "/" : path) + "*";
}

std::optional<UrlPattern> ParseFragment(std::string_view text, std::string* why) {
  if (text.size() > kMaxFragmentLength) return fail(why, "too long");
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return fail(why, "empty");
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
      return fail(why, "blank, control or non-ASCII character");

  // Any scheme: the browsers then block the host for every scheme.
  if (auto scheme = text.find("://"); scheme != std::string_view::npos) {
    for (char c : text.substr(0, scheme))
      if (!isAlnum(lower(c)) && c != '+' && c != '-' && c != '.') return fail(why, "not a scheme");
    text.remove_prefix(scheme + 3);
  }
  // A query or fragment part narrows nothing the browsers can match: the
  // path before it is blocked.
  if (auto cut = text.find_first_of("?#"); cut != std::string_view::npos) text = text.substr(0, cut);

  const std::size_t slash = text.find('/');
  std::string_view hostPort = text.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  if (hostPort.find('@') != std::string_view::npos) return fail(why, "user name in the address");

  UrlPattern p;
  if (auto colon = hostPort.find(':'); colon != std::string_view::npos) {
    std::string_view port = hostPort.substr(colon + 1);
    if (port.empty() || port.size() > 5) return fail(why, "not a port");
    for (char c : port)
      if (!isDigit(c)) return fail(why, "not a port");
    p.port = std::string(port);
    hostPort = hostPort.substr(0, colon);
  }
  // One leading "*." is dropped, then any leading dots, so "*.example.com" and ".example.com" both
  // give host "example.com".
  if (hostPort.starts_with("*.")) hostPort.remove_prefix(2);
  while (hostPort.starts_with(".")) hostPort.remove_prefix(1);
  for (char c : hostPort) p.host += lower(c);
  if (p.host.empty()) return fail(why, "no host: a path alone cannot be blocked");
  if (!validHost(p.host)) return fail(why, "not a host name");

  for (char c : path)
    if (!isPathChar(c)) return fail(why, "not a path");
  // A lone "/" is stored as no path, so "a.com" and "a.com/" yield the same pattern and count
  // once.
  if (path != "/") p.path = std::string(path);
  return p;
}

std::vector<UrlPattern> TranslateFragments(const std::vector<std::string>& fragments,
                                           std::vector<std::string>* skipped) {
  std::vector<UrlPattern> out;
  std::set<std::string> seen;
  std::size_t index = 0;
  for (const std::string& fragment : fragments) {
    ++index;
    std::string why;
    auto pattern = ParseFragment(fragment, &why);
    if (!pattern) {
      if (skipped) skipped->push_back("entry " + std::to_string(index) + ": " + why);
      continue;
    }
    // Duplicates are judged by the Chromium form, so fragments that differ only in scheme, letter
    // case or query count once.
    if (!seen.insert(pattern->chromium()).second) continue;
    // The limit is checked only when a further unique pattern arrives, so a list of exactly
    // kMaxPatterns patterns reports nothing skipped.
    if (out.size() == kMaxPatterns) {
      if (skipped) skipped->push_back("entries from " + std::to_string(index) + " on: more than " +
                                      std::to_string(kMaxPatterns));
      break;
    }
    out.push_back(std::move(*pattern));
  }
  return out;
}

}  // namespace ov::guard
