// ovreg: reads and writes the workstation's registry files from a shell,
// and sets the security password (as its hash, for the guard service).
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "guard/password_store.h"
#include "platform/build_mode/build_mode.h"
#include "platform/ports/registry_path.h"
#include "platform/posix/sqlite_registry.h"
#include "home_command.h"
#include "reg_command.h"

namespace ov::ovreg {
namespace {

// Printed after every successful add, delete and password change.
const char* const kDone = "The operation completed successfully.";

class StderrLog : public Log {
 public:
  void write(const std::string& where, const std::string& what) override {
    std::cerr << "ovreg: " << where << ": " << what << "\n";
  }
};

// Maps a registry status to one error line and always returns 1, so callers can return its result
// directly.
int failure(RegStatus status) {
  switch (status) {
    case RegStatus::NotFound:
      std::cerr << "ERROR: The system was unable to find the specified registry key or value.\n";
      break;
    case RegStatus::AccessDenied: std::cerr << "ERROR: Access is denied.\n"; break;
    case RegStatus::HasSubkeys: std::cerr << "ERROR: The key has subkeys.\n"; break;
    case RegStatus::BadArgument: std::cerr << "ERROR: Invalid key or value name.\n"; break;
    default: std::cerr << "ERROR: The registry file could not be read or written.\n"; break;
  }
  return 1;
}

// Asks on the terminal; anything but yes keeps the registry as it is.
bool confirmed(const RegCommand& cmd, const std::string& question) {
  if (cmd.force) return true;
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  // End of input counts as an empty answer, which is a no.
  if (!std::getline(std::cin, answer)) answer.clear();
  // Only these five spellings count as yes; "YES " with a trailing space, or "ok", cancels.
  const bool yes = answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
  if (!yes) std::cout << "The operation was cancelled by the user.\n";
  return yes;
}

std::string displayName(const std::string& name) { return name.empty() ? "(Default)" : name; }

// The security password is never written in clear: only its hash is kept,
// by `ovreg password set`, where customers cannot read it.
bool isSecurityPassword(const RegCommand& cmd) {
  // Matches the value named window under the NetConfig key of the local machine root; both sides
  // go through regpath::fold before comparing, so spellings that fold alike match.
  return cmd.root == RegRoot::LocalMachine && cmd.valueName && regpath::fold(*cmd.valueName) == "window" &&
         regpath::fold(cmd.path) == regpath::fold(Settings::configPath("NetConfig"));
}

int add(Registry& reg, const RegCommand& cmd) {
  if (isSecurityPassword(cmd)) {
    std::cerr << "ERROR: The security password is not kept in the registry. Set it with: ovreg password set\n";
    return 1;
  }
  // The key is created first, so an add without a value name only makes sure the key exists.
  if (RegStatus st = reg.createKey(cmd.root, cmd.path, nullptr); st != RegStatus::Ok) return failure(st);
  if (cmd.valueName) {
    RegValue old;
    // Confirmation is asked only when the value already exists, and force skips it.
    if (reg.queryValue(cmd.root, cmd.path, *cmd.valueName, &old) == RegStatus::Ok &&
        !confirmed(cmd, "Value " + displayName(*cmd.valueName) + " exists, overwrite"))
      return 1;
    if (RegStatus st = reg.setValue(cmd.root, cmd.path, *cmd.valueName, cmd.value); st != RegStatus::Ok)
      return failure(st);
  }
  std::cout << kDone << "\n";
  return 0;
}

// The value's name as it was first written.
std::string storedName(Registry& reg, const RegCommand& cmd) {
  std::vector<RegNamedValue> values;
  // The listing's status is not checked; with no match, the name as typed is returned.
  reg.listValues(cmd.root, cmd.path, &values);
  for (const auto& v : values)
    if (regpath::fold(v.name) == regpath::fold(*cmd.valueName)) return v.name;
  return *cmd.valueName;
}

int query(Registry& reg, const RegCommand& cmd) {
  if (cmd.valueName) {
    RegValue v;
    if (RegStatus st = reg.queryValue(cmd.root, cmd.path, *cmd.valueName, &v); st != RegStatus::Ok)
      return failure(st);
    // Prints the value under the name it was stored with, not the spelling typed on the command
    // line.
    std::cout << "\n" << cmd.fullKey() << "\n" << formatValue({storedName(reg, cmd), v}) << "\n\n";
    return 0;
  }
  std::vector<RegNamedValue> values;
  std::vector<std::string> subkeys;
  if (RegStatus st = reg.listValues(cmd.root, cmd.path, &values); st != RegStatus::Ok) return failure(st);
  if (RegStatus st = reg.listSubkeys(cmd.root, cmd.path, &subkeys); st != RegStatus::Ok) return failure(st);
  std::cout << "\n" << cmd.fullKey() << "\n";
  for (const auto& v : values) std::cout << formatValue(v) << "\n";
  // A blank line separates values from subkeys only when subkeys exist.
  if (!subkeys.empty()) std::cout << "\n";
  for (const auto& k : subkeys) std::cout << cmd.fullKey() << "\\" << k << "\n";
  return 0;
}

// Removes a key with everything below it.
RegStatus deleteTree(Registry& reg, RegRoot root, const std::string& path) {
  std::vector<std::string> subkeys;
  if (RegStatus st = reg.listSubkeys(root, path, &subkeys); st != RegStatus::Ok) return st;
  for (const auto& k : subkeys)
    if (RegStatus st = deleteTree(reg, root, path + "\\" + k); st != RegStatus::Ok) return st;
  return reg.deleteKey(root, path);
}

int remove(Registry& reg, const RegCommand& cmd) {
  // Opening the key first reports a missing key before any question is asked.
  if (RegStatus st = reg.openKey(cmd.root, cmd.path, false); st != RegStatus::Ok) return failure(st);
  RegStatus st;
  if (cmd.valueName) {
    RegValue v;
    if ((st = reg.queryValue(cmd.root, cmd.path, *cmd.valueName, &v)) != RegStatus::Ok) return failure(st);
    if (!confirmed(cmd, "Delete the registry value " + displayName(*cmd.valueName))) return 1;
    st = reg.deleteValue(cmd.root, cmd.path, *cmd.valueName);
  } else if (cmd.allValues) {
    if (!confirmed(cmd, "Delete all values under the registry key " + cmd.fullKey())) return 1;
    std::vector<RegNamedValue> values;
    st = reg.listValues(cmd.root, cmd.path, &values);
    for (const auto& v : values)
      if (st == RegStatus::Ok) st = reg.deleteValue(cmd.root, cmd.path, v.name);
  } else {
    if (!confirmed(cmd, "Permanently delete the registry key " + cmd.fullKey())) return 1;
    st = deleteTree(reg, cmd.root, cmd.path);
  }
  if (st != RegStatus::Ok) return failure(st);
  std::cout << kDone << "\n";
  return 0;
}

// One line from the terminal without echo (or from a pipe as it is).
bool readSecret(const char* prompt, std::string& out) {
  std::cerr << prompt << std::flush;
  termios old{};
  // tcgetattr fails when input is not a terminal, so echo is left alone and a piped line is read
  // as it is.
  const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards any input typed before the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, out));
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // With echo off, the user's Enter printed nothing, so a newline is written here.
    std::cerr << "\n";
  }
  return ok;
}

