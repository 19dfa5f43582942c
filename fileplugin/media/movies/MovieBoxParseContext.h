// One walk of the movie box walker: its mode, the open file it reads, the text it prints to, and
// what the walk has met so far.
#pragma once

#include "fileplugin/core/CompanionRecords.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <vector>

namespace varnel {

// Modes: what one walk does.
inline constexpr uint32_t kMovieHeaderMode = 0; // read mvhd into the movie properties, then stop
inline constexpr uint32_t kXmpSearchMode = 1;   // find the XMP packet
inline constexpr uint32_t kBoxListingMode = 2;  // list the boxes (form 20 plain, 30 XML-like)
inline constexpr uint32_t kAllMetadataMode = 3; // every metadata item with its name
inline constexpr uint32_t kCreationDateMode = 50;
inline constexpr uint32_t kLocationMode = 51;
inline constexpr uint32_t kDisplayNameMode = 52;
inline constexpr uint32_t kEncodedByMode = 122; // the ©enc user-data text

// Forms of the listing, and the location formats that replace them.
inline constexpr int32_t kPlainListing = 20;
inline constexpr int32_t kXmlListing = 30;
inline constexpr int32_t kDecimalLocation = 1;
inline constexpr int32_t kIso6709Location = 2;
inline constexpr int32_t kDegreesLocation = 3;

struct MovieBoxParseContext {
  uint32_t mode = 0;
  uint8_t verbose = 0;
  uint32_t searchPath[5] = {}; // box types, ended by 0 (search mode)
  int32_t form = 0;
  FileSpecRecord *file = nullptr; // opened and closed by the caller
  std::vector<uint8_t> keysTable; // the payload of the last keys box
  uint32_t trackCount = 0;
  int32_t insideTrack = 0;
  uint8_t stop = 0;
  MoviePropertiesRecord *movieProperties = nullptr;
  tbx::Text *output = nullptr; // null: nothing is printed
  uint8_t ftypSeen = 0;
  uint8_t insideMeta = 0;
  uint8_t found = 0;
  // Where the walk stands in the file, and the file's size (boxes never reach past it).
  int64_t position = 0;
  int64_t fileSize = 0;
  uint64_t bytesRead = 0; // what the walk read (seeks over payloads not counted)
};

// The one-value query modes: 50 to 52, 100 to 105, 107 to 110, 120 to 122.
bool isQueryMode(uint32_t mode);
// Modes 2, 3 and the query modes enter containers; mode 0 does not.
bool modeDescends(uint32_t mode);

// Zeroes the context; -50 for a null context.
int32_t initMovieBoxParseContext(MovieBoxParseContext *context);
// Runs the walk of the context's mode (findMovieBox in mode 1, dumpMovieBoxes otherwise) from the
// start of the file, then frees the keys table. -50 for a null context or file.
int32_t runMovieBoxParse(MovieBoxParseContext *context);
int32_t dumpMovieBoxes(MovieBoxParseContext *context);
int32_t findMovieBox(MovieBoxParseContext *context);

} // namespace varnel
