/*
 * Builds addresses of the café server's pages from the server name and HTTP port in the globals,
 * and percent-encodes query values. It also decides whether an address belongs to the program
 * itself; isOwnPage reuses serverPageUrl, so both agree on the server prefix.
 */
#include "app/url.h"

namespace ov {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string urlEncodeQueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // High nibble first, then low: a space (0x20) becomes %20, and byte 0xE9 becomes %E9.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string serverPageUrl(const Globals& globals, std::string_view path) {
  std::string url = "http://" + globals.ServerName + ":" + globals.HttpPort;
  url += path;
  return url;
}

bool isOwnPage(const Globals& globals, std::string_view programFolder, std::string_view url) {
  auto startsWith = [&](std::string_view prefix, bool anyCase) {
    if (prefix.empty() || url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char a = url[i], b = prefix[i];
      if (anyCase && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (anyCase && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  };
  if (startsWith("about:", true) || startsWith("data:", true)) return true;
  // Up to the slash after the port, so "http://server:80@elsewhere/" is not ours.
  if (!globals.ServerName.empty() && startsWith(serverPageUrl(globals, "/"), true)) return true;
  if (programFolder.empty()) return false;
  const std::string folder = std::string(programFolder) + "/";
  return startsWith(folder, false) || startsWith("file://" + folder, false);
}

}  // namespace ov
