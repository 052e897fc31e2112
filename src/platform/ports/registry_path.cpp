/*
 * Folds names to ASCII lower case and splits and rejoins backslash key paths, so split followed by
 * join normalises a path.
 */
#include "platform/ports/registry_path.h"

namespace ov::regpath {

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    // Leading, trailing or doubled backslashes yield no empty part, so "\A\\B\" gives {"A","B"}.
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    // The separator goes only between parts; an empty list gives an empty path.
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

}  // namespace ov::regpath
