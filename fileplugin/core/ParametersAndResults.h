// Reading a function's parameters by position with one cursor, and writing its value or status.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <vector>

namespace varnel {

// Every getter reads the parameter at the cursor and advances the cursor by one, also past the
// end of the vector, where it gives its past-the-end value.

// The parameter as a zero-terminated string of at most capacity - 1 bytes: code 0 by the
// plug-in's own Mac OS Roman conversion, any other code as textToCString converts it; "" past
// the end.
void getParamAsCString(const tbx::DataVect &parameters, char *buffer, uint32_t capacity,
                       uint32_t *cursor, int32_t code);
// A copy of the parameter's text; the text is emptied past the end.
void getParamAsText(const tbx::DataVect &parameters, tbx::Text &text, uint32_t *cursor);
// The date and time parts of the parameter read as a timestamp; unchanged past the end.
void getParamAsTimestamp(const tbx::DataVect &parameters, tbx::DateTime &dateTime,
                         uint32_t *cursor);
// The parameter as a number converted to a 32-bit integer; 0 past the end.
long readParamInteger(const tbx::DataVect &parameters, uint32_t *cursor);
long getParamAsInteger(const tbx::DataVect &parameters, uint32_t *cursor);
// A copy of the parameter's container value; unchanged past the end.
void getParamAsBinaryData(const tbx::DataVect &parameters, tbx::BinaryData &data, uint32_t *cursor);
// The switches (parameter 0, native encoding) and the path (parameter 1) that most functions
// begin with; the cursor stands after the path.
void readSwitchesAndPath(const tbx::DataVect &parameters, std::vector<char> &switches,
                         tbx::Text &path, uint32_t *cursor);

// A host number as an unsigned 32-bit value: 0 for 0 or less, exact up to 4,294,967,294. A number
// of 2,147,483,647 or more is left reduced by 2,147,483,647.
uint32_t fixPtToUInt32(tbx::FixPt &number);

// "0" for 0, else "$$" and the number ("$$-43").
void errorCodeToText(int32_t status, tbx::Text &text);
void setResultErrorCode(int32_t status, tbx::Data &result);
void setResultText(const tbx::Text &text, tbx::Data &result);
// The text with the locale of the first parameter, or the result's own when there is none.
void setResultTextInLocaleOfFirst(const tbx::Text &text, const tbx::DataVect &parameters,
                                  tbx::Data &result);
// "0" or "$$" and the code, in the locale of the first parameter.
void setStatusInLocaleOfFirst(int32_t status, const tbx::DataVect &parameters, tbx::Data &result);
// A function's answer: the text on success, else "$$" and the code; in the locale of the first
// parameter, or without parameters in the result's own.
void setTextOrErrorResult(int32_t status, const tbx::Text &text, const tbx::DataVect &parameters,
                          tbx::Data &result);
void setTextOrErrorResult(int32_t status, const tbx::Text &text, tbx::Data &result);
void setResultNumber(int32_t value, tbx::Data &result);
// True when the text begins with "$$": the error result of an earlier call.
bool isErrorResultText(const tbx::Text &text);

} // namespace varnel
