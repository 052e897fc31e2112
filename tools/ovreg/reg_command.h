#pragma once
// One ovreg command line, read with reg.exe's rules:
//   ovreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   ovreg query KEY [/v NAME | /ve]
//   ovreg delete KEY [/v NAME | /ve | /va] [/f]
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/registry.h"

namespace ov::ovreg {

enum class Operation { Add, Query, Delete, Help };

struct RegCommand {
  Operation operation = Operation::Help;
  RegRoot root = RegRoot::LocalMachine;
  std::string rootName;           // the long name, as reg.exe prints it
  std::string path;               // below the root, without stray backslashes
  std::optional<std::string> valueName;  // /v NAME, or "" for /ve
  bool allValues = false;         // /va
  RegValue value;                 // /t and /d
  bool force = false;             // /f
  std::string fullKey() const { return path.empty() ? rootName : rootName + "\\" + path; }
};

// The command, or the message to print when the line is not valid.
struct ParseResult {
  std::optional<RegCommand> command;
  std::string error;
};
ParseResult parse(const std::vector<std::string>& args);

// REG_DWORD data: decimal or 0x hex, 0 to 4294967295.
std::optional<std::uint32_t> parseDword(const std::string& text);
// REG_BINARY data: pairs of hex digits.
std::optional<std::string> parseBinary(const std::string& text);
// One line of a query: "    Name    REG_SZ    data".
std::string formatValue(const RegNamedValue& value);

const char* usage();

}  // namespace ov::ovreg
