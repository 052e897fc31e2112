#pragma once
// Addresses of the café server's pages.
#include <string>
#include <string_view>

#include "app/globals.h"

namespace ov {

// Percent-encodes a value for a query string: every byte outside the
// unreserved set (A-Z a-z 0-9 - _ . ~) becomes %XX. The text is taken as the
// bytes of the ANSI code page, as the core holds it.
std::string urlEncodeQueryValue(std::string_view value);

// "http://" + ServerName + ":" + HttpPort + path (path and an already
// encoded query).
std::string serverPageUrl(const Globals& globals, std::string_view path);

// One of the program's own pages: the café server's (its scheme, host and
// HTTP port), the program folder's, or a blank or inline one.
bool isOwnPage(const Globals& globals, std::string_view programFolder, std::string_view url);

}  // namespace ov
