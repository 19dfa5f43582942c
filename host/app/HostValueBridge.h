// Conversions between the host's calculation values and the plug-in interface's objects.
#pragma once

#include "host/app/CalculationValue.h"
#include "host/app/HostDatabase.h"

#include "host/sdk/HostValues.h"
#include "host/sdk/TbHolders.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tbx_host {

std::u16string utf16FromUtf8(const std::string &utf8);
std::string utf8FromUtf16(std::u16string_view utf16);
// Appends the text in UTF-8 to `utf8`; a lone surrogate becomes U+FFFD.
void appendUtf8FromUtf16(std::u16string_view utf16, std::string &utf8);

// A value as the plug-in interface holds it; a value that came from a plug-in is copied as it
// was (styles and container streams included).
void writeValueToData(const CalculationValue &value, tbx::Data &data);
// A plug-in's value as a calculation value that keeps a copy of the plug-in's object.
CalculationValue valueFromData(const tbx::Data &data);
// Hands the value's text to `write` as UTF-8 in pieces: a plug-in's text is converted a piece at
// a time, so that it is never held whole in UTF-8 as well.
void writeTextOfValue(const CalculationValue &value,
                      const std::function<void(std::string_view)> &write);

// A file stored in a container, built by the plug-in interface as the host builds it.
CalculationValue containerFromFile(const std::string &fileName, const std::vector<uint8_t> &bytes);

// Values as SQLite parameters and cells.
DatabaseValue databaseValueFromData(const tbx::Data &data);
void writeDatabaseValueToData(const DatabaseValue &cell, tbx::Data &data);

} // namespace tbx_host
