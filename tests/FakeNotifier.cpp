// A stand-in for the desktop's notification service, for the --notify test: owns
// org.freedesktop.Notifications on the bus DBUS_SESSION_BUS_ADDRESS names, answers
// GetCapabilities with its arguments ("body", "body-markup"...) and prints each Notify's
// application, summary and body, one per line, TAB-separated, with "\n" for a line break, then
// "ready" once it owns the name. Ends after the first Notify or after 30 seconds.

#include <systemd/sd-bus.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Capabilities;
bool Notified = false;

int GetCapabilities(sd_bus_message* Call, void*, sd_bus_error*) {
  sd_bus_message* Reply = nullptr;
  if (sd_bus_message_new_method_return(Call, &Reply) < 0) return -1;
  sd_bus_message_open_container(Reply, 'a', "s");
  for (const std::string& C : Capabilities) sd_bus_message_append(Reply, "s", C.c_str());
  sd_bus_message_close_container(Reply);
  const int Result = sd_bus_send(nullptr, Reply, nullptr);
  sd_bus_message_unref(Reply);
  return Result;
}

std::string OneLine(const char* Text) {
  std::string Line;
  for (const char* P = Text; *P; ++P) Line += *P == '\n' ? std::string("\\n") : std::string(1, *P);
  return Line;
}

int Notify(sd_bus_message* Call, void*, sd_bus_error*) {
  const char* App = nullptr;
  uint32_t Replaces = 0;
  const char* Icon = nullptr;
  const char* Summary = nullptr;
  const char* Body = nullptr;
  if (sd_bus_message_read(Call, "susss", &App, &Replaces, &Icon, &Summary, &Body) < 0) return -1;
  std::printf("%s\t%s\t%s\n", App, OneLine(Summary).c_str(), OneLine(Body).c_str());
  std::fflush(stdout);
  Notified = true;
  return sd_bus_reply_method_return(Call, "u", uint32_t{1});
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetCapabilities", "", "as", GetCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  Capabilities.assign(argv + 1, argv + argc);
  sd_bus* Bus = nullptr;
  if (sd_bus_open_user(&Bus) < 0 ||
      sd_bus_add_object_vtable(Bus, nullptr, "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", kVtable, nullptr) < 0 ||
      sd_bus_request_name(Bus, "org.freedesktop.Notifications", 0) < 0) {
    std::fprintf(stderr, "fake notifier: cannot serve on the session bus\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (int Waits = 0; !Notified && Waits < 30; ++Waits) {
    const int Processed = sd_bus_process(Bus, nullptr);
    if (Processed < 0) break;
    if (Processed == 0) sd_bus_wait(Bus, 1'000'000);
  }
  sd_bus_flush_close_unref(Bus);
  return Notified ? 0 : 1;
}
