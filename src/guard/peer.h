#pragma once
// What the guard service reads about a process from /proc: the program it
// runs, its parent, its owner and whether another process traces it.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace ov::guard {

// The file a process runs ("/proc/<pid>/exe"); empty when unknown.
std::string executableOf(pid_t pid);
// The parent of a process, 0 when unknown.
pid_t parentOf(pid_t pid);
// The real owner of a process, nullopt when it is gone. (The owner of
// /proc/<pid> is root for a process that is not dumpable, as the client is.)
std::optional<uid_t> ownerOf(pid_t pid);
// The process that traces it or one of its threads (ptrace), 0 when none;
// nullopt when it is gone.
// keepLooking is asked before each thread's status file: a dying process's
// files can each take long to read.
std::optional<pid_t> tracerOf(pid_t pid, const std::function<bool()>& keepLooking = [] { return true; });
// Whether the process has ended (gone, or a zombie not yet collected).
bool processEnded(pid_t pid);
// Waits at most ms for a process of ours to end (its descriptors, and so
// its X connections, are closed by then); false when it has not, or when
// this cannot be waited for.
bool awaitProcessEnd(pid_t pid, int ms);

}  // namespace ov::guard
