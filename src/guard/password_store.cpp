/*
 * Keeps the security password as an Argon2id hash string in one file. set hashes with libsodium's
 * interactive limits and replaces the file through a temporary file; check and hasPassword read it
 * back through readHash. Anything that reads wrong counts as no hash, so check is false.
 */
#include "guard/password_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace ov::guard {
namespace {

std::optional<std::string> readHash(const std::string& file) {
  // O_NOFOLLOW makes a symbolic link in place of the file fail to open, which counts as no hash.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // One byte more than a hash string can hold stays zero, so the buffer always ends in a NUL.
  char buf[crypto_pwhash_STRBYTES + 1] = {};
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return std::nullopt;
  std::string hash(buf, static_cast<std::size_t>(n));
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\0')) hash.pop_back();
  // A file that does not begin with the Argon2id prefix counts as no hash, so check is false.
  if (hash.rfind("$argon2id$", 0) != 0) return std::nullopt;
  return hash;
}

}  // namespace

PasswordStore::PasswordStore(std::string file) : file_(std::move(file)) {
  // Without the library every hash and check fails: no password is right.
  [[maybe_unused]] const int started = sodium_init();
}

bool PasswordStore::set(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return false;
  const std::string temp = file_ + ".new";
  // The temporary file sits beside the target, so the rename replaces it on the same file system.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const std::string text = std::string(hash) + "\n";
  // fchmod sets 0600 even when an earlier temporary file was left with another mode, since
  // O_CREAT's mode applies only to a new file and passes through the umask.
  const bool written = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(fd) == 0;
  close(fd);
  // rename swaps the whole file in at once; on any failure the temporary file is removed and the
  // old hash stays.
  if (!written || std::rename(temp.c_str(), file_.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool PasswordStore::check(const std::string& typed) const {
  const auto hash = readHash(file_);
  if (!hash) return false;
  return crypto_pwhash_str_verify(hash->c_str(), typed.data(), typed.size()) == 0;
}

bool PasswordStore::hasPassword() const { return readHash(file_).has_value(); }

}  // namespace ov::guard
