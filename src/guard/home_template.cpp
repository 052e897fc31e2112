/*
 * Makes one folder tree equal to another using only directory descriptors, both to save a home
 * folder as root's template and to give it back. Mirror walks the source folder. In the target it
 * first removes entries the source lacks, then brings each source entry over by type: it recurses
 * into folders and replaces changed files and links through a random temporary name and a rename.
 * It counts copies, removals and failures in its public result. mirrorTree checks that both
 * descriptors are folders and records their devices, so mounted file systems are recognised.
 * HomeTemplate::save mirrors the home into "home.new" and swaps it with "home" only when nothing
 * failed; restore mirrors "home" back into the home folder.
 */
#include "guard/home_template.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace ov::guard {
namespace {

// With O_NOFOLLOW a symbolic link in the last path step makes the open fail instead of being
// followed, and O_DIRECTORY refuses anything that is not a folder.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// If an entry became a pipe between its fstatat and this open, O_NONBLOCK makes the open return at
// once instead of waiting for a writer; copyFile then rejects it through its own fstat.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// Deeper folders are not followed (each level holds a descriptor).
constexpr int kMaxDepth = 200;

// A descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  // Copying is deleted so that each descriptor is closed exactly once, by the one Fd that holds
  // it; -1 means none.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The customer chose the names: nothing in them may break a log line.
std::string printable(const std::string& path) {
  std::string out;
  // Bytes below 0x20 and DEL become '?', so a name holding a newline cannot start a log line of
  // its own; the top folder, passed as "", prints as ".".
  for (unsigned char c : path) out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  return out.empty() ? "." : out;
}

// A folder's entries without "." and "..", read through a copy of its
// descriptor so that the original stays usable.
std::vector<std::string> entriesOf(int dir) {
  std::vector<std::string> names;
  // fdopendir takes the descriptor and closedir closes it, so the listing runs on a fresh
  // descriptor for "."; a folder that cannot be opened or read yields no names, and callers then
  // treat it as empty.
  const int copy = openat(dir, ".", kDirFlags);
  DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!d) {
    if (copy >= 0) close(copy);
    return names;
  }
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

std::string readLink(int dir, const std::string& name) {
  // Gives an empty string when the link cannot be read; readlinkat adds no terminator, so the
  // returned length n bounds the string.
  std::vector<char> buf(4096);
  const ssize_t n = readlinkat(dir, name.c_str(), buf.data(), buf.size());
  return n < 0 ? std::string() : std::string(buf.data(), static_cast<std::size_t>(n));
}

bool sameContent(int a, int b) {
  char x[65536], y[65536];
  for (;;) {
    const ssize_t n = read(a, x, sizeof x);
    if (n < 0) return false;
    ssize_t got = 0;
    // For each chunk read from a, exactly as many bytes are read from b, looping over short reads;
    // b ending first means the files differ.
    while (got < n) {
      const ssize_t m = read(b, y + got, static_cast<std::size_t>(n - got));
      if (m <= 0) return false;
      got += m;
    }
    // At the end of a the files match only if b has nothing left: a of 10 bytes against b of 12
    // passes the first chunk, then the one-byte read of b returns 1, so false.
    if (n == 0) return read(b, y, 1) == 0;
    if (std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return false;
  }
}

bool copyContent(int from, int to) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(from, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) return false;
    // Short writes are continued from where they stopped; a write that returns 0 or fails ends the
    // copy as a failure.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buf + done, static_cast<std::size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
  }
}

// A name for a new entry that nothing in the folder has yet.
std::string temporaryName() {
  unsigned char bytes[8] = {};
  // If getrandom fails, a process-wide counter fills the first bytes, so successive calls still
  // give different names; callers rely on O_EXCL or EEXIST to catch a name already taken.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    std::memcpy(bytes, &++counter, sizeof counter);
  }
  std::string name = ".ov-mirror-";
  for (unsigned char b : bytes) {
    const char digits[] = "0123456789abcdef";
    name += digits[b >> 4];
    name += digits[b & 15];
  }
  return name;
}

class Mirror {
 public:
  // The two device numbers belong to the top folders; a folder with a different st_dev is another
  // file system mounted inside.
  Mirror(Log& log, dev_t fromDevice, dev_t toDevice) : log_(log), fromDevice_(fromDevice), toDevice_(toDevice) {}

  void folder(int from, int to, const std::string& path, int depth);
  void remove(int dir, const std::string& name, const std::string& path, int depth);

