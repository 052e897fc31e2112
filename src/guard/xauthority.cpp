/*
 * Finds a session's X cookie. xauthorityOfProcess takes the Xauthority path from a process's
 * start-up environment. readXCookie opens that file, checks the opened file, and scans it for a
 * MIT-MAGIC-COOKIE-1 entry that matches the display number.
 */
#include "guard/xauthority.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace ov::guard {
namespace {

constexpr std::size_t kMaxFile = 64 * 1024;

// Reading stops once 64 KiB are held, though the last read can add up to one more buffer.
std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while (out.size() < kMaxFile && (n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// ":0", ":0.0", "unix:0" -> "0".
std::string displayNumber(const std::string& display) {
  // With no colon the result is empty, which then matches only entries whose display number is
  // empty.
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return {};
  std::string n = display.substr(colon + 1);
  return n.substr(0, n.find('.'));
}

}  // namespace

std::string xauthorityOfProcess(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0'))
    if (entry.rfind("XAUTHORITY=", 0) == 0) return entry.substr(11);
  return {};
}

std::optional<XCookie> readXCookie(const std::string& file, const std::string& display, uid_t owner) {
  if (file.empty() || file[0] != '/') return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps the open from
  // hanging on a FIFO; the type and owner are then checked on this very descriptor.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != owner && st.st_uid != 0)) {
    close(fd);
    return std::nullopt;
  }
  const std::string bytes = readAll(fd);
  close(fd);

  const std::string number = displayNumber(display);
  std::size_t at = 0;
  auto u16 = [&](std::uint16_t& v) {
    if (bytes.size() - at < 2) return false;
    v = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]));
    at += 2;
    return true;
  };
  auto field = [&](std::string& s) {
    std::uint16_t length;
    if (!u16(length) || bytes.size() - at < length) return false;
    s = bytes.substr(at, length);
    at += length;
    return true;
  };
  while (at < bytes.size()) {
    std::uint16_t family;
    std::string address, num, name, data;
    // Each entry is a 16-bit family followed by four length-prefixed fields; a truncated entry
    // ends the scan.
    if (!u16(family) || !field(address) || !field(num) || !field(name) || !field(data)) break;
    // An entry with an empty display number serves any display, and the first match wins.
    if ((num == number || num.empty()) && name == "MIT-MAGIC-COOKIE-1") return XCookie{name, data};
  }
  return std::nullopt;
}

}  // namespace ov::guard
