// A stand-in for logind on a private bus: owns org.freedesktop.login1, writes
// each PowerOff/Reboot call ("PowerOff interactive=0") as a line to a file,
// and refuses every call when started with "refuse".
// Usage: ov_fake_logind <bus address> <record file> [refuse]
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* recordPath = nullptr;
bool refuse = false;

int handle(sd_bus_message* m, const char* method, sd_bus_error* error) {
  int interactive = 0;
  int r = sd_bus_message_read(m, "b", &interactive);
  if (r < 0) return r;
  if (FILE* f = std::fopen(recordPath, "a")) {
    std::fprintf(f, "%s interactive=%d\n", method, interactive);
    std::fclose(f);
  }
  if (refuse) return sd_bus_error_set(error, "org.freedesktop.login1.NotAllowed", "Operation not allowed");
  return sd_bus_reply_method_return(m, "");
}

int powerOff(sd_bus_message* m, void*, sd_bus_error* e) { return handle(m, "PowerOff", e); }
int reboot(sd_bus_message* m, void*, sd_bus_error* e) { return handle(m, "Reboot", e); }

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PowerOff", "b", "", powerOff, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Reboot", "b", "", reboot, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  recordPath = argv[2];
  refuse = argc > 3 && std::strcmp(argv[3], "refuse") == 0;
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return 1;
  if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               kManager, nullptr) < 0)
    return 1;
  if (sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_slot_unref(slot);
  sd_bus_unref(bus);
  return 0;
}
