/*
 * Keeps a registry in one SQLite file per hive. hive() opens each file on first use through open()
 * and prepareSchema(), and records the result in the hive's State. Each operation then looks up
 * its key with requireKey/keyExists and passes writes through writeGate. Writes of more than one
 * statement run inside a Transaction, so either every row lands or none does. Paths reach SQL only
 * in folded form, while stored names keep the spelling they were first written with; sqlFailure
 * logs each SQLite error and maps it to a RegStatus.
 */
#include "platform/posix/sqlite_registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ports/registry_path.h"

namespace ov {
namespace {

// Keys by folded full path ("" is the root, never stored) with the parent's
// folded path and the leaf name as first written; values by key and folded
// name with the name as first written.
constexpr int kSchemaVersion = 1;
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  path TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key TEXT NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

// A prepared statement that finalizes itself.
class Stmt {
 public:
  // rc_ keeps the first failure; after a failed prepare SQLite leaves st_ null, and finalizing a
  // null statement does nothing.
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  int rc() const { return rc_; }
  // Once rc_ holds an error, later binds and step() are skipped, so a chain of binds reports its
  // first failure through rc(). SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need
  // only live for the call.
  Stmt& bind(int i, std::string_view text) {
    if (ok()) rc_ = sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bindBlob(int i, std::string_view bytes) {
    // A zero-length blob still binds as a blob, not as NULL.
    if (ok()) rc_ = sqlite3_bind_blob(st_, i, bytes.empty() ? "" : bytes.data(),
                                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, std::int64_t v) {
    if (ok()) rc_ = sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (!ok()) return rc_;
    int r = sqlite3_step(st_);
    // Only real errors are stored, so after a failed step rc() gives the code that callers pass to
    // sqlFailure.
    if (r != SQLITE_ROW && r != SQLITE_DONE) rc_ = r;
    return r;
  }
  // Reads the column as a blob, so embedded NUL bytes in value data survive and the length comes
  // from the column, not from a terminator; a NULL or zero-length column gives an empty string.
  std::string text(int col) const {
    auto* p = static_cast<const char*>(sqlite3_column_blob(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }

 private:
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_OK;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout. Any return
  // before commit() rolls back in the destructor, so a write method that fails half-way leaves
  // nothing behind.
  explicit Transaction(sqlite3* db) : db_(db) {
    rc_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  ~Transaction() {
    if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  int rc() const { return rc_; }
  int commit() {
    done_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_;
  int rc_;
  bool done_ = false;
};

// access() checks against the real user and group ids of the process.
bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }
bool canWrite(const std::string& p) { return ::access(p.c_str(), W_OK) == 0; }

// Creates every prefix that ends before a '/' and then the whole path, ignoring failures such as
// directories that already exist; "/a/b" gives mkdir("/a") then mkdir("/a/b"). Starting at 1 skips
// the empty prefix of an absolute path.
void makeDirectories(const std::string& dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i)
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
}

// The key rows and every lookup use this one form, so spellings that regpath folds alike name the
// same key.
std::string folded(std::string_view path) { return regpath::fold(regpath::join(regpath::split(path))); }

}  // namespace

std::string SqliteRegistry::directoryFromEnvironment() {
  const char* dir = std::getenv("OV_REGISTRY_DIR");
  return dir && *dir ? std::string(dir) : std::string(kDefaultDirectory);
}

const char* SqliteRegistry::fileName(RegRoot root) {
  return root == RegRoot::LocalMachine ? "HKLM.db" : "HKCU.db";
}

// With HOME unset or empty the base is /tmp; HOME=/home/u gives
// /home/u/.local/share/orvane/registry.
std::string SqliteRegistry::userDirectoryFromEnvironment() {
  const char* dir = std::getenv("OV_REGISTRY_DIR");
  if (dir && *dir) return dir;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/orvane/registry";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/orvane/registry";
}

// directory_ is declared before userDirectory_, so it is initialised with the copy before the move
// empties the argument.
SqliteRegistry::SqliteRegistry(std::string directory, Log& log)
    : directory_(directory), userDirectory_(std::move(directory)), log_(log) {}

SqliteRegistry::SqliteRegistry(std::string machineDirectory, std::string userDirectory, Log& log)
    : directory_(std::move(machineDirectory)), userDirectory_(std::move(userDirectory)), log_(log) {}

// Closing a null handle, as left by Missing or Broken hives, does nothing.
SqliteRegistry::~SqliteRegistry() {
  for (auto& h : hives_) sqlite3_close_v2(h.db);
}

std::string SqliteRegistry::directoryOf(RegRoot root) const {
  return root == RegRoot::LocalMachine ? directory_ : userDirectory_;
}

std::string SqliteRegistry::filePath(RegRoot root) const { return directoryOf(root) + "/" + fileName(root); }

// The root's integer value indexes the two-element hives_. Only Closed and Missing hives are
// opened again; ReadWrite, ReadOnly and Broken stay as they are for the object's lifetime.
SqliteRegistry::Hive& SqliteRegistry::hive(RegRoot root) {
  Hive& h = hives_[static_cast<int>(root)];
  // A missing file may have been created since by another program.
  if (h.state == State::Closed || (h.state == State::Missing && exists(filePath(root)))) open(root, h);
  return h;
}

// Every path out of this sets a state other than Closed. The "cannot be created" message is logged
// only on the first attempt, not on each retry of a Missing hive.
void SqliteRegistry::open(RegRoot root, Hive& h) {
  const std::string file = filePath(root);
  const bool firstTry = h.state == State::Closed;
  const std::string directory = directoryOf(root);
  makeDirectories(directory);
  const bool present = exists(file);
  // A file that is present but that this user cannot write is opened read-only; an absent file in
  // a directory the user cannot write leaves the hive Missing.
  const bool writable = canWrite(directory) && (!present || canWrite(file));
  if (!present && !writable) {
    h.state = State::Missing;
    if (firstTry) log_.write("registry", file + " does not exist and cannot be created by this user");
    return;
  }
  const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  int rc = sqlite3_open_v2(file.c_str(), &h.db, flags, nullptr);
  // SQLite can hand back a handle even when opening fails; markBroken closes it.
  if (rc != SQLITE_OK) {
    markBroken(h, file, sqlite3_errstr(rc));
    return;
  }
  sqlite3_busy_timeout(h.db, 5000);
  h.state = writable ? State::ReadWrite : State::ReadOnly;
  prepareSchema(h, file);
}

bool SqliteRegistry::prepareSchema(Hive& h, const std::string& file) {
  {
    // quick_check(1) yields the single row "ok" for a sound file; any other text or an error marks
    // the hive Broken.
    Stmt check(h.db, "PRAGMA quick_check(1)");
    int r = check.step();
    if (r != SQLITE_ROW || check.text(0) != "ok") {
      markBroken(h, file, r == SQLITE_ROW ? check.text(0) : sqlite3_errstr(check.rc()));
      return false;
    }
  }
  // The statement must be finished before the schema transaction: a pending
  // read keeps a shared lock, and two programs opening a fresh file at once
  // would each wait for the other's until the busy timeout.
  int schemaVersion = -1;
  {
    Stmt version(h.db, "PRAGMA user_version");
    if (version.step() == SQLITE_ROW) schemaVersion = static_cast<int>(version.integer(0));
  }
  if (schemaVersion < 0 || schemaVersion > kSchemaVersion) {
    markBroken(h, file, "unknown format version");
    return false;
  }
  const bool fresh = schemaVersion == 0;
  if (h.state == State::ReadOnly) {
    // The file exists, so hive() will try it again on every later call and find the tables once a
    // writer has made them.
    if (fresh) {  // an empty file that nobody has written yet
      sqlite3_close_v2(h.db);
      h.db = nullptr;
      h.state = State::Missing;
    }
    return true;
  }
  // DELETE journaling with FULL sync is what puts each committed write on disk before commit
  // returns, which flushKey relies on. Failures here are not checked.
  sqlite3_exec(h.db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  sqlite3_exec(h.db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  // Under the write lock with IF NOT EXISTS, a second program creating the same fresh file finds
  // the tables already there.
  if (fresh) {
    Transaction t(h.db);
    int rc = t.rc() == SQLITE_OK ? sqlite3_exec(h.db, kSchema, nullptr, nullptr, nullptr) : t.rc();
    if (rc == SQLITE_OK) rc = t.commit();
    if (rc != SQLITE_OK) {
      markBroken(h, file, std::string("cannot create tables: ") + sqlite3_errstr(rc));
      return false;
    }
  }
  return true;
}

// With db null, reads see no keys except the root and no values, and writeGate turns writes into
// IoError; hive() never reopens a Broken hive.
void SqliteRegistry::markBroken(Hive& h, const std::string& file, const std::string& why) {
  sqlite3_close_v2(h.db);
  h.db = nullptr;
  h.state = State::Broken;
  log_.write("registry", file + " is not a readable registry (" + why +
                             "); reading it as empty and leaving the file untouched");
}

bool SqliteRegistry::writable(RegRoot root) { return hive(root).state == State::ReadWrite; }

// Any other state, in practice ReadOnly or Missing, since open() never leaves Closed, refuses
// writes as AccessDenied.
RegStatus SqliteRegistry::writeGate(Hive& h) {
  switch (h.state) {
    case State::ReadWrite: return RegStatus::Ok;
    case State::Broken: return RegStatus::IoError;
    default: return RegStatus::AccessDenied;
  }
}

RegStatus SqliteRegistry::sqlFailure(RegRoot root, int rc, const char* what) {
  // Extended result codes keep their primary code in the low 8 bits, so every read-only variant
  // maps to AccessDenied.
  const int primary = rc & 0xFF;
  log_.write("registry", std::string(what) + " in " + filePath(root) + " failed: " + sqlite3_errstr(rc));
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
    return RegStatus::AccessDenied;
  return RegStatus::IoError;
}

// The root always exists, even with no file. A null db gives false with rc still OK, which callers
// turn into NotFound; rc is set only on a real SQLite error.
bool SqliteRegistry::keyExists(sqlite3* db, const std::string& foldedPath, int* rc) {
  *rc = SQLITE_OK;
  if (foldedPath.empty()) return true;
  if (!db) return false;
  Stmt s(db, "SELECT 1 FROM keys WHERE path = ?");
  s.bind(1, foldedPath);
  int r = s.step();
  if (r != SQLITE_ROW && r != SQLITE_DONE) *rc = r;
  return r == SQLITE_ROW;
}

// An existing key returns Ok before writeGate, so creating it succeeds even in a read-only hive.
RegStatus SqliteRegistry::createKey(RegRoot root, std::string_view path, bool* created) {
  auto parts = regpath::split(path);
  if (parts.empty()) return RegStatus::BadArgument;
  Hive& h = hive(root);
  const std::string full = folded(path);
  int rc;
  if (keyExists(h.db, full, &rc)) {
    if (created) *created = false;
    return RegStatus::Ok;
  }
  if (rc != SQLITE_OK) return sqlFailure(root, rc, "reading a key");
  if (RegStatus gate = writeGate(h); gate != RegStatus::Ok) return gate;

  Transaction t(h.db);
  if (t.rc() != SQLITE_OK) return sqlFailure(root, t.rc(), "creating a key");
  std::string prefix;
  bool madeLast = false;
  // Each prefix is inserted with OR IGNORE, so missing ancestors are created and existing ones
  // left alone. For "A\B" with A already present, "a" changes nothing and "a\b" changes one row,
  // so created is true. A root-level key gets parent "". An early return here rolls back through
  // the Transaction.
  for (const auto& part : parts) {
    std::string parent = prefix;
    prefix += (prefix.empty() ? "" : "\\") + regpath::fold(part);
    Stmt ins(h.db, "INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?, ?, ?)");
    ins.bind(1, prefix).bind(2, parent).bind(3, part);
    if (ins.step() != SQLITE_DONE) return sqlFailure(root, ins.rc(), "creating a key");
    madeLast = sqlite3_changes(h.db) == 1;
  }
  if (int c = t.commit(); c != SQLITE_OK) return sqlFailure(root, c, "creating a key");
  if (created) *created = madeLast;
  return RegStatus::Ok;
}

RegStatus SqliteRegistry::requireKey(RegRoot root, Hive& h, const std::string& key) {
  int rc;
  if (keyExists(h.db, key, &rc)) return RegStatus::Ok;
  return rc == SQLITE_OK ? RegStatus::NotFound : sqlFailure(root, rc, "reading a key");
}

// The key is checked before the gate, so a missing key gives NotFound even in a read-only hive;
// nothing stays open afterwards.
RegStatus SqliteRegistry::openKey(RegRoot root, std::string_view path, bool write) {
  Hive& h = hive(root);
  if (RegStatus st = requireKey(root, h, folded(path)); st != RegStatus::Ok) return st;
  return write ? writeGate(h) : RegStatus::Ok;
}

// Nothing checks that the key exists: a missing key reads as NotFound, just as a missing value
// does. `out` may be null to test for existence alone.
RegStatus SqliteRegistry::queryValue(RegRoot root, std::string_view path, std::string_view name,
                                     RegValue* out) {
  Hive& h = hive(root);
  if (!h.db) return RegStatus::NotFound;
  Stmt s(h.db, "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
  s.bind(1, folded(path)).bind(2, regpath::fold(name));
  int r = s.step();
  if (r == SQLITE_DONE) return RegStatus::NotFound;
  if (r != SQLITE_ROW) return sqlFailure(root, s.rc(), "reading a value");
  if (out) *out = RegValue{static_cast<RegType>(s.integer(0)), s.text(1)};
  return RegStatus::Ok;
}

RegStatus SqliteRegistry::setValue(RegRoot root, std::string_view path, std::string_view name,
                                   const RegValue& value) {
  Hive& h = hive(root);
  const std::string key = folded(path);
  if (RegStatus st = requireKey(root, h, key); st != RegStatus::Ok) return st;
  if (RegStatus gate = writeGate(h); gate != RegStatus::Ok) return gate;

  Transaction t(h.db);
  if (t.rc() != SQLITE_OK) return sqlFailure(root, t.rc(), "writing a value");
  // The key is checked again under the write lock, because another program may have deleted it
  // between requireKey and BEGIN IMMEDIATE.
  if (int rc; !keyExists(h.db, key, &rc)) return RegStatus::NotFound;  // deleted meanwhile
  // On conflict only type and data change, so the name keeps the spelling it was first written
  // with.
  Stmt s(h.db,
         "INSERT INTO vals(key, folded, name, type, data) VALUES(?, ?, ?, ?, ?) "
         "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.bind(1, key).bind(2, regpath::fold(name)).bind(3, name);
  s.bind(4, static_cast<std::int64_t>(value.type)).bindBlob(5, value.data);
  if (s.step() != SQLITE_DONE) return sqlFailure(root, s.rc(), "writing a value");
  if (int c = t.commit(); c != SQLITE_OK) return sqlFailure(root, c, "writing a value");
  return RegStatus::Ok;
}

// A single statement runs in autocommit, so no explicit transaction is needed. When no row
// changes, the result is NotFound.
RegStatus SqliteRegistry::deleteValue(RegRoot root, std::string_view path, std::string_view name) {
  Hive& h = hive(root);
  const std::string key = folded(path);
  if (RegStatus st = requireKey(root, h, key); st != RegStatus::Ok) return st;
  if (RegStatus gate = writeGate(h); gate != RegStatus::Ok) return gate;
  Stmt s(h.db, "DELETE FROM vals WHERE key = ? AND folded = ?");
  s.bind(1, key).bind(2, regpath::fold(name));
  if (s.step() != SQLITE_DONE) return sqlFailure(root, s.rc(), "deleting a value");
  return sqlite3_changes(h.db) ? RegStatus::Ok : RegStatus::NotFound;
}

RegStatus SqliteRegistry::deleteKey(RegRoot root, std::string_view path) {
  if (regpath::split(path).empty()) return RegStatus::BadArgument;
  Hive& h = hive(root);
  const std::string key = folded(path);
  if (RegStatus st = requireKey(root, h, key); st != RegStatus::Ok) return st;
  if (RegStatus gate = writeGate(h); gate != RegStatus::Ok) return gate;

  // Checking for children and deleting the values and then the key all happen under one lock, so
  // no values are left without their key and no child can appear between the check and the delete.
  Transaction t(h.db);
  if (t.rc() != SQLITE_OK) return sqlFailure(root, t.rc(), "deleting a key");
  Stmt child(h.db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
  child.bind(1, key);
  int r = child.step();
  if (r == SQLITE_ROW) return RegStatus::HasSubkeys;
  if (r != SQLITE_DONE) return sqlFailure(root, child.rc(), "deleting a key");
  Stmt vals(h.db, "DELETE FROM vals WHERE key = ?");
  vals.bind(1, key);
  Stmt self(h.db, "DELETE FROM keys WHERE path = ?");
  self.bind(1, key);
  if (vals.step() != SQLITE_DONE) return sqlFailure(root, vals.rc(), "deleting a key");
  if (self.step() != SQLITE_DONE) return sqlFailure(root, self.rc(), "deleting a key");
  if (int c = t.commit(); c != SQLITE_OK) return sqlFailure(root, c, "deleting a key");
  return RegStatus::Ok;
}

RegStatus SqliteRegistry::listValues(RegRoot root, std::string_view path,
                                     std::vector<RegNamedValue>* out) {
  Hive& h = hive(root);
  const std::string key = folded(path);
  if (RegStatus st = requireKey(root, h, key); st != RegStatus::Ok) return st;
  // `out` is cleared only once the key is known to exist; on failure it is left as it was. The
  // root of a hive with no file lists as empty.
  out->clear();
  if (!h.db) return RegStatus::Ok;
  Stmt s(h.db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY folded");
  s.bind(1, key);
  int r;
  while ((r = s.step()) == SQLITE_ROW)
    out->push_back({s.text(0), RegValue{static_cast<RegType>(s.integer(1)), s.text(2)}});
  return r == SQLITE_DONE ? RegStatus::Ok : sqlFailure(root, s.rc(), "listing values");
}

RegStatus SqliteRegistry::listSubkeys(RegRoot root, std::string_view path,
                                      std::vector<std::string>* out) {
  Hive& h = hive(root);
  const std::string key = folded(path);
  if (RegStatus st = requireKey(root, h, key); st != RegStatus::Ok) return st;
  out->clear();
  if (!h.db) return RegStatus::Ok;
  // Siblings share their parent's prefix, so ordering by path orders them by folded leaf name,
  // while the names returned keep their first spelling.
  Stmt s(h.db, "SELECT name FROM keys WHERE parent = ? ORDER BY path");
  s.bind(1, key);
  int r;
  while ((r = s.step()) == SQLITE_ROW) out->push_back(s.text(0));
  return r == SQLITE_DONE ? RegStatus::Ok : sqlFailure(root, s.rc(), "listing keys");
}

// Only checks that the key exists.
RegStatus SqliteRegistry::flushKey(RegRoot root, std::string_view path) {
  // Every write is already on disk when it returns.
  return openKey(root, path, false);
}

}  // namespace ov
