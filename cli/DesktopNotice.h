#pragma once

#include <string>

namespace velorin {

// Shows Summary and Body as a desktop notification through the notification service on the
// session bus, when there is a session bus with such a service running; otherwise does nothing.
// Starts no service, waits at most a moment for the answer, and runs no other program. Body is
// plain text.
void NotifyDesktop(const std::string& Summary, const std::string& Body);

}  // namespace velorin
