// A stand-in for logind on a private bus: owns org.freedesktop.login1 and
// writes each call it gets as a line to a file ("PowerOff interactive=0",
// "LockSession 7", "Inhibit shutdown block", "Released shutdown"); started
// with "refuse" it refuses PowerOff and Reboot.
// Sessions are announced by lines on stdin:
//   session ID UID USER DISPLAY LEADER-PID    a graphical X11 session on seat0
//   remove ID                                 the session is gone
//   successor ID UID USER DISPLAY LEADER-PID  the next TerminateSession ends
//                                             its session and starts this one
//                                             at once, as an automatic log-in
// Usage: ov_fake_logind <bus address> <record file> [refuse]
#include <poll.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Set from argv[2]; record opens and closes the file for each line, so each recorded line is
// already in the file when the test reads it.
const char* recordPath = nullptr;
bool refuse = false;
// The one connection, shared by the handlers and by command to add session objects and emit
// signals.
sd_bus* bus = nullptr;

// A file that cannot be opened drops the line without error.
void record(const std::string& line) {
  if (FILE* f = std::fopen(recordPath, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// slot holds the registration of the session's object on the bus; releasing it in command's remove
// takes the object off the bus.
struct Session {
  std::string id, user, display;
  uint32_t uid = 0, leader = 0;
  sd_bus_slot* slot = nullptr;
  std::string path() const { return "/org/freedesktop/login1/session/_" + id; }
};
// Keyed by id, so ListSessions lists sessions in id order.
std::map<std::string, std::unique_ptr<Session>> sessions;
std::string successor;  // the "session ..." line to run after a TerminateSession
// Declared ahead because sessionCall replays stored lines through it.
void command(const std::string& line, bool answer = true);

// fd is the end of a socket pair kept here; the other end goes to the caller, and when the caller
// closes it this end reports a hang-up that main records as a release.
struct Inhibitor {
  int fd;
  std::string what;
};
std::vector<Inhibitor> inhibitors;

// The call is recorded before the refusal check, so refused calls appear in the file too; the
// error text is what the refusal test looks for in the log.
int power(sd_bus_message* m, const char* method, sd_bus_error* error) {
  int interactive = 0;
  int r = sd_bus_message_read(m, "b", &interactive);
  if (r < 0) return r;
  record(std::string(method) + " interactive=" + std::to_string(interactive));
  if (refuse) return sd_bus_error_set(error, "org.freedesktop.login1.NotAllowed", "Operation not allowed");
  return sd_bus_reply_method_return(m, "");
}

int powerOff(sd_bus_message* m, void*, sd_bus_error* e) { return power(m, "PowerOff", e); }
int reboot(sd_bus_message* m, void*, sd_bus_error* e) { return power(m, "Reboot", e); }

// Serves both LockSession and TerminateSession, told apart by member name. The call is recorded
// before the id is checked, so calls for unknown sessions still show. The reply is queued before
// the successor swap, and the swap runs with answer false so no stray "ok" appears on stdout.
int sessionCall(sd_bus_message* m, void*, sd_bus_error* error) {
  const char* id = nullptr;
  int r = sd_bus_message_read(m, "s", &id);
  if (r < 0) return r;
  const std::string member = sd_bus_message_get_member(m);
  record(member + " " + id);
  if (!sessions.count(id)) return sd_bus_error_set(error, "org.freedesktop.login1.NoSuchSession", "No such session");
  r = sd_bus_reply_method_return(m, "");
  if (member == "TerminateSession" && !successor.empty()) {
    const std::string next = successor;
    successor.clear();
    command("remove " + std::string(id), false);
    command(next, false);
  }
  return r;
}

// Only uid and enable are recorded; interactive is read and dropped.
int setUserLinger(sd_bus_message* m, void*, sd_bus_error*) {
  uint32_t uid = 0;
  int enable = 0, interactive = 0;
  int r = sd_bus_message_read(m, "ubb", &uid, &enable, &interactive);
  if (r < 0) return r;
  record("SetUserLinger " + std::to_string(uid) + " " + std::to_string(enable));
  return sd_bus_reply_method_return(m, "");
}

// The reply is built step by step; the first negative result skips every later step and is
// returned.
int listSessions(sd_bus_message* m, void*, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(susso)");
  for (const auto& [id, s] : sessions)
    if (r >= 0) r = sd_bus_message_append(reply, "(susso)", id.c_str(), s->uid, s->user.c_str(), "seat0", s->path().c_str());
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The caller receives pair[1]; closing the local copy right after the reply leaves pair[0] open
// only while the caller holds its end.
int inhibit(sd_bus_message* m, void*, sd_bus_error*) {
  const char *what, *who, *why, *mode;
  int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
  if (r < 0) return r;
  record(std::string("Inhibit ") + what + " " + mode);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -errno;
  inhibitors.push_back({pair[0], what});
  r = sd_bus_reply_method_return(m, "h", pair[1]);
  close(pair[1]);
  return r;
}

// Every method is marked unprivileged so a client without special rights on the private bus may
// call it.
const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PowerOff", "b", "", powerOff, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Reboot", "b", "", reboot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ListSessions", "", "a(susso)", listSessions, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("LockSession", "s", "", sessionCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("TerminateSession", "s", "", sessionCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetUserLinger", "ubb", "", setUserLinger, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SessionNew", "so", 0),
    SD_BUS_SIGNAL("SessionRemoved", "so", 0),
    SD_BUS_VTABLE_END};

// One getter serves every Session property, choosing by name; data is the Session pointer given
// when the object was registered. User always points to the same user path whatever the uid, and
// an unknown name gives -EINVAL.
int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* s = static_cast<Session*>(data);
  const std::string n = name;
  if (n == "Id") return sd_bus_message_append(reply, "s", s->id.c_str());
  if (n == "Name") return sd_bus_message_append(reply, "s", s->user.c_str());
  if (n == "User") return sd_bus_message_append(reply, "(uo)", s->uid, "/org/freedesktop/login1/user/_0");
  if (n == "Seat") return sd_bus_message_append(reply, "(so)", "seat0", "/org/freedesktop/login1/seat/seat0");
  if (n == "Display") return sd_bus_message_append(reply, "s", s->display.c_str());
  if (n == "Type") return sd_bus_message_append(reply, "s", "x11");
  if (n == "Class") return sd_bus_message_append(reply, "s", "user");
  if (n == "State") return sd_bus_message_append(reply, "s", "active");
  if (n == "Active") return sd_bus_message_append(reply, "b", 1);
  if (n == "Remote") return sd_bus_message_append(reply, "b", 0);
  if (n == "Leader") return sd_bus_message_append(reply, "u", s->leader);
  return -EINVAL;
}

const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Id", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Name", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("User", "(uo)", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Seat", "(so)", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Display", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Type", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Class", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("State", "s", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Active", "b", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Remote", "b", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Leader", "u", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Handles one input line. For example "successor 8 1000 ann :0 42" stores "session 8 1000 ann :0
// 42", which a later TerminateSession replays. Each line, unknown verbs included, prints "ok" when
// answer is true, so the test can wait for it.
void command(const std::string& line, bool answer) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "successor") {
    successor = "session" + line.substr(verb.size());
  } else if (verb == "session") {
    auto s = std::make_unique<Session>();
    in >> s->id >> s->uid >> s->user >> s->display >> s->leader;
    // The object is registered before SessionNew goes out, so a client reacting to the signal can
    // already read its properties.
    sd_bus_add_object_vtable(bus, &s->slot, s->path().c_str(), "org.freedesktop.login1.Session", kSession, s.get());
    // Copies are taken here because s is empty after the move below.
    const std::string path = s->path(), id = s->id;
    sessions[id] = std::move(s);
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "SessionNew", "so",
                       id.c_str(), path.c_str());
  } else if (verb == "remove") {
    std::string id;
    in >> id;
    auto it = sessions.find(id);
    // An unknown id still answers "ok" so the test waiting for it does not stall.
    if (it == sessions.end()) {
      if (answer) std::printf("ok\n");
      std::fflush(stdout);
      return;
    }
    const std::string path = it->second->path();
    // The object leaves the bus before erase frees the Session its getter reads from.
    sd_bus_slot_unref(it->second->slot);
    sessions.erase(it);
    sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "SessionRemoved", "so",
                       id.c_str(), path.c_str());
  }
  // stdout is a pipe, so each answer is flushed at once rather than held in a buffer.
  if (answer) std::printf("ok\n");
  std::fflush(stdout);
}

}  // namespace

