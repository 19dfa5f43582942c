// The Tb_ entry points of host values.
#include "host/sdk/Calendar.h"
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"
#include "host/sdk/ValueConversion.h"

#include <cmath>

using namespace tbx_sdk;

namespace {

// Lets callers create, read, set and convert single values, each with a native type, a locale and
// content. The setters for text, numbers, dates, times and timestamps share storeAndConvert, which
// builds the new value aside, converts it and then assigns it over the old one; the container
// setter, the conversion and the clearing work on the value in place. The getters for other types
// pass the value to a readAs function and hand out the address of its result as a handle, which
// the caller must not delete.
const DataObject &valueOf(const tbx::Data *data) {
  return the(required(data, "value"));
}
DataObject &valueOf(tbx::Data *data) {
  return the(required(data, "value"));
}

// Stores a new value of a type, then converts it to the type the caller asked for.
template <typename Store>
tbx::errcode storeAndConvert(tbx::Data *data, int32_t storedType, int32_t nativeType, Store store) {
  DataObject &value = valueOf(data);
  // Building in a separate object leaves the old value whole if storing or converting throws. It
  // also lets the source be something read from this same value, since that is copied before the
  // value is overwritten.
  DataObject updated;
  // Numbers, dates, times and timestamps bring no locale of their own, so the old one is taken
  // over; the text setter replaces it in its store step.
  updated.locale = value.locale;
  updated.clear(storedType);
  updated.empty = false;
  store(updated);
  tbx::errcode result = convertValue(updated, nativeType);
  // Assigned whatever the result is, so a conversion that answers an error still replaces the old
  // content.
  value = updated;
  return result;
}

} // namespace

tbx::Data *Tb_Data_Constructor1(tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [] { return handle<tbx::Data>(new DataObject); });
}

void Tb_Data_Delete(tbx::Data *data, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<DataObject>(data); });
}

void Tb_Data_operatorAS(tbx::Data *data, const tbx::Data *source, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { valueOf(data) = valueOf(source); });
}

bool Tb_Data_IsEmpty(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return valueIsEmpty(valueOf(data)); });
}

// Looks at the type alone: a value cleared to text is valid although it is empty.
bool Tb_Data_IsValid(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return valueOf(data).nativeType != tbx::Data::kTypeInvalid; });
}

int32_t Tb_Data_GetNativeType(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return valueOf(data).nativeType; });
}

// Points at the locale inside the value, so a later Tb_Data_SetAsText changes what the caller sees
// through it.
const tbx::Locale *Tb_Data_GetLocale(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return handle<tbx::Locale>(&valueOf(data).locale); });
}

// The address of the result outlives this call, so readAsText must return a reference to something
// lasting, not to a temporary. The same goes for the other readAs functions below.
const tbx::Text *Tb_Data_GetAsText(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::Text>(&readAsText(valueOf(data))); });
}

const tbx::FixPt *Tb_Data_GetAsNumber(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::FixPt>(&readAsNumber(valueOf(data))); });
}

const tbx::DateTime *Tb_Data_GetAsDate(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::DateTime>(&readAsDate(valueOf(data))); });
}

const tbx::DateTime *Tb_Data_GetAsTime(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::DateTime>(&readAsTime(valueOf(data))); });
}

const tbx::DateTime *Tb_Data_GetAsTimeStamp(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::DateTime>(&readAsTimeStamp(valueOf(data))); });
}

// Goes by the numeric reading: zero is false, any other number is true, negative ones included,
// and a value without a numeric reading counts as 0 and so as false.
bool Tb_Data_GetAsBoolean(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return valueAsNumber(valueOf(data)).value_or(0) != 0; });
}

const tbx::BinaryData *Tb_Data_GetBinaryData(const tbx::Data *data, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return handle<tbx::BinaryData>(&readAsContainer(valueOf(data))); });
}

