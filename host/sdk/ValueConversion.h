// How a host value reads as another type: its text forms and the conversions between types.
#pragma once

#include "host/sdk/SdkObjects.h"

#include <optional>
#include <string>

namespace tbx_sdk {

// Text forms: numbers as formatNumber; dates "M/D/YYYY"; times "H:MM:SS" with the fraction of
// a second after a "." when there is one; timestamps the date, a space and the time; a container
// its reference lines, else its file name.
std::u16string valueAsText(const DataObject &value);
std::u16string formatDate(int64_t dayNumber);
std::u16string formatTime(int64_t microseconds);

// Text to dates and times: "M/D/YYYY" or "YYYY-MM-DD"; "H:MM", "H:MM:SS" or "H:MM:SS.fraction"
// with an optional AM or PM; a timestamp is a date, white space and a time.
std::optional<int64_t> parseDate(std::u16string_view text);
std::optional<int64_t> parseTime(std::u16string_view text);
std::optional<DateTimeObject> parseTimeStamp(std::u16string_view text);

bool valueIsEmpty(const DataObject &value);
// The value as a number; empty when it has none.
std::optional<long double> valueAsNumber(const DataObject &value);
std::optional<int64_t> valueAsDate(const DataObject &value);
std::optional<int64_t> valueAsTime(const DataObject &value);
std::optional<DateTimeObject> valueAsTimeStamp(const DataObject &value);
// The file name of a container's "FNAM" stream, empty without one.
std::u16string containerFileName(const BinaryDataObject &container);

// The readers behind Tb_Data_GetAs…: each fills the value's view of that type and hands it out.
const TextObject &readAsText(const DataObject &value);
const FixPtObject &readAsNumber(const DataObject &value);
const DateTimeObject &readAsDate(const DataObject &value);
const DateTimeObject &readAsTime(const DataObject &value);
const DateTimeObject &readAsTimeStamp(const DataObject &value);
const BinaryDataObject &readAsContainer(const DataObject &value);

// Converts in place; answers a host error code and leaves the value as it was on failure.
tbx::errcode convertValue(DataObject &value, int32_t nativeType);

} // namespace tbx_sdk
