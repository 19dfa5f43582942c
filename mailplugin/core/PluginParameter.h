// The converter of one Tabrix value into a typed value, with the reusable text buffer it reads
// every text through.
#pragma once

#include <cstdint>

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class Data;
class Text;
class DateTime;
} // namespace tbx

class PluginParameter {
public:
  PluginParameter();
  PluginParameter(const PluginParameter &) = delete;
  PluginParameter &operator=(const PluginParameter &) = delete;

  virtual void setBuffer(unichar *buffer);
  virtual unichar *buffer();
  virtual void setBufferSize(unsigned int size);
  virtual unsigned int bufferSize() const;
  virtual ~PluginParameter();
  // Fills the variable (left without a name) by the value's native type; a null variable is
  // ignored. Failures of the host calls leave as exceptions.
  virtual void extract(const tbx::Data &data, HLXVariable *variable);

  ucstring extractText(const tbx::Text &text);
  HLXDateTime extractDate(const tbx::DateTime &dateTime);
  HLXDateTime extractTime(const tbx::DateTime &dateTime);
  HLXDateTime extractTimestamp(const tbx::DateTime &dateTime);

private:
  unichar *buffer_ = nullptr;
  unsigned int bufferSize_ = 0;
};
