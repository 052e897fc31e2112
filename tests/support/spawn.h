#pragma once
// Starting a test's helper programs with posix_spawn.
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ov::testsupport {

// This process's environment with `overrides` ("NAME=value") put in place of
// the variables of the same names.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& o : overrides) replaced = replaced || o.rfind(name, 0) == 0;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), overrides.begin(), overrides.end());
  return out;
}

// Spawns argv[0] with the arguments and environment given; the pid, or 0.
inline pid_t spawnProgram(std::vector<std::string> argv, std::vector<std::string> env,
                          const posix_spawn_file_actions_t* actions) {
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) return 0;
  return pid;
}

}  // namespace ov::testsupport
