// The registry contract on the in-memory and the SQLite registry.
#include <gtest/gtest.h>

#include <memory>

#include "platform/fake/fake_system.h"
#include "platform/fake/memory_registry.h"
#include "platform/posix/sqlite_registry.h"
#include "registry_contract.h"
#include "temp_dir.h"

namespace ov {
namespace {

struct MemoryAdapter {
  fake::MemoryRegistry registry;
};

// Members are built in declaration order, so the directory and log exist before the registry that
// uses them and outlive it on destruction.
struct SqliteAdapter {
  testing::TempDir dir;
  fake::FakeLog log;
  SqliteRegistry registry{dir.path, log};
};

using Adapters = ::testing::Types<MemoryAdapter, SqliteAdapter>;
class AdapterNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Gives each instantiation a readable suffix, Memory or Sqlite, instead of an index.
    return std::is_same_v<T, MemoryAdapter> ? "Memory" : "Sqlite";
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, RegistryContract, Adapters, AdapterNames);

}  // namespace
}  // namespace ov
