/*
 * Talks to logind over the sd-bus library. The constructor opens the system bus or a given address
 * and subscribes to the login Manager's signals, turning SessionNew and SessionRemoved into a
 * sessionsChanged call. The owner watches fileDescriptor and calls process to dispatch what
 * arrived. sessions lists the sessions and reads each one's properties into a SessionInfo, while
 * the other methods call Manager methods by session id or uid. When the bus could not be opened,
 * each method gives an empty list, false or -1.
 */
#include "guard/logind.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>

namespace ov::guard {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

std::string errorText(const sd_bus_error& e, int r) {
  // Prefers the bus error's message, then its name, then the text for the negated return code.
  if (e.message) return e.message;
  if (e.name) return e.name;
  return std::strerror(-r);
}

std::string stringProperty(sd_bus* bus, const std::string& path, const char* name) {
  char* value = nullptr;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  std::string out;
  // A failed read leaves the string empty; the library allocates value, so it is freed here.
  if (sd_bus_get_property_string(bus, kService, path.c_str(), kSession, name, &e, &value) >= 0 && value) out = value;
  free(value);
  sd_bus_error_free(&e);
  return out;
}

template <typename T>
T basicProperty(sd_bus* bus, const std::string& path, const char* name, char type) {
  T value{};
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // Errors are ignored: a property that cannot be read stays zero.
  sd_bus_get_property_trivial(bus, kService, path.c_str(), kSession, name, &e, type, &value);
  sd_bus_error_free(&e);
  return value;
}

// The first member of a struct property: User (uo) and Seat (so).
template <typename T>
T structFirst(sd_bus* bus, const std::string& path, const char* name, const char* signature, char type) {
  T value{};
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Strips the outer parentheses: "(uo)" has length 4, so 2 characters starting at index 1 give
  // "uo".
  const std::string contents(signature + 1, std::strlen(signature) - 2);  // "(so)" -> "so"
  if (sd_bus_get_property(bus, kService, path.c_str(), kSession, name, &e, &reply, signature) >= 0 &&
      sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, contents.c_str()) >= 0) {
    if constexpr (std::is_same_v<T, std::string>) {
      const char* text = nullptr;
      if (sd_bus_message_read_basic(reply, type, &text) >= 0 && text) value = text;  // copied before the unref
    } else {
      // Numbers are read straight into value, since nothing points into the reply.
      sd_bus_message_read_basic(reply, type, &value);
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&e);
  return value;
}

int onManagerSignal(sd_bus_message* m, void* self, sd_bus_error*) {
  const char* member = sd_bus_message_get_member(m);
  // Other Manager signals reach this handler too, because the match names no member, and are
  // ignored here.
  if (member && (std::strcmp(member, "SessionNew") == 0 || std::strcmp(member, "SessionRemoved") == 0))
    static_cast<Logind*>(self)->sessionsChanged();
  return 0;
}

}  // namespace

bool SessionInfo::guarded() const {
  // Only local X11 sessions of class "user" with a display and a seat count, and never root's or
  // one already closing; a session without a seat reads as "" here and is skipped.
  return type == "x11" && !display.empty() && !seat.empty() && !remote && sessionClass == "user" &&
         state != "closing" && uid != 0;
}

