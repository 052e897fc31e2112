#pragma once
// Processes of the machine from /proc. Handles are pidfds (the pid itself
// where the kernel has none). Only the session user's processes are ended,
// never this program or one it runs under. Programs we start are our children: they are
// reaped on later calls so none is left a zombie. The show style is the
// window manager's business on X and is not passed on.
#include <deque>
#include <map>
#include <set>

#include "platform/ports/processes.h"

namespace ov {

class PosixProcesses : public Processes {
 public:
  // `procRoot`: where the process table is mounted; tests may point elsewhere.
  explicit PosixProcesses(std::string procRoot = "/proc") : proc_(std::move(procRoot)) {}
  ~PosixProcesses() override;
  PosixProcesses(const PosixProcesses&) = delete;
  PosixProcesses& operator=(const PosixProcesses&) = delete;

  std::optional<std::vector<ProcessEntry>> snapshot() override;
  std::uint32_t openProcess(ProcessId pid) override;
  bool enableDebugPrivilege(bool) override { return true; }  // signals decide by user
  bool terminate(ProcessId pid, std::uint32_t exitCode) override;
  bool waitForExit(ProcessId pid, int ms) override;
  ProcessId start(const std::string& path, ShowStyle style) override;

 private:
  std::string exeOf(const std::string& pidDir);
  bool mayEnd(ProcessId pid);
  void reapChildren();
  void dropEndedHandles();

  std::string proc_;
  std::set<int> children_;
  // pid -> open pidfd, oldest first in `handleOrder_`; a few are kept so the
  // numbers reported stay valid for a while without leaking descriptors.
  std::map<ProcessId, int> handles_;
  std::deque<ProcessId> handleOrder_;
};

}  // namespace ov
