/*
 * Each power request opens its own bus connection and calls one logind manager method without
 * interactive authorization. A failure is written to the log when one was given.
 */
#include "platform/posix/logind_power.h"

#include <sys/resource.h>
#include <systemd/sd-bus.h>

#include <cstring>

namespace ov {
namespace {

struct Bus {
  sd_bus* bus = nullptr;
  // Releases the connection on every return path of call.
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

}  // namespace

void LogindPower::setNormalPriority() { setpriority(PRIO_PROCESS, 0, 0); }

void LogindPower::report(const std::string& what) {
  if (log_) log_->write("power", what);
}

bool LogindPower::exitWindows(unsigned flags) {
  // Reboot wins when both kinds of flag are set. Flags with neither bit return false without any
  // call.
  if (flags & kExitReboot) return call("Reboot");
  if (flags & (kExitPowerOff | kExitShutdown)) return call("PowerOff");
  return false;
}

bool LogindPower::call(const char* method) {
  Bus b;
  int r;
  if (address_.empty()) {
    r = sd_bus_open_system(&b.bus);
  } else {
    r = sd_bus_new(&b.bus);
    if (r >= 0) r = sd_bus_set_address(b.bus, address_.c_str());
    // Marked as a bus client so that it registers with the bus daemon at start.
    if (r >= 0) r = sd_bus_set_bus_client(b.bus, 1);
    if (r >= 0) r = sd_bus_start(b.bus);
  }
  if (r < 0) {
    // sd-bus returns negated errno values, hence -r.
    report(std::string("cannot reach the system bus: ") + std::strerror(-r));
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Not interactive: nobody is there to answer an authentication prompt.
  r = sd_bus_call_method(b.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", method, &error, &reply, "b", 0);
  // Reports the most specific text available: the error's message, else its name, else the errno
  // text.
  if (r < 0)
    report(std::string(method) + " refused: " +
           (error.message ? error.message : error.name ? error.name : std::strerror(-r)));
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return r >= 0;
}

}  // namespace ov
