#pragma once

#include <QString>
#include <string>

#include "MessageTable.h"

namespace velorin {

// The window's texts: the engine's strings and the message table's entries as Qt strings, and a
// caption as assistive technology reads it.

inline QString Q(const std::string& Text) { return QString::fromStdString(Text); }

inline QString Message(int Index) { return Q(Msg(Index)); }

// A caption without its accelerator marks; "&&" stands for a literal "&".
inline QString PlainCaption(QString Caption) {
  Caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
  Caption.remove(QLatin1Char('&'));
  Caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return Caption;
}

}  // namespace velorin