Logind::Logind(const std::string& address, Log& log) : log_(log) {
  int r;
  if (address.empty()) {
    r = sd_bus_open_system(&bus_);
  } else {
    r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
    // On a given address the bus is marked as a client of a message bus before it starts.
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
  }
  // The match leaves the member unset, so every Manager signal reaches onManagerSignal, which
  // filters them.
  if (r >= 0)
    r = sd_bus_match_signal(bus_, &match_, kService, kManagerPath, kManager, nullptr, &onManagerSignal, this);
  // A failure at any step closes the bus and leaves bus_ null, which every method checks.
  if (r < 0) {
    log_.write("logind", std::string("cannot reach logind: ") + std::strerror(-r));
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
}

Logind::~Logind() {
  sd_bus_slot_unref(match_);
  sd_bus_flush_close_unref(bus_);
}

int Logind::fileDescriptor() const { return bus_ ? sd_bus_get_fd(bus_) : -1; }


void Logind::process() {
  if (!bus_) return;
  // sd_bus_process returns a positive value while it handled something; the loop drains the queue
  // and stops on 0 or an error.
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
}

std::vector<SessionInfo> Logind::sessions() {
  std::vector<SessionInfo> out;
  if (!bus_) return out;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus_, kService, kManagerPath, kManager, "ListSessions", &e, &reply, "");
  if (r < 0) {
    log_.write("logind", "cannot list the sessions: " + errorText(e, r));
    sd_bus_error_free(&e);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> listed;  // id, object path
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(susso)") >= 0) {
    const char *id, *user, *seat, *path;
    uint32_t uid;
    while (sd_bus_message_read(reply, "(susso)", &id, &uid, &user, &seat, &path) > 0) listed.emplace_back(id, path);
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&e);
  // Each property is read by a call of its own; one that fails keeps its empty or zero value.
  for (const auto& [id, path] : listed) {
    SessionInfo s;
    s.id = id;
    s.uid = structFirst<uint32_t>(bus_, path, "User", "(uo)", 'u');
    s.user = stringProperty(bus_, path, "Name");
    s.seat = structFirst<std::string>(bus_, path, "Seat", "(so)", 's');
    s.display = stringProperty(bus_, path, "Display");
    s.type = stringProperty(bus_, path, "Type");
    s.sessionClass = stringProperty(bus_, path, "Class");
    s.state = stringProperty(bus_, path, "State");
    s.remote = basicProperty<int>(bus_, path, "Remote", 'b') != 0;
    s.leader = static_cast<pid_t>(basicProperty<uint32_t>(bus_, path, "Leader", 'u'));
    out.push_back(s);
  }
  return out;
}

bool Logind::callSessionMethod(const char* method, const std::string& id) {
  if (!bus_) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // Each of these Manager methods takes only the session id ("s"); the reply is not needed.
  const int r = sd_bus_call_method(bus_, kService, kManagerPath, kManager, method, &e, nullptr, "s", id.c_str());
  if (r < 0) log_.write("logind", std::string(method) + " " + id + " refused: " + errorText(e, r));
  sd_bus_error_free(&e);
  return r >= 0;
}

bool Logind::lockSession(const std::string& id) { return callSessionMethod("LockSession", id); }

bool Logind::terminateSession(const std::string& id) { return callSessionMethod("TerminateSession", id); }

bool Logind::disableLinger(uid_t uid) {
  if (!bus_) return false;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // The arguments are the uid, linger off and no interactive authorisation.
  const int r = sd_bus_call_method(bus_, kService, kManagerPath, kManager, "SetUserLinger", &e, nullptr, "ubb",
                                   static_cast<uint32_t>(uid), 0, 0);
  if (r < 0) log_.write("logind", "SetUserLinger " + std::to_string(uid) + " refused: " + errorText(e, r));
  sd_bus_error_free(&e);
  return r >= 0;
}

// Takes a "block" lock and returns a descriptor of its own, which holds the lock while it stays
// open; -1 when refused or when no bus is open.
int Logind::inhibit(const std::string& what, const std::string& why) {
  if (!bus_) return -1;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int fd = -1;
  int r = sd_bus_call_method(bus_, kService, kManagerPath, kManager, "Inhibit", &e, &reply, "ssss", what.c_str(),
                             "Orvane Workstation", why.c_str(), "block");
  if (r >= 0) {
    int received = -1;
    r = sd_bus_message_read(reply, "h", &received);
    // The message owns the descriptor it carries: keep a copy.
    if (r >= 0) fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
  }
  if (r < 0) log_.write("logind", "Inhibit " + what + " refused: " + errorText(e, r));
  sd_bus_message_unref(reply);
  sd_bus_error_free(&e);
  return fd;
}

}  // namespace ov::guard
