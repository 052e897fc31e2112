#pragma once
// Key path helpers shared by the registry implementations.
#include <string>
#include <string_view>
#include <vector>

namespace ov::regpath {

// ASCII lower case: key and value names compare without regard to case.
std::string fold(std::string_view s);
// Splits "A\B\\C\" into {"A","B","C"}; empty parts are dropped.
std::vector<std::string> split(std::string_view path);
std::string join(const std::vector<std::string>& parts);

}  // namespace ov::regpath
