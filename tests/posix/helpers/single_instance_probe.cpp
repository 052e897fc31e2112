// Claims the single-instance lock, prints "claimed" or "refused", and holds
// the claim until its standard input closes.
#include <unistd.h>

#include <cstdio>

#include "platform/posix/posix_system_info.h"

int main() {
  ov::PosixSystemInfo info;
  std::printf("%s\n", info.claimSingleInstance() ? "claimed" : "refused");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