  MirrorResult result;

 private:
  void entry(int from, int to, const std::string& name, const std::string& path, int depth);
  bool sameFile(int from, int to, const std::string& name, const struct stat& a, const struct stat& b);
  void copyFile(int from, int to, const std::string& name, const std::string& path);
  void copyLink(int from, int to, const std::string& name, const struct stat& a, const std::string& path);
  void fail(const std::string& path, const std::string& what) {
    ++result.failed;
    // The cause is appended only when errno is nonzero, which is why callers set errno to 0 before
    // the calls whose failure they report.
    log_.write("home", printable(path) + ": " + what + (errno ? std::string(": ") + std::strerror(errno) : ""));
  }

  Log& log_;
  dev_t fromDevice_;
  dev_t toDevice_;
};

void Mirror::folder(int from, int to, const std::string& path, int depth) {
  // Extra target entries are removed before source entries are brought over, and depth grows by
  // one for each level below the top.
  const auto wanted = entriesOf(from);
  const std::set<std::string> keep(wanted.begin(), wanted.end());
  for (const auto& name : entriesOf(to))
    if (!keep.count(name)) remove(to, name, path + "/" + name, depth + 1);
  for (const auto& name : wanted) entry(from, to, name, path + "/" + name, depth + 1);
  // The folder's own owner and mode last: a read-only folder is filled first.
  // The owner first, as a change of owner clears the set-id bits.
  struct stat s {};
  errno = 0;
  if (fstat(from, &s) != 0 || fchown(to, s.st_uid, s.st_gid) != 0 || fchmod(to, s.st_mode & 07777) != 0)
    return fail(path, "cannot set the folder's owner and mode");
  // Times are set last because filling the folder changed its modification time; a futimens
  // failure is not counted.
  const timespec times[2] = {s.st_atim, s.st_mtim};
  futimens(to, times);
}

void Mirror::remove(int dir, const std::string& name, const std::string& path, int depth) {
  struct stat st {};
  errno = 0;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // An entry already gone (ENOENT) is not a failure, since removing it was the goal.
    if (errno != ENOENT) fail(path, "cannot look at it");
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (st.st_dev != toDevice_) return fail(path, "another file system is mounted here; left as it is");
    if (depth > kMaxDepth) return fail(path, "folders nested too deep");
    Fd sub(openat(dir, name.c_str(), kDirFlags));
    if (!sub.valid()) return fail(path, "cannot open the folder");
    // Children go first, because AT_REMOVEDIR needs an empty folder; a child that cannot be
    // removed also makes the folder's removal fail, and both are counted.
    for (const auto& n : entriesOf(sub.get())) remove(sub.get(), n, path + "/" + n, depth + 1);
    if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return fail(path, "cannot remove the folder");
  } else if (unlinkat(dir, name.c_str(), 0) != 0) {
    return fail(path, "cannot remove it");
  }
  // Counts one for every removed entry, each child of a removed folder included.
  ++result.removed;
}

