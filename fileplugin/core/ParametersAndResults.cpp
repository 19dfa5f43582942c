// The cursor discipline over a call's parameters and the "0" / "$$<number>" result convention.
#include "fileplugin/core/ParametersAndResults.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include <cinttypes>
#include <cstdio>

namespace varnel {

namespace {

// Moves values from the host's parameter vector into local types and writes a function's answer
// back. The getters share the caller's cursor, so they must be called in parameter order; a
// missing parameter still takes its step. On the way out a status becomes "0" or "$$" text, and
// each text is stored with a locale taken from the result or from the first parameter.
constexpr int32_t kLargestSigned = 2147483647;

bool pastTheEnd(const tbx::DataVect &parameters, uint32_t cursor) {
  return cursor >= parameters.Size();
}

// Stores a text in the result, keeping the result's locale.
void storeText(const tbx::Text &text, tbx::Data &result) {
  // Copied out first, because SetAsText writes to the same object the locale is read from.
  tbx::LocaleUniquePtr locale;
  *locale = result.GetLocale();
  result.SetAsText(text, *locale, tbx::Data::kTypeText);
}

} // namespace

void getParamAsCString(const tbx::DataVect &parameters, char *buffer, uint32_t capacity,
                       uint32_t *cursor, int32_t code) {
  // With a capacity of 0 the buffer is not touched, but the cursor still moves on.
  if (capacity > 0) {
    buffer[0] = '\0';
    if (!pastTheEnd(parameters, *cursor)) {
      tbx::TextUniquePtr text;
      text->SetText(parameters.AtAsText(*cursor), 0, tbx::Text::npos);
      // The first converter is given the room without the terminator, the second the full buffer
      // size.
      if (code == kEncodingNative)
        textToMacRomanCString(*text, buffer, capacity - 1, 0, tbx::Text::npos, kEncodingMacRoman);
      else
        textToCString(*text, 0, tbx::Text::npos, capacity, true, buffer, code);
    }
  }
  ++*cursor;
}

void getParamAsText(const tbx::DataVect &parameters, tbx::Text &text, uint32_t *cursor) {
  if (pastTheEnd(parameters, *cursor))
    text.DeleteText(0, tbx::Text::npos);
  else
    text.SetText(parameters.AtAsText(*cursor), 0, tbx::Text::npos);
  ++*cursor;
}

void getParamAsTimestamp(const tbx::DataVect &parameters, tbx::DateTime &dateTime,
                         uint32_t *cursor) {
  if (!pastTheEnd(parameters, *cursor)) {
    const tbx::DateTime &timestamp = parameters.AtAsTimeStamp(*cursor);
    dateTime.SetDate(timestamp);
    dateTime.SetTime(timestamp);
  }
  ++*cursor;
}

long readParamInteger(const tbx::DataVect &parameters, uint32_t *cursor) {
  long value = 0;
  if (!pastTheEnd(parameters, *cursor)) {
    tbx::FixPtUniquePtr number(0, 16);
    number->AssignFixPt(parameters.AtAsNumber(*cursor));
    value = number->AsLong();
  }
  ++*cursor;
  return value;
}

long getParamAsInteger(const tbx::DataVect &parameters, uint32_t *cursor) {
  return readParamInteger(parameters, cursor);
}

void getParamAsBinaryData(const tbx::DataVect &parameters, tbx::BinaryData &data,
                          uint32_t *cursor) {
  if (!pastTheEnd(parameters, *cursor))
    data = parameters.AtAsBinaryData(*cursor);
  ++*cursor;
}

void readSwitchesAndPath(const tbx::DataVect &parameters, std::vector<char> &switches,
                         tbx::Text &path, uint32_t *cursor) {
  // Refilling with zeros wipes what a reused vector held and gives data() the full writable size.
  switches.assign(kSwitchesBufferSize, '\0');
  *cursor = 0;
  // The order of the two calls fixes the positions: the switches are read at 0, the path at 1, and
  // the cursor ends at 2 even when fewer parameters were passed.
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, cursor, kEncodingNative);
  getParamAsText(parameters, path, cursor);
}

uint32_t fixPtToUInt32(tbx::FixPt &number) {
  tbx::FixPtUniquePtr zero(0, 16);
  tbx::FixPtUniquePtr largestSigned(kLargestSigned, 16);
  if (!(number > *zero))
    return 0;
  // Exactly 2,147,483,647 is not below the limit and takes the split path, which gives 0 +
  // 2,147,483,647.
  if (number < *largestSigned)
    return static_cast<uint32_t>(number.AsLong());
  // Larger values are read in two parts, so that AsLong stays in the signed range: 3,000,000,000
  // is reduced to 852,516,353, and adding 2,147,483,647 as unsigned restores it.
  number.Decrement(kLargestSigned);
  return static_cast<uint32_t>(number.AsLong()) + static_cast<uint32_t>(kLargestSigned);
}

void errorCodeToText(int32_t status, tbx::Text &text) {
  if (status == 0) {
    assignCString("0", text, kEncodingMacRoman);
    return;
  }
  // The longest form, "$$-2147483648", needs 14 bytes with its terminator.
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "$$%" PRId32, status);
  assignCString(buffer, text, kEncodingMacRoman);
}

void setResultErrorCode(int32_t status, tbx::Data &result) {
  tbx::TextUniquePtr text;
  errorCodeToText(status, *text);
  storeText(*text, result);
}

void setResultText(const tbx::Text &text, tbx::Data &result) {
  storeText(text, result);
}

void setResultTextInLocaleOfFirst(const tbx::Text &text, const tbx::DataVect &parameters,
                                  tbx::Data &result) {
  // At(0) needs an element, so a call without parameters falls back to the result's locale.
  if (parameters.Size() == 0) {
    storeText(text, result);
    return;
  }
  tbx::LocaleUniquePtr locale;
  *locale = parameters.At(0).GetLocale();
  result.SetAsText(text, *locale, tbx::Data::kTypeText);
}

void setStatusInLocaleOfFirst(int32_t status, const tbx::DataVect &parameters, tbx::Data &result) {
  tbx::TextUniquePtr text;
  errorCodeToText(status, *text);
  setResultTextInLocaleOfFirst(*text, parameters, result);
}

void setTextOrErrorResult(int32_t status, const tbx::Text &text, const tbx::DataVect &parameters,
                          tbx::Data &result) {
  // On failure the text is ignored, so callers may pass one that is empty or half filled.
  if (status != 0)
    setStatusInLocaleOfFirst(status, parameters, result);
  else
    setResultTextInLocaleOfFirst(text, parameters, result);
}

void setTextOrErrorResult(int32_t status, const tbx::Text &text, tbx::Data &result) {
  if (status != 0)
    setResultErrorCode(status, result);
  else
    setResultText(text, result);
}

void setResultNumber(int32_t value, tbx::Data &result) {
  tbx::FixPtUniquePtr number(0, 16);
  number->AssignInt(value);
  result.SetAsNumber(*number, tbx::Data::kTypeNumber);
}

bool isErrorResultText(const tbx::Text &text) {
  if (text.GetSize() == 0)
    return false;
  tbx::TextUniquePtr marker;
  marker->Assign("$$", kEncodingMacRoman);
  // Only a match at the very start counts: "$$-43" is an error result, "a$$" is not.
  return text.Find(*marker, 0) == 0;
}

} // namespace varnel
