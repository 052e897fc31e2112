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

struct SqliteAdapter {
  testing::TempDir dir;
  fake::FakeLog log;
  SqliteRegistry registry{dir.path, log};
};

template <typename Adapter>
class RegistryContract : public ::testing::Test {
 protected:
  Registry& reg() { return adapter_.registry; }

  void mustCreate(RegRoot root, const char* path) {
    bool created = false;
    ASSERT_EQ(reg().createKey(root, path, &created), RegStatus::Ok) << path;
  }
  std::vector<std::string> valueNames(RegRoot root, const char* path) {
    std::vector<RegNamedValue> values;
    EXPECT_EQ(reg().listValues(root, path, &values), RegStatus::Ok);
    std::vector<std::string> names;
    for (const auto& v : values) names.push_back(v.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> subkeys(RegRoot root, const char* path) {
    std::vector<std::string> keys;
    EXPECT_EQ(reg().listSubkeys(root, path, &keys), RegStatus::Ok);
    std::sort(keys.begin(), keys.end());
    return keys;
  }

 private:
  Adapter adapter_;
};

using Adapters = ::testing::Types<MemoryAdapter, SqliteAdapter>;
class AdapterNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryAdapter> ? "Memory" : "Sqlite";
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(Linux, RegistryContract, Adapters, AdapterNames);

}  // namespace
}  // namespace ov
