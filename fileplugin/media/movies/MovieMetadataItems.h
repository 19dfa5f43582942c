// Movie metadata items and keys: the names the walker prints for item types and QuickTime keys,
// the key a one-value query looks for, and data values printed by their well-known type,
// geographic locations included.
#pragma once

#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

// Value formats of printDataValue.
inline constexpr int32_t kPlainValue = 0;
inline constexpr int32_t kSignedFirstByteValue = 1;
inline constexpr int32_t kLocationValue = 100;
inline constexpr int32_t kTrackNumberValue = 101;

// Item types start at four blanks; a smaller type of an ilst entry is a 1-based key number.
inline constexpr uint32_t kLowestItemType = 0x20202020;

// True for the 87 item types that have a name (and that the walker reads as user-data texts).
bool isKnownItemType(uint32_t type);
// The item's name; a type without one as "'", the type and "'".
void itunesItemName(uint32_t type, MovieBoxParseContext &context);
// The key's name, " (track N)" inside a trak box, then ": "; sets the key's value format.
void quicktimeKeyName(const uint8_t *key, std::size_t length, MovieBoxParseContext &context,
                      int32_t *valueFormat);
// True when the key is the one the walker's query mode asks for; sets the value format.
bool keyMatchesQuery(const uint8_t *key, std::size_t length, MovieBoxParseContext &context,
                     int32_t *valueFormat);
// One data box's value with its name, as the walker's mode asks; `typeOrKey` is the item type
// holding the data box or its key number.
void printDataItem(int level, uint32_t typeOrKey, const uint8_t *payload, std::size_t size,
                   MovieBoxParseContext &context);
// The value of a data box payload (type indicator, locale, value) in a value format.
void printDataValue(const uint8_t *payload, std::size_t size, int32_t format,
                    MovieBoxParseContext &context);
// An ISO 6709 location text in the format the walker's form field holds.
void printLocationValue(const uint8_t *text, std::size_t length, MovieBoxParseContext &context);
// Latitude, longitude and height in degrees, minutes and seconds, labelled or on one line.
void formatIso6709Location(const char *text, bool labelled, MovieBoxParseContext &context);

} // namespace varnel
