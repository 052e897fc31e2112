#pragma once
// The registry on Linux: one SQLite file per hive (HKLM.db, HKCU.db) in one
// directory. Every write is its own synchronous transaction, so a process
// killed mid-way leaves every write that returned. A hive whose file this
// user cannot write is opened read-only and refuses writes with
// AccessDenied; a file that is not a readable registry is logged, read as
// empty and never written (IoError).
#include <string>

#include "platform/ports/log.h"
#include "platform/ports/registry.h"

struct sqlite3;

namespace ov {

class SqliteRegistry : public Registry {
 public:
  static constexpr const char* kDefaultDirectory = "/var/lib/orvane/registry";
  // $OV_REGISTRY_DIR when set and not empty, else kDefaultDirectory.
  static std::string directoryFromEnvironment();
  static const char* fileName(RegRoot root);  // "HKLM.db", "HKCU.db"

  // HKCU belongs to the user: $OV_REGISTRY_DIR when set, else
  // $XDG_DATA_HOME/orvane/registry or ~/.local/share/orvane/registry.
  static std::string userDirectoryFromEnvironment();

  // Both hives in one directory.
  SqliteRegistry(std::string directory, Log& log);
  // HKLM in the machine's directory, HKCU in the user's.
  SqliteRegistry(std::string machineDirectory, std::string userDirectory, Log& log);
  ~SqliteRegistry() override;
  SqliteRegistry(const SqliteRegistry&) = delete;
  SqliteRegistry& operator=(const SqliteRegistry&) = delete;

  RegStatus createKey(RegRoot root, std::string_view path, bool* created) override;
  RegStatus openKey(RegRoot root, std::string_view path, bool write) override;
  RegStatus queryValue(RegRoot root, std::string_view path, std::string_view name,
                       RegValue* out) override;
  RegStatus setValue(RegRoot root, std::string_view path, std::string_view name,
                     const RegValue& value) override;
  RegStatus deleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  RegStatus deleteKey(RegRoot root, std::string_view path) override;
  RegStatus listValues(RegRoot root, std::string_view path, std::vector<RegNamedValue>* out) override;
  RegStatus listSubkeys(RegRoot root, std::string_view path, std::vector<std::string>* out) override;
  RegStatus flushKey(RegRoot root, std::string_view path) override;

  // True when the hive's file is open for writing.
  bool writable(RegRoot root);

 private:
  enum class State { Closed, ReadWrite, ReadOnly, Missing, Broken };
  struct Hive {
    State state = State::Closed;
    sqlite3* db = nullptr;
  };

  Hive& hive(RegRoot root);  // opens the file on first use
  void open(RegRoot root, Hive& h);
  bool prepareSchema(Hive& h, const std::string& file);
  void markBroken(Hive& h, const std::string& file, const std::string& why);
  // Why a write cannot start, or Ok.
  RegStatus writeGate(Hive& h);
  // Ok when the key exists; NotFound, or the logged failure of the lookup.
  RegStatus requireKey(RegRoot root, Hive& h, const std::string& key);
  RegStatus sqlFailure(RegRoot root, int rc, const char* what);
  std::string filePath(RegRoot root) const;
  std::string directoryOf(RegRoot root) const;
  bool keyExists(sqlite3* db, const std::string& folded, int* rc);

  std::string directory_;      // HKLM
  std::string userDirectory_;  // HKCU
  Log& log_;
  Hive hives_[2];
};

}  // namespace ov
