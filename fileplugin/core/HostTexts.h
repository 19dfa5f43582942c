// Copying, trimming, searching and splitting host texts, and the drop zone's bounds text.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreServices/MacTypes.h>

#include <cstdint>

namespace varnel {

inline constexpr uint32_t kNotFound = 0xFFFFFFFF;

// A rectangle of four signed 16-bit values (top, left, bottom, right): the system's record.
using ::Rect;

void appendText(const tbx::Text &source, tbx::Text &destination);
void copyText(const tbx::Text &source, tbx::Text &destination);
// Deletes the last n characters (all when the text is shorter); an empty text is left alone.
void removeLastChars(tbx::Text &text, uint32_t count);
// Position of the n-th non-overlapping occurrence at or after `start` (n of 0 or 1: the first),
// or kNotFound. Without `caseSensitive` the host's case-insensitive search is used.
uint32_t findNthInText(const tbx::Text &text, const tbx::Text &needle, uint32_t start,
                       uint32_t occurrence, bool caseSensitive);
uint32_t findNthCStringInText(const tbx::Text &text, const char *needle, int32_t code,
                              uint32_t start, uint32_t occurrence, bool caseSensitive);
// The next piece of the source before the separator; the position starts at 0 and is kNotFound
// when nothing is left.
void nextToken(const tbx::Text &source, const tbx::Text &separator, tbx::Text &token,
               uint32_t *position);
// Up to four integers separated by single blanks, in the order left, top, right, bottom.
void parseFieldBounds(const tbx::Text &text, Rect *bounds, bool *wasEmpty = nullptr);
// True when the ASCII string occurs anywhere in the text, by the host's case-insensitive search.
bool textContainsCString(const tbx::Text &text, const char *string);

} // namespace varnel
