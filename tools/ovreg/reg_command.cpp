/*
 * Turns an ovreg argument list into a RegCommand, and turns one named value into a query output
 * line. parse reads the operation word, then the root key, then slash- or dash-prefixed options
 * that fill the value name, type and data. It then cross-checks the options and converts the data
 * for its type through parseDword or parseBinary. A rejected line comes back as a ParseResult with
 * no command and the message to print. Words, root names and type names are compared after
 * regpath::fold against lowercase literals.
 */
#include "reg_command.h"

#include <cstdio>

#include "platform/ports/registry_path.h"

namespace ov::ovreg {
namespace {

using regpath::fold;

const char* const kSyntax = "ERROR: Invalid syntax.\nType \"ovreg /?\" for usage.";

std::optional<Operation> operationOf(const std::string& word) {
  const std::string w = fold(word);
  if (w == "add") return Operation::Add;
  if (w == "query") return Operation::Query;
  if (w == "delete") return Operation::Delete;
  if (w == "/?" || w == "-?" || w == "--help") return Operation::Help;
  return std::nullopt;
}

// The root is the text before the first backslash. The rest goes through regpath split and join
// into cmd->path. A bare root such as "HKLM" leaves path empty, and only Query accepts that later.
bool splitKey(const std::string& key, RegCommand* cmd) {
  const auto cut = key.find('\\');
  const std::string root = fold(key.substr(0, cut));
  if (root == "hklm" || root == "hkey_local_machine") {
    cmd->root = RegRoot::LocalMachine;
    cmd->rootName = "HKEY_LOCAL_MACHINE";
  } else if (root == "hkcu" || root == "hkey_current_user") {
    cmd->root = RegRoot::CurrentUser;
    cmd->rootName = "HKEY_CURRENT_USER";
  } else {
    return false;
  }
  // cut + 1 is used only when a backslash was found, so substr stays in range.
  cmd->path = cut == std::string::npos ? "" : regpath::join(regpath::split(key.substr(cut + 1)));
  return true;
}

std::optional<RegType> typeOf(const std::string& name) {
  const std::string t = fold(name);
  if (t == "reg_sz") return RegType::Sz;
  if (t == "reg_dword") return RegType::Dword;
  if (t == "reg_binary") return RegType::Binary;
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ParseResult fail(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

std::optional<std::uint32_t> parseDword(const std::string& text) {
  // "0x" alone is two characters, so it is not treated as hex. It is read as decimal and fails on
  // the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    const int d = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return std::nullopt;
    // For example, "0x1F" gives 1 and then 1*16+15 = 31.
    v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    // The check runs after every digit, so the 64-bit accumulator cannot overflow. "4294967296"
    // fails on its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::optional<std::string> parseBinary(const std::string& text) {
  // An odd length cannot form whole bytes. An empty text passes and yields zero bytes.
  if (text.size() % 2) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Each pair becomes one byte, for example "0AFF" gives 0x0A then 0xFF.
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

std::string formatValue(const RegNamedValue& v) {
  std::string type, data;
  char buf[16];
  switch (v.value.type) {
    case RegType::Sz:
      type = "REG_SZ";
      data = v.value.data;
      break;
    case RegType::Dword:
      type = "REG_DWORD";
      // sixteen bytes hold "0x" plus at most eight hex digits and the terminator.
      std::snprintf(buf, sizeof buf, "0x%x", v.value.asDword());
      data = buf;
      break;
    case RegType::Binary:
      type = "REG_BINARY";
      for (unsigned char b : v.value.data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        data += buf;
      }
      break;
    default:
      type = "REG_NONE";
      break;
  }
  // An empty name is the unnamed value set by /ve, so it prints as (Default).
  return "    " + (v.name.empty() ? std::string("(Default)") : v.name) + "    " + type + "    " + data;
}

ParseResult parse(const std::vector<std::string>& args) {
  if (args.empty()) return fail(kSyntax);
  auto op = operationOf(args[0]);
  if (!op) return fail("ERROR: Invalid operation \"" + args[0] + "\". Use ADD, QUERY or DELETE.\n" +
                       "Type \"ovreg /?\" for usage.");
  RegCommand cmd;
  cmd.operation = *op;
  // Help returns before the key is checked, so any further words are ignored.
  if (*op == Operation::Help) return {cmd, {}};
  if (args.size() < 2) return fail(kSyntax);
  if (!splitKey(args[1], &cmd))
    return fail("ERROR: Invalid key name \"" + args[1] +
                "\". It must begin with HKLM, HKCU, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.");

  std::optional<std::string> typeName, data;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option needs its prefix plus at least one letter, so a lone "/" or "-" is a syntax error.
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) return fail(kSyntax);
    const std::string opt = fold(a.substr(1));
    // next advances i past the consumed argument, so the loop does not read it as an option. At
    // the end of the list it returns nullopt.
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    std::optional<std::string>* slot = nullptr;
    if (opt == "f") {
      cmd.force = true;
    } else if (opt == "ve") {
      // This rejects /ve after /v or after another /ve. The slot check below rejects /v after /ve.
      if (cmd.valueName) return fail(kSyntax);
      cmd.valueName = "";
    } else if (opt == "va" && *op == Operation::Delete) {
      cmd.allValues = true;
    } else if (opt == "v") {
      slot = &cmd.valueName;
    } else if (opt == "t" && *op == Operation::Add) {
      slot = &typeName;
    } else if (opt == "d" && *op == Operation::Add) {
      slot = &data;
    } else {
      return fail(kSyntax);
    }
    if (slot) {
      if (*slot) return fail(kSyntax);  // given twice, or /v with /ve
      *slot = next();
      if (!*slot) return fail(kSyntax);
    }
  }
  // Query takes no /f, /va excludes a value name, and /t or /d need /v or /ve.
  if (cmd.force && *op == Operation::Query) return fail(kSyntax);
  if (cmd.allValues && cmd.valueName) return fail(kSyntax);
  if ((typeName || data) && !cmd.valueName) return fail(kSyntax);
  // Add and delete need a key below the root, while query may name a root alone.
  if (*op != Operation::Query && cmd.path.empty())
    return fail("ERROR: Invalid key name \"" + args[1] + "\". Give a key below the root.");

  // Without /t the type is REG_SZ. An unknown name maps to None, only so that the error below
  // fires.
  const RegType type = typeName ? typeOf(*typeName).value_or(RegType::None) : RegType::Sz;
  if (type == RegType::None)
    return fail("ERROR: Unsupported type \"" + *typeName + "\". Use REG_SZ, REG_DWORD or REG_BINARY.");
  const std::string d = data.value_or("");
  if (type == RegType::Dword) {
    // REG_DWORD without /d stores 0. REG_BINARY and REG_SZ without /d get empty data from the
    // empty string.
    auto v = data ? parseDword(d) : std::optional<std::uint32_t>(0);
    if (!v)
      return fail("ERROR: Invalid REG_DWORD data \"" + d +
                  "\". Give a number from 0 to 4294967295, in decimal or as 0x hex.");
    cmd.value = RegValue::dword(*v);
  } else if (type == RegType::Binary) {
    auto v = parseBinary(d);
    if (!v) return fail("ERROR: Invalid REG_BINARY data \"" + d + "\". Give pairs of hex digits, like 0AFF.");
    cmd.value = RegValue::binary(*v);
  } else {
    // Query and delete also reach here, so they carry an empty text value that the caller can
    // ignore.
    cmd.value = RegValue::text(d);
  }
  return {cmd, {}};
}

const char* usage() {
  return "OVREG Operation [Parameter List]\n"
         "\n"
         "  Operation  [ ADD | QUERY | DELETE ]\n"
         "\n"
         "  ovreg add KEY [/v ValueName | /ve] [/t Type] [/d Data] [/f]\n"
         "  ovreg query KEY [/v ValueName | /ve]\n"
         "  ovreg delete KEY [/v ValueName | /ve | /va] [/f]\n"
         "  ovreg password set      (as root: the security password, asked twice)\n"
         "  ovreg home save         (as root: the customer account's home becomes the template)\n"
         "\n"
         "  KEY    ROOTKEY\\SubKey, ROOTKEY one of HKLM, HKCU, HKEY_LOCAL_MACHINE,\n"
         "         HKEY_CURRENT_USER\n"
         "  /v     the value's name        /ve  the key's unnamed value\n"
         "  /va    every value of the key   /f   no prompt\n"
         "  /t     REG_SZ (default), REG_DWORD or REG_BINARY\n"
         "  /d     the data: text; for REG_DWORD a number, decimal or 0x hex;\n"
         "         for REG_BINARY pairs of hex digits\n"
         "\n"
         "  Without /v, add creates the key and delete removes the key with all its subkeys.\n"
         "  The registry lives in $OV_REGISTRY_DIR (default /var/lib/orvane/registry).\n";
}

}  // namespace ov::ovreg
