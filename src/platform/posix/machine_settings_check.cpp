/*
 * Checks the machine settings folder, and each entry directly inside it, for a trusted owner and
 * no group or other write bits. The first problem found is returned as text; an empty string means
 * none was found. WithoutMachineHive wraps a registry so that the machine hive is refused while
 * every other root reaches the wrapped registry unchanged.
 */
#include "platform/posix/machine_settings_check.h"

#include <dirent.h>
#include <sys/stat.h>

namespace ov {
namespace {

std::string problemWith(const std::string& path, const struct stat& st, uid_t alsoTrusted) {
  // Only root or alsoTrusted may own the folder or an entry.
  if (st.st_uid != 0 && st.st_uid != alsoTrusted) return path + " is not owned by root";
  // Mode 0664 fails here because of S_IWGRP; 0644 passes.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + " is writable by other users";
  return {};
}

}  // namespace

std::string machineSettingsProblem(const std::string& directory, uid_t alsoTrusted) {
  struct stat st {};
  // lstat does not follow links, so a folder that is a symbolic link fails the directory test
  // below.
  if (lstat(directory.c_str(), &st) != 0) return {};  // no settings yet: the defaults
  if (!S_ISDIR(st.st_mode)) return directory + " is not a folder";
  if (auto p = problemWith(directory, st, alsoTrusted); !p.empty()) return p;
  DIR* dir = opendir(directory.c_str());
  // A folder that cannot be opened yields no problem.
  if (!dir) return {};
  std::string problem;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = directory + "/" + name;
    // An entry that vanished after readdir listed it is skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) problem = path + " is a symbolic link";
    else problem = problemWith(path, st, alsoTrusted);
    // The scan stops at the first problem. Subfolders get the owner and mode test themselves, but
    // their contents are not read.
    if (!problem.empty()) break;
  }
  closedir(dir);
  return problem;
}

// HKLM gets AccessDenied without reaching the inner registry; other roots are forwarded with the
// same arguments.
#define OV_FORWARD_UNLESS_MACHINE(call) \
  return root == RegRoot::LocalMachine ? RegStatus::AccessDenied : inner_.call

RegStatus WithoutMachineHive::createKey(RegRoot root, std::string_view path, bool* created) {
  OV_FORWARD_UNLESS_MACHINE(createKey(root, path, created));
}
RegStatus WithoutMachineHive::openKey(RegRoot root, std::string_view path, bool write) {
  OV_FORWARD_UNLESS_MACHINE(openKey(root, path, write));
}
RegStatus WithoutMachineHive::queryValue(RegRoot root, std::string_view path, std::string_view name, RegValue* out) {
  OV_FORWARD_UNLESS_MACHINE(queryValue(root, path, name, out));
}
RegStatus WithoutMachineHive::setValue(RegRoot root, std::string_view path, std::string_view name,
                                       const RegValue& value) {
  OV_FORWARD_UNLESS_MACHINE(setValue(root, path, name, value));
}
RegStatus WithoutMachineHive::deleteValue(RegRoot root, std::string_view path, std::string_view name) {
  OV_FORWARD_UNLESS_MACHINE(deleteValue(root, path, name));
}
RegStatus WithoutMachineHive::deleteKey(RegRoot root, std::string_view path) {
  OV_FORWARD_UNLESS_MACHINE(deleteKey(root, path));
}
RegStatus WithoutMachineHive::listValues(RegRoot root, std::string_view path, std::vector<RegNamedValue>* out) {
  OV_FORWARD_UNLESS_MACHINE(listValues(root, path, out));
}
RegStatus WithoutMachineHive::listSubkeys(RegRoot root, std::string_view path, std::vector<std::string>* out) {
  OV_FORWARD_UNLESS_MACHINE(listSubkeys(root, path, out));
}
RegStatus WithoutMachineHive::flushKey(RegRoot root, std::string_view path) {
  OV_FORWARD_UNLESS_MACHINE(flushKey(root, path));
}

#undef OV_FORWARD_UNLESS_MACHINE

}  // namespace ov