// ovreg password set: asks twice, then stores the hash for the guard service.
int setPassword() {
  std::string file = guard::kDefaultPasswordFile;
  const char* other = std::getenv("OV_PASSWORD_FILE");
  if (developmentBuild() && other && *other) file = other;
  // The root check covers only the default file; a development build pointed elsewhere by
  // OV_PASSWORD_FILE runs as any user.
  if (geteuid() != 0 && file == guard::kDefaultPasswordFile) {
    std::cerr << "ERROR: Access is denied. Run as root.\n";
    return 1;
  }
  std::string first, second;
  if (!readSecret("New security password: ", first) || !readSecret("Again: ", second)) {
    std::cerr << "ERROR: No password was given.\n";
    return 1;
  }
  if (first != second) {
    std::cerr << "ERROR: The two passwords differ; nothing was changed.\n";
    return 1;
  }
  const std::string folder = file.substr(0, file.rfind('/'));
  // The folder is created with mode 0700 so only its owner reads it; when it already exists, mkdir
  // fails and the folder is kept.
  if (!folder.empty()) mkdir(folder.c_str(), 0700);
  if (!guard::PasswordStore(file).set(first)) {
    std::cerr << "ERROR: The password could not be stored in " << file << ".\n";
    return 1;
  }
  std::cout << kDone << "\n";
  return 0;
}

int run(const std::vector<std::string>& args) {
  // The two-word commands password set and home save are matched before the general parser sees
  // the arguments.
  if (args.size() == 2 && args[0] == "password" && args[1] == "set") return setPassword();
  if (args.size() == 2 && args[0] == "home" && args[1] == "save") return saveHomeTemplate();
  ParseResult parsed = parse(args);
  if (!parsed.command) {
    std::cerr << parsed.error << "\n";
    return 1;
  }
  const RegCommand& cmd = *parsed.command;
  // Help is answered before the registry is opened, so it needs no registry.
  if (cmd.operation == Operation::Help) {
    std::cout << usage();
    return 0;
  }
  StderrLog log;
  SqliteRegistry reg(SqliteRegistry::directoryFromEnvironment(), SqliteRegistry::userDirectoryFromEnvironment(), log);
  switch (cmd.operation) {
    case Operation::Add: return add(reg, cmd);
    case Operation::Query: return query(reg, cmd);
    case Operation::Delete: return remove(reg, cmd);
    case Operation::Help: break;
  }
  // Reached only for Help, which was already answered above, or for an operation the switch does
  // not list.
  return 1;
}

}  // namespace
}  // namespace ov::ovreg

int main(int argc, char** argv) {
  // argv[0] is dropped, so args holds only the words after the program name.
  return ov::ovreg::run(std::vector<std::string>(argv + 1, argv + argc));
}