// Too few arguments end with 2 and any bus setup failure with 1. "ready" is printed only once the
// name is owned, so calls made after it reach this process.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  recordPath = argv[2];
  refuse = argc > 3 && std::strcmp(argv[3], "refuse") == 0;
  sd_bus_slot* slot = nullptr;
  // Connects as a client to the bus at the given address instead of the machine's own bus.
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return 1;
  if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               kManager, nullptr) < 0)
    return 1;
  if (sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string pending;
  bool input = true;
  for (;;) {
    // Each sd_bus_process call handles at most one message, so it repeats until nothing is left;
    // flush then sends queued replies and signals.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    sd_bus_flush(bus);
    // fds[0] is always the bus. Bus work happens at the top of each turn, so the loop below starts
    // at index 1.
    std::vector<pollfd> fds{{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}};
    if (input) fds.push_back({0, POLLIN, 0});
    for (const auto& i : inhibitors) fds.push_back({i.fd, POLLIN, 0});
    // An interrupted poll just goes round again; any other poll error ends the loop and the
    // process.
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t k = 1; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      if (fds[k].fd == 0 && input) {
        char buf[1024];
        const ssize_t n = read(0, buf, sizeof buf);
        // End of input only stops reading stdin; the fake keeps serving the bus.
        if (n <= 0) {
          input = false;
          continue;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        // A line may arrive split over several reads; pending keeps the unfinished tail until its
        // newline comes.
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
          command(pending.substr(0, nl));
          pending.erase(0, nl + 1);
        }
      } else {
        // Any event on an inhibitor's fd counts as its release; break follows erase because the
        // iterator is no longer valid.
        for (auto it = inhibitors.begin(); it != inhibitors.end(); ++it) {
          if (it->fd != fds[k].fd) continue;
          record("Released " + it->what);
          close(it->fd);
          inhibitors.erase(it);
          break;
        }
      }
    }
  }
  sd_bus_slot_unref(slot);
  sd_bus_unref(bus);
  return 0;
}