tbx::errcode Tb_Data_SetAsText(tbx::Data *data, const tbx::Text *text, const tbx::Locale *locale,
                               int32_t nativeType, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // Text and locale are resolved before storeAndConvert runs, so a failure here leaves the value
    // as it was. The other setters keep the same order.
    const TextObject &source = the(required(text, "text"));
    const LocaleObject &sourceLocale = the(required(locale, "locale"));
    return storeAndConvert(data, tbx::Data::kTypeText, nativeType, [&](DataObject &value) {
      value.text = source;
      value.locale = sourceLocale;
    });
  });
}

tbx::errcode Tb_Data_SetAsNumber(tbx::Data *data, const tbx::FixPt *number, int32_t nativeType,
                                 tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const FixPtObject &source = the(required(number, "number"));
    return storeAndConvert(data, tbx::Data::kTypeNumber, nativeType,
                           [&](DataObject &value) { value.number = source; });
  });
}

tbx::errcode Tb_Data_SetAsDate(tbx::Data *data, const tbx::DateTime *date, int32_t nativeType,
                               tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const DateTimeObject &source = the(required(date, "date"));
    return storeAndConvert(data, tbx::Data::kTypeDate, nativeType, [&](DataObject &value) {
      // Only the day is taken; a time of day in the source is dropped, so it cannot linger unseen
      // in a date.
      value.dateTime = {source.days, 0};
    });
  });
}

tbx::errcode Tb_Data_SetAsTime(tbx::Data *data, const tbx::DateTime *time, int32_t nativeType,
                               tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const DateTimeObject &source = the(required(time, "time"));
    return storeAndConvert(data, tbx::Data::kTypeTime, nativeType, [&](DataObject &value) {
      // Only the time is taken, with day 0. It is not reduced to one day: 25 hours stay
      // 90,000,000,000 microseconds, whereas a timestamp would carry them into the date.
      value.dateTime = {0, source.microseconds};
    });
  });
}

tbx::errcode Tb_Data_SetAsTimeStamp(tbx::Data *data, const tbx::DateTime *timeStamp,
                                    int32_t nativeType, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    const DateTimeObject &source = the(required(timeStamp, "timestamp"));
    return storeAndConvert(data, tbx::Data::kTypeTimeStamp, nativeType, [&](DataObject &value) {
      // A time of day beyond 24 hours carries into the date.
      int64_t days = source.days + source.microseconds / microsecondsPerDay;
      // Division in C++ rounds toward zero, so a negative time leaves a negative rest, which the
      // next step repairs.
      int64_t rest = source.microseconds % microsecondsPerDay;
      // Borrows a day so that the rest lies from 0 to just under 24 hours. Day 10 with -1 hour
      // gives days 10 and rest -3,600,000,000, which becomes day 9 at 82,800,000,000, or 23:00.
      if (rest < 0) {
        rest += microsecondsPerDay;
        --days;
      }
      value.dateTime = {days, rest};
    });
  });
}

void Tb_Data_SetBinaryData(tbx::Data *data, const tbx::BinaryData *container, bool,
                           tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Resolved before the value is cleared, so a failure over this argument costs no content.
    const BinaryDataObject &source = the(required(container, "container data"));
    DataObject &value = valueOf(data);
    // Kept aside and put back after clear(), so the value's locale stays the same whatever clear()
    // does to it.
    LocaleObject locale = value.locale;
    value.clear(tbx::Data::kTypeContainer);
    value.locale = locale;
    // Takes the finished streams only; additions pending in the source are not carried over.
    value.container.streams = source.streams;
  });
}

// Works directly on the caller's value, without the separate copy that the setters use.
tbx::errcode Tb_Data_ConvertData(tbx::Data *data, int32_t nativeType, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return convertValue(valueOf(data), nativeType); });
}

void Tb_Data_Clear(tbx::Data *data, int32_t nativeType, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // Accepts 0 to 7 and throws for -1 or 8 before the value is touched. The bounds are the first
    // and last NativeType, so a type added after kTypeInteger needs a new upper bound.
    if (nativeType < tbx::Data::kTypeInvalid || nativeType > tbx::Data::kTypeInteger)
      throw EntryFailure("native type " + std::to_string(nativeType) + " does not exist");
    valueOf(data).clear(nativeType);
  });
}
