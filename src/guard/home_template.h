#pragma once
// The customer account's home folder as staff prepared it, kept by root and
// given back at the end of every customer session: files the customer added
// are removed, changed ones restored, modes and owners set as they were.
//
// Both directions make one tree equal to another through directory
// descriptors only (openat with O_NOFOLLOW, fstatat and unlinkat without
// following): a symbolic link is copied or removed as a link, never
// followed, so nothing outside the two trees is read or changed. A file is
// never rewritten in place; a changed one is replaced by a new file, so a
// hard link to a file elsewhere cannot carry a write out of the home.
#include <string>

#include "platform/ports/log.h"

namespace ov::guard {

struct MirrorResult {
  int copied = 0;   // files, links and folders made or replaced
  int removed = 0;  // entries that were not in the source
  int failed = 0;   // entries that could not be made equal (logged)
  bool ok() const { return failed == 0; }
};

class HomeTemplate {
 public:
  static constexpr const char* kDefaultFolder = "/var/lib/orvane/home-template";

  // folder: root's folder (mode 0700) that holds the copy in "home".
  HomeTemplate(std::string folder, Log& log);

  bool exists() const;
  // Replaces the template with a copy of home. False (logged) on failure;
  // the earlier template then stays.
  bool save(const std::string& home);
  // Makes home equal to the template.
  MirrorResult restore(const std::string& home);

 private:
  std::string folder_;
  Log& log_;
};

// Makes the folder `to` equal to the folder `from` (both already open, as
// directory descriptors), the top folder's own mode and owner included.
MirrorResult mirrorTree(int from, int to, Log& log);

}  // namespace ov::guard