void Mirror::entry(int from, int to, const std::string& name, const std::string& path, int depth) {
  struct stat s {}, d {};
  errno = 0;
  if (fstatat(from, name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return fail(path, "cannot look at the original");
  // A missing target leaves have false, so each branch below only creates.
  const bool have = fstatat(to, name.c_str(), &d, AT_SYMLINK_NOFOLLOW) == 0;
  const auto type = s.st_mode & S_IFMT;
  const bool sameType = have && (d.st_mode & S_IFMT) == type;
  if (type == S_IFDIR) {
    if (s.st_dev != fromDevice_) {
      // A file system mounted into the original (a network share, a
      // desktop's virtual folders) is not part of it.
      if (have) remove(to, name, path, depth);
      log_.write("home", printable(path) + ": another file system is mounted there; not copied");
      return;
    }
    if (depth > kMaxDepth) {
      if (have) remove(to, name, path, depth);
      errno = 0;
      return fail(path, "folders nested too deep");
    }
    // A target of another type is removed and the folder made with 0700; folder() later gives it
    // the source's owner and mode.
    if (have && !sameType) remove(to, name, path, depth);
    if (!sameType) {
      if (mkdirat(to, name.c_str(), 0700) != 0) return fail(path, "cannot make the folder");
      ++result.copied;
    }
    Fd a(openat(from, name.c_str(), kDirFlags)), b(openat(to, name.c_str(), kDirFlags));
    if (!a.valid() || !b.valid()) return fail(path, "cannot open the folder");
    struct stat bs {};
    // The target is checked again once opened, because a file system mounted over the name would
    // show another device; it is then left as it is, not descended.
    if (fstat(b.get(), &bs) != 0 || bs.st_dev != toDevice_)
      return fail(path, "another file system is mounted here; left as it is");
    return folder(a.get(), b.get(), path, depth);
  }
  if (type == S_IFREG) {
    if (sameType && sameFile(from, to, name, s, d)) return;
    // A target folder must go first, since renameat cannot put a file over a folder; an entry of
    // any other type is simply replaced by the rename.
    if (have && S_ISDIR(d.st_mode)) remove(to, name, path, depth);
    return copyFile(from, to, name, path);
  }
  if (type == S_IFLNK) {
    // A link counts as unchanged when its owner, group and target text match; link modes are not
    // compared.
    if (sameType && s.st_uid == d.st_uid && s.st_gid == d.st_gid && readLink(from, name) == readLink(to, name))
      return;
    if (have && S_ISDIR(d.st_mode)) remove(to, name, path, depth);
    return copyLink(from, to, name, s, path);
  }
  // Sockets, pipes and devices are not kept.
  if (have) remove(to, name, path, depth);
}

bool Mirror::sameFile(int from, int to, const std::string& name, const struct stat& a, const struct stat& b) {
  // Metadata decides first and content only after; a target with more than one hard link always
  // counts as changed, so it gets a new inode and the other links keep the old data.
  if (a.st_size != b.st_size || (a.st_mode & 07777) != (b.st_mode & 07777) || a.st_uid != b.st_uid ||
      a.st_gid != b.st_gid || b.st_nlink != 1)
    return false;
  Fd x(openat(from, name.c_str(), kFileFlags)), y(openat(to, name.c_str(), kFileFlags));
  return x.valid() && y.valid() && sameContent(x.get(), y.get());
}

// A changed file is replaced, never written in place: its inode may be
// linked from somewhere else.
void Mirror::copyFile(int from, int to, const std::string& name, const std::string& path) {
  errno = 0;
  Fd src(openat(from, name.c_str(), kFileFlags));
  struct stat s {};
  if (!src.valid() || fstat(src.get(), &s) != 0 || !S_ISREG(s.st_mode)) return fail(path, "cannot read the original");
  std::string temp;
  int fd = -1;
  // At most 16 names are tried; O_EXCL refuses an existing name, so nothing already there is
  // opened, and an error other than EEXIST stops the attempts at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temporaryName();
    fd = openat(to, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  Fd dst(fd);
  if (!dst.valid()) return fail(path, "cannot make the new file");
  const timespec times[2] = {s.st_atim, s.st_mtim};
  // Owner before mode, as a change of owner clears set-id bits; times last, because writing the
  // content changed them.
  const bool written = copyContent(src.get(), dst.get()) && fchown(dst.get(), s.st_uid, s.st_gid) == 0 &&
                       fchmod(dst.get(), s.st_mode & 07777) == 0 && futimens(dst.get(), times) == 0;
  // The rename swaps the new file in under the old name in one step; errno is kept across the
  // unlinkat so the log shows why writing failed.
  if (!written || renameat(to, temp.c_str(), to, name.c_str()) != 0) {
    const int why = errno;
    unlinkat(to, temp.c_str(), 0);
    errno = why;
    return fail(path, "cannot write the file");
  }
  ++result.copied;
}

void Mirror::copyLink(int from, int to, const std::string& name, const struct stat& a, const std::string& path) {
  errno = 0;
  const std::string target = readLink(from, name);
  // An empty target is treated as a link that could not be read.
  if (target.empty()) return fail(path, "cannot read the link");
  std::string temp;
  int made = -1;
  for (int attempt = 0; attempt < 16 && made != 0; ++attempt) {
    temp = temporaryName();
    made = symlinkat(target.c_str(), to, temp.c_str());
    if (made != 0 && errno != EEXIST) break;
  }
  if (made != 0) return fail(path, "cannot make the link");
  // The owner is set on the link itself (AT_SYMLINK_NOFOLLOW) before it is renamed over the old
  // name.
  if (fchownat(to, temp.c_str(), a.st_uid, a.st_gid, AT_SYMLINK_NOFOLLOW) != 0 ||
      renameat(to, temp.c_str(), to, name.c_str()) != 0) {
    const int why = errno;
    unlinkat(to, temp.c_str(), 0);
    errno = why;
    return fail(path, "cannot place the link");
  }
  ++result.copied;
}

// Root's own folder: a folder anyone else could change is not trusted.
bool trustedFolder(int fd) {
  struct stat st {};
  // Needs root as owner and no write bit for group or others (mask 022).
  return fstat(fd, &st) == 0 && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

}  // namespace

MirrorResult mirrorTree(int from, int to, Log& log) {
  struct stat a {}, b {};
  if (fstat(from, &a) != 0 || fstat(to, &b) != 0 || !S_ISDIR(a.st_mode) || !S_ISDIR(b.st_mode)) {
    MirrorResult r;
    r.failed = 1;
    log.write("home", "not a folder");
    return r;
  }
  // Both top devices are recorded so Mirror can spot folders mounted inside either tree.
  Mirror m(log, a.st_dev, b.st_dev);
  m.folder(from, to, "", 0);
  return m.result;
}

HomeTemplate::HomeTemplate(std::string folder, Log& log) : folder_(std::move(folder)), log_(log) {}

bool HomeTemplate::exists() const {
  Fd top(open(folder_.c_str(), kDirFlags));
  struct stat st {};
  return top.valid() && trustedFolder(top.get()) && fstatat(top.get(), "home", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

bool HomeTemplate::save(const std::string& home) {
  // The result of mkdir is ignored, as the folder may already exist; the checks below decide.
  mkdir(folder_.c_str(), 0700);
  Fd top(open(folder_.c_str(), kDirFlags));
  if (!top.valid() || !trustedFolder(top.get()) || fchmod(top.get(), 0700) != 0) {
    log_.write("home", "the template folder " + folder_ + " is missing or not root's alone");
    return false;
  }
  Fd source(open(home.c_str(), kDirFlags));
  if (!source.valid()) {
    log_.write("home", "cannot open the home folder " + home + ": " + std::strerror(errno));
    return false;
  }
  // Copied aside first: a failed copy leaves the earlier template as it is.
  struct stat st {};
  // The template folder's device is used for both sides, so clearing leftovers never descends into
  // another mount.
  fstat(top.get(), &st);
  Mirror cleaner(log_, st.st_dev, st.st_dev);
  // A "home.new" left by an interrupted save is removed first; otherwise mkdirat would fail with
  // EEXIST.
  cleaner.remove(top.get(), "home.new", "home.new", 0);
  if (mkdirat(top.get(), "home.new", 0700) != 0) {
    log_.write("home", "cannot make " + folder_ + "/home.new: " + std::strerror(errno));
    return false;
  }
  Fd copy(openat(top.get(), "home.new", kDirFlags));
  // A copy folder that cannot be opened counts as one failure, so it is never placed.
  const MirrorResult r = copy.valid() ? mirrorTree(source.get(), copy.get(), log_) : MirrorResult{0, 0, 1};
  const bool had = fstatat(top.get(), "home", &st, AT_SYMLINK_NOFOLLOW) == 0;
  // With an existing template, RENAME_EXCHANGE swaps both names in one step, so "home" always
  // names a whole tree; afterwards "home.new" holds the old template, or the partial copy on
  // failure, and the next line removes it.
  const bool placed = r.ok() && (had ? renameat2(top.get(), "home.new", top.get(), "home", RENAME_EXCHANGE) == 0
                                     : renameat(top.get(), "home.new", top.get(), "home") == 0);
  cleaner.remove(top.get(), "home.new", "home.new", 0);
  if (!placed) log_.write("home", "the template was not saved; the earlier one is kept");
  return placed;
}

MirrorResult HomeTemplate::restore(const std::string& home) {
  MirrorResult failed;
  failed.failed = 1;
  Fd top(open(folder_.c_str(), kDirFlags));
  Fd source(top.valid() && trustedFolder(top.get()) ? openat(top.get(), "home", kDirFlags) : -1);
  if (!source.valid()) {
    log_.write("home", "no template in " + folder_);
    return failed;
  }
  int fd = open(home.c_str(), kDirFlags);
  // A missing home is made with 0700; mirrorTree then gives the top folder the template's owner
  // and mode.
  if (fd < 0 && errno == ENOENT && mkdir(home.c_str(), 0700) == 0) fd = open(home.c_str(), kDirFlags);
  Fd target(fd);
  if (!target.valid()) {
    log_.write("home", "cannot open the home folder " + home + ": " + std::strerror(errno));
    return failed;
  }
  return mirrorTree(source.get(), target.get(), log_);
}

}  // namespace ov::guard
