/*
 * Builds a fixed environment for the client and starts it through fork and execve as the session's
 * user. The child restores default signal handling and starts a new session. It moves the channel
 * to kClientChannelFd and reads stdin from /dev/null. It then drops to the user's ids and changes
 * to the home directory. Failures before exec end the child with 126; a failed execve ends it with
 * 127.
 */
#include "guard/client_launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

namespace ov::guard {

std::vector<std::string> clientEnvironment(const SessionInfo& session, const LaunchSettings& settings,
                                           const std::string& home) {
  std::vector<std::string> env{
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "HOME=" + home,
      "USER=" + session.user,
      "LOGNAME=" + session.user,
      "DISPLAY=" + session.display,
      "XDG_RUNTIME_DIR=/run/user/" + std::to_string(session.uid),
      "XDG_SESSION_ID=" + session.id,
      "XDG_SEAT=" + session.seat,
      "XDG_SESSION_TYPE=x11",
      "LANG=C.UTF-8",
      std::string(kClientChannelVariable) + "=" + std::to_string(kClientChannelFd),
  };
  // The X authorisation file is named only when one was found; extra entries come after the fixed
  // ones.
  if (!settings.xauthority.empty()) env.push_back("XAUTHORITY=" + settings.xauthority);
  for (const auto& e : settings.extraEnvironment) env.push_back(e);
  return env;
}

pid_t startClient(const SessionInfo& session, const LaunchSettings& settings, int channel) {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  // Any lookup failure, or no entry for the uid, becomes -1 with errno ESRCH.
  if (getpwuid_r(session.uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) {
    errno = ESRCH;
    return -1;
  }
  const std::string user = pw.pw_name, home = pw.pw_dir ? pw.pw_dir : "/";
  const gid_t gid = pw.pw_gid;
  const uid_t uid = pw.pw_uid;
  const auto env = clientEnvironment(session, settings, home);
  // The strings and pointers are made before fork, so the child allocates nothing; env stays alive
  // in the child's copy of this frame until execve.
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(settings.clientPath.c_str()), nullptr};

  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls from here on.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // SIGKILL and SIGSTOP cannot be reset; those calls fail harmlessly.
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  setsid();
  // The channel goes to its fixed number, open across exec (dup2 onto
  // itself keeps close-on-exec, hence the fcntl).
  if (dup2(channel, kClientChannelFd) != kClientChannelFd || fcntl(kClientChannelFd, F_SETFD, 0) != 0) _exit(126);
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, 0);
  for (int fd = kClientChannelFd + 1; fd < 1024; ++fd) close(fd);
  // The group id and supplementary groups are set before setuid, because once root is dropped they
  // can no longer be changed.
  if (setgid(gid) != 0 || initgroups(user.c_str(), gid) != 0 || setuid(uid) != 0) _exit(126);
  if (setuid(0) == 0) _exit(126);  // the privileges must be gone for good
  // If the home directory is unreachable, the client starts in /.
  if (chdir(home.c_str()) != 0 && chdir("/") != 0) _exit(126);
  execve(argv[0], argv, envp.data());
  _exit(127);
}

}  // namespace ov::guard
