// write_browser_policy <root> <state file> [fragment...]
// Writes the browsers' policy files below <root> for the fragments given,
// one per argument, as the guard service does; exit code 0 when every file
// is in step. Log lines go to stderr.
#include <iostream>
#include <string>
#include <vector>

#include "guard/policies/browser_policy_files.h"

namespace {

struct StderrLog : ov::Log {
  void write(const std::string& where, const std::string& what) override {
    std::cerr << where << ": " << what << "\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: write_browser_policy <root> <state file> [fragment...]\n";
    return 2;
  }
  std::vector<std::string> fragments(argv + 3, argv + argc);
  StderrLog log;
  ov::guard::BrowserPolicyFiles files(argv[1], argv[2], log);
  return files.write(fragments) ? 0 : 1;
}
