// Reading Tabrix values into typed values by their native type.
#include "mailplugin/core/PluginParameter.h"

#include <new>

#include "host/sdk/TbWrapper.h"

namespace {

// How much the text buffer grows at a time, in 16-bit units.
constexpr unsigned int kBufferGrowth = 256;

} // namespace

// No text buffer exists until extractText first needs one: a size of 0 and a null pointer make its
// capacity test fail for every text, the empty one included.
PluginParameter::PluginParameter() {
  setBufferSize(0);
}

PluginParameter::~PluginParameter() {
  delete[] buffer_;
  buffer_ = nullptr;
}

// Only swaps the pointer; whatever was held before is not freed here, so a caller deletes the old
// buffer first, as extractText does. The destructor releases the last one with delete[], so it has
// to come from an array new.
void PluginParameter::setBuffer(unichar *buffer) {
  buffer_ = buffer;
}
unichar *PluginParameter::buffer() {
  return buffer_;
}
void PluginParameter::setBufferSize(unsigned int size) {
  bufferSize_ = size;
}
unsigned int PluginParameter::bufferSize() const {
  return bufferSize_;
}

void PluginParameter::extract(const tbx::Data &data, HLXVariable *variable) {
  if (variable == nullptr)
    return;
  // Cleared before the value is looked at, so an invalid or empty value, or a native type without
  // a case below, leaves the variable empty instead of holding an earlier result.
  variable->clear(true);
  if (!data.IsValid() || data.IsEmpty())
    return;
  switch (data.GetNativeType()) {
  case tbx::Data::kTypeText:
  case tbx::Data::kTypeContainer: {
    // Each case finishes its host calls before it sets the type. If one of them throws, the
    // variable stays as cleared above and never carries a type without its value.
    const ucstring text = extractText(data.GetAsText());
    variable->clear(false);
    variable->setType(varTypeString);
    variable->mutableStringValue() = text;
    break;
  }
  case tbx::Data::kTypeNumber: {
    const double number = data.GetAsNumber().AsFloat();
    variable->clear(false);
    variable->setType(varTypeFloat);
    variable->_setFloatValue(number);
    break;
  }
  case tbx::Data::kTypeInteger: {
    const int64_t number = data.GetAsNumber().AsLong();
    variable->clear(false);
    variable->setType(varTypeInteger);
    variable->_setIntegerValue(number);
    break;
  }
  // Dates, times and timestamps share one storage member, mutableTimestampValue; only the type set
  // beside it tells a reader which parts have meaning.
  case tbx::Data::kTypeDate: {
    const HLXDateTime date = extractDate(data.GetAsDate());
    variable->clear(false);
    variable->setType(varTypeDate);
    variable->mutableTimestampValue().setDateTime(date);
    break;
  }
  case tbx::Data::kTypeTime: {
    const HLXDateTime time = extractTime(data.GetAsTime());
    variable->clear(false);
    variable->setType(varTypeTime);
    variable->mutableTimestampValue().setDateTime(time);
    break;
  }
  case tbx::Data::kTypeTimeStamp: {
    const HLXDateTime timestamp = extractTimestamp(data.GetAsTimeStamp());
    variable->clear(false);
    variable->setType(varTypeTimestamp);
    variable->mutableTimestampValue().setDateTime(timestamp);
    break;
  }
  default:
    break;
  }
}

ucstring PluginParameter::extractText(const tbx::Text &text) {
  ucstring result;
  const uint32_t size = text.GetSize();
  // The test is >= because the terminating NUL needs a unit of its own: 255 units fit a capacity
  // of 256, while 256 units make it grow to 512. The null check catches an earlier allocation that
  // failed after the size had been raised.
  if (size >= bufferSize() || buffer() == nullptr) {
    // The old contents are not needed, so they are freed before the larger block is requested. The
    // pointer is nulled at once so that a failed allocation cannot leave it dangling for the
    // destructor.
    delete[] buffer();
    setBuffer(nullptr);
    // A capacity raised before a failed allocation is kept; growing again starts from it.
    unsigned int capacity = bufferSize();
    while (capacity <= size)
      capacity += kBufferGrowth;
    setBufferSize(capacity);
    // On failure this stores null and the caller gets an empty text, not an exception; the next
    // call tries again.
    setBuffer(new (std::nothrow) unichar[bufferSize()]);
  }
  if (buffer() != nullptr) {
    text.GetUnicode(reinterpret_cast<uint16_t *>(buffer()), 0, 0xFFFFFFFFu);
    buffer()[size] = 0;
    // The whole text, a NUL inside it included: what reads it refuses such a text, or carries it
    // whole, and never loses what follows the NUL without a word.
    result.assign(buffer(), size);
  }
  return result;
}

// Sets just the date parts; the time parts keep the values HLXDateTimeComponents starts with.
HLXDateTime PluginParameter::extractDate(const tbx::DateTime &dateTime) {
  HLXDateTimeComponents components;
  components.year = static_cast<uint16_t>(dateTime.GetYear());
  components.month = static_cast<uint16_t>(dateTime.GetMonth());
  components.day = static_cast<uint16_t>(dateTime.GetDay());
  HLXDateTime result;
  result.encodeDateTime(components);
  return result;
}

HLXDateTime PluginParameter::extractTime(const tbx::DateTime &dateTime) {
  HLXDateTimeComponents components;
  // A time has no date of its own, so it is encoded on day 1 of month 1 of year 1. Readers must go
  // by varTypeTime and ignore that date.
  components.year = 1;
  components.month = 1;
  components.day = 1;
  components.hour = static_cast<uint16_t>(dateTime.GetHour());
  components.minute = static_cast<uint16_t>(dateTime.GetMinute());
  components.second = static_cast<uint16_t>(dateTime.GetSec());
  // Microseconds become milliseconds by integer division, which cuts and never rounds up: 999999
  // gives 999, so the result cannot reach 1000 and spill into the next second.
  components.millisecond = static_cast<uint16_t>(dateTime.GetUSec() / 1000);
  HLXDateTime result;
  result.encodeDateTime(components);
  return result;
}

HLXDateTime PluginParameter::extractTimestamp(const tbx::DateTime &dateTime) {
  HLXDateTimeComponents components;
  components.year = static_cast<uint16_t>(dateTime.GetYear());
  components.month = static_cast<uint16_t>(dateTime.GetMonth());
  components.day = static_cast<uint16_t>(dateTime.GetDay());
  components.hour = static_cast<uint16_t>(dateTime.GetHour());
  components.minute = static_cast<uint16_t>(dateTime.GetMinute());
  components.second = static_cast<uint16_t>(dateTime.GetSec());
  components.millisecond = static_cast<uint16_t>(dateTime.GetUSec() / 1000);
  HLXDateTime result;
  result.encodeDateTime(components);
  return result;
}
