#pragma once
// Small text helpers for executable names and paths, shared by the hook
// window procedure and the process lookup.
#include <string>
#include <string_view>

namespace ov {

// The characters before the first NUL, or the whole text when it holds none.
std::string TrimAtNull(std::string_view text);
// True for "\" and "/".
bool IsPathSeparator(char c);
// Splits a path at its last separator. A path that ends with a separator
// leaves both outputs unchanged; a path without separator is all file, and
// its folder is `currentDirectory`.
void SplitPath(std::string_view path, std::string& folder, std::string& file,
               std::string_view currentDirectory = {});
// The file part of a path as SplitPath computes it ("" for an empty path or
// one that ends with a separator).
std::string FileNameOfPath(std::string_view path);

// ASCII case folding, as the program's comparisons of names use it.
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);

}  // namespace ov
