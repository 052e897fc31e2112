/*
 * Text helpers for process and window names: trimming at a NUL, splitting a path at its last
 * backslash or slash, and case folding that touches ASCII letters only.
 */
#include "lockdown/path_names.h"

namespace ov {

std::string TrimAtNull(std::string_view text) {
  auto nul = text.find('\0');
  return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

void SplitPath(std::string_view path, std::string& folder, std::string& file,
               std::string_view currentDirectory) {
  std::size_t i = path.size();  // 1-based position of the character looked at
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  if (i == 0) {
    folder = std::string(currentDirectory);
    file = std::string(path);
  } else if (i < path.size()) {
    folder = std::string(path.substr(0, i - 1));
    file = std::string(path.substr(i));
  }
  // A separator as the last character leaves both outputs as they were.
}

std::string FileNameOfPath(std::string_view path) {
  // Both start empty, so a path that ends in a separator gives an empty name.
  std::string folder, file;
  SplitPath(path, folder, file);
  return file;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  // Only A to Z change; bytes outside ASCII stay as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace ov
