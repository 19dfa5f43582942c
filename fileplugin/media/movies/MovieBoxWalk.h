// Inside the movie box walker: the readers of each kind of box, shared by the listing, metadata
// and movie-header walks and the XMP search. Every reader starts behind the box's header and
// reads nothing past the box's end.
#pragma once

#include "fileplugin/media/movies/MovieBoxParseContext.h"
#include "fileplugin/media/movies/MovieBoxReading.h"

#include <cstdint>

namespace varnel::movies {

// An mvhd box larger than this is refused.
inline constexpr uint64_t kLargestMovieHeader = 2000;

bool isContainerType(uint32_t type);

// Reads the next box header inside the holder and prints it in the listing.
int32_t printBoxHeader(MovieBoxParseContext &context, int64_t holderEnd, bool topLevel, int level,
                       BoxHeader &header);
// The children of a box, at level + 1, until they fill it, one is cut at its end, or the walk
// stops; the parent type is the box's type, or the item's key number.
int32_t parseMovieBoxChildren(MovieBoxParseContext &context, const BoxHeader &header, int level,
                              bool descend, uint32_t parentType);
int32_t printMetaKeysAndItems(MovieBoxParseContext &context, const BoxHeader &header, int level,
                              bool descend);
int32_t walkItemListBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                        bool descend, uint32_t parentType);
int32_t walkTrackBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                     bool descend);
int32_t walkUserData(MovieBoxParseContext &context, const BoxHeader &header, int level,
                     bool descend);
int32_t walkItemInfoBox(MovieBoxParseContext &context, const BoxHeader &header, int level,
                        bool descend);
int32_t readItemInfoEntry(MovieBoxParseContext &context, const BoxHeader &header, int level);
int32_t readItemLocations(MovieBoxParseContext &context, const BoxHeader &header, int level);
// Reads the file type; prints it only in the verbose listing.
int32_t printFtypBox(MovieBoxParseContext &context, const BoxHeader &header, int level);
int32_t readUserDataTerminator(MovieBoxParseContext &context, int level);
// Reads the version and flags; a version above the highest skips the box (`skipped`).
int32_t readFullBoxVersion(MovieBoxParseContext &context, const BoxHeader &header, int level,
                           uint32_t highestVersion, uint8_t *version, bool *skipped);
// Moves to the end of the box.
int32_t finishBox(MovieBoxParseContext &context, const BoxHeader &header);

} // namespace varnel::movies
