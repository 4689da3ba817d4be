#include "DesktopNotice.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velorin {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kObject[] = "/org/freedesktop/Notifications";
// A notification service that does not answer in this time holds up no check.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

struct TBusClose {
  void operator()(sd_bus* Bus) const { sd_bus_flush_close_unref(Bus); }
};
struct TMessageUnref {
  void operator()(sd_bus_message* Message) const { sd_bus_message_unref(Message); }
};
using TBus = std::unique_ptr<sd_bus, TBusClose>;
using TMessage = std::unique_ptr<sd_bus_message, TMessageUnref>;

// A method call to the notification service that does not start one when none runs.
TMessage NewCall(sd_bus* Bus, const char* Method) {
  sd_bus_message* Call = nullptr;
  if (sd_bus_message_new_method_call(Bus, &Call, kService, kObject, kService, Method) < 0) return nullptr;
  TMessage Held(Call);
  if (sd_bus_message_set_auto_start(Call, 0) < 0) return nullptr;
  return Held;
}

TMessage Send(sd_bus* Bus, sd_bus_message* Call) {
  sd_bus_error Error = SD_BUS_ERROR_NULL;
  sd_bus_message* Reply = nullptr;
  const int Result = sd_bus_call(Bus, Call, kCallTimeoutUs, &Error, &Reply);
  sd_bus_error_free(&Error);
  return Result < 0 ? nullptr : TMessage(Reply);
}

// Whether the service reads <b>, & and the like in the body; then those of the text are escaped.
bool ReadsBodyMarkup(sd_bus* Bus) {
  const TMessage Call = NewCall(Bus, "GetCapabilities");
  if (!Call) return false;
  const TMessage Reply = Send(Bus, Call.get());
  if (!Reply || sd_bus_message_enter_container(Reply.get(), 'a', "s") < 0) return false;
  const char* Capability = nullptr;
  while (sd_bus_message_read(Reply.get(), "s", &Capability) > 0)
    if (std::string_view(Capability) == "body-markup") return true;
  return false;
}

std::string EscapedMarkup(const std::string& Text) {
  std::string Escaped;
  for (const char C : Text) {
    if (C == '&')
      Escaped += "&amp;";
    else if (C == '<')
      Escaped += "&lt;";
    else if (C == '>')
      Escaped += "&gt;";
    else
      Escaped += C;
  }
  return Escaped;
}

}  // namespace

void NotifyDesktop(const std::string& Summary, const std::string& Body) {
  sd_bus* Opened = nullptr;
  if (sd_bus_open_user(&Opened) < 0) return;
  const TBus Bus(Opened);
  const std::string Text = ReadsBodyMarkup(Bus.get()) ? EscapedMarkup(Body) : Body;
  const TMessage Call = NewCall(Bus.get(), "Notify");
  if (!Call) return;
  // Application, no notification replaced, icon, summary, body, no actions, no hints, the
  // service's own display time.
  if (sd_bus_message_append(Call.get(), "susssasa{sv}i", "velorin-check", uint32_t{0}, "velorin",
                            Summary.c_str(), Text.c_str(), 0, 0, int32_t{-1}) < 0)
    return;
  Send(Bus.get(), Call.get());
}

}  // namespace velorin
