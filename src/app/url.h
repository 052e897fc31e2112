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

}  // namespace ov
