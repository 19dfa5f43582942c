// VnFile_GetFileStructure, the walker run of one movie metadata request, and the labelled movie
// properties that the companion bundle reads.
#include "fileplugin/media/movies/MovieProperties.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/CStrings.h"
#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/media/images/ImageProperties.h"
#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include <vector>

namespace varnel {

namespace {

// The two codes form the search path of an XMP request, outer box first: runMovieBoxQuery stores
// them in searchPath[0] and searchPath[1].
constexpr uint32_t kUserDataBox = 0x75647461; // udta
constexpr uint32_t kXmpBox = 0x584D505F;      // XMP_
constexpr uint32_t kFileStructureResolverFlags = 0x4;

struct KindAndMode {
  int16_t kind;
  uint32_t mode;
};

// The modes cannot be computed from the kinds: 700 to 710 map to the kind minus 600, but 711 gives
// 120 and 712 gives 121. Kind 706 has no row, so movieBoxModeForKind answers it with
// kMovieHeaderMode.
constexpr KindAndMode kModesByKind[] = {
    {kMovieMetadataKind, kAllMetadataMode},
    {kMovieBoxesKind, kBoxListingMode},
    {600, kLocationMode},
    {601, kCreationDateMode},
    {602, kDisplayNameMode},
    {700, 100}, // album
    {701, 101}, // artist
    {702, 102}, // author
    {703, 103}, // comment
    {704, 104}, // copyright
    {705, 105}, // description
    {707, 107}, // information
    {708, 108}, // keywords
    {709, 109}, // producer
    {710, 110}, // software
    {711, 120}, // director
    {712, 121}, // year
    {713, kEncodedByMode},
};

// Opened for reading, closed on every way out.
struct OpenedForRead {
  FileSpecRecord *file;
  int32_t status;
  // A failed open is only recorded in status; whoever creates the object must test it before using
  // the file.
  explicit OpenedForRead(FileSpecRecord *record)
      : file(record), status(openSpecForRead(record, kReadPermission)) {}
  // Only a successful open is paired with a close, so a record that failed to open is left as it
  // is.
  ~OpenedForRead() {
    if (status == 0)
      closeSpecFile(file);
  }
  // A copy would close the same record a second time, so copying is ruled out.
  OpenedForRead(const OpenedForRead &) = delete;
  OpenedForRead &operator=(const OpenedForRead &) = delete;
};

// Twenty-four bytes hold the longest 64-bit number: 19 digits, a minus sign and the terminator.
void appendNumber(int64_t value, tbx::Text &result, int32_t encoding) {
  char digits[24];
  formatLong(value, digits);
  appendCString(digits, result, encoding);
}

void appendDouble(double value, tbx::Text &result, int32_t encoding) {
  char digits[32];
  formatDouble(digits, value);
  appendCString(digits, result, encoding);
}

void appendLabelledText(const char *label, const char *value, tbx::Text &result, int32_t encoding) {
  appendCString(label, result, encoding);
  appendCString(value, result, encoding);
}

// Both labels bring their own leading line break. The type code is turned into a text object first
// and appended as such, which is why no encoding is passed for it.
void appendCodecLines(const char *nameLabel, const char *name, const char *typeLabel, uint32_t type,
                      tbx::Text &result, int32_t encoding) {
  appendLabelledText(nameLabel, name, result, encoding);
  appendCString(typeLabel, result, encoding);
  tbx::TextUniquePtr typeText;
  codecTypeToText(type, *typeText);
  result.AppendText(*typeText);
}

// The texts the bundle wrote end inside their fields, whatever it left in the last byte.
void terminateTexts(MoviePropertiesRecord &record) {
  // Index 255 is used for all five fields, so each must stay at least 256 bytes long. This has to
  // run before the append functions, which read the fields as C strings.
  for (char *text : {record.videoCodecName, record.audioCodecName, record.beginTimecode,
                     record.currentTimecode, record.endTimecode})
    text[255] = '\0';
}

// Each label after the first starts with the line break, so a line that is left out leaves no
// blank line and the text does not end with a break. Height, width and track count are written
// even when 0; the other lines need a value.
void appendDescription(const MoviePropertiesRecord &record, tbx::Text &result, int32_t encoding) {
  appendCString("Height: ", result, encoding);
  appendNumber(record.height, result, encoding);
  appendCString("\rWidth: ", result, encoding);
  appendNumber(record.width, result, encoding);
  double seconds = 0;
  // Times are counted in units of 1/timeScale second: a duration of 1500 at a scale of 600 gives
  // 2.5 seconds. A scale of 0 would divide by zero, so both time lines are dropped and seconds
  // stays 0 for the data rate test below.
  if (record.timeScale != 0) {
    seconds = static_cast<double>(record.duration) / record.timeScale;
    appendCString("\rDuration (seconds): ", result, encoding);
    appendDouble(seconds, result, encoding);
    appendCString("\rCurrent time (seconds): ", result, encoding);
    appendDouble(static_cast<double>(record.currentTime) / record.timeScale, result, encoding);
  }
  appendCString("\rTrack count: ", result, encoding);
  appendNumber(record.trackCount, result, encoding);
  if (record.beginTimecode[0] != '\0')
    appendLabelledText("\rTimecode begin: ", record.beginTimecode, result, encoding);
  if (record.currentTimecode[0] != '\0')
    appendLabelledText("\rTimecode current: ", record.currentTimecode, result, encoding);
  if (record.endTimecode[0] != '\0')
    appendLabelledText("\rTimecode end: ", record.endTimecode, result, encoding);
  if (record.frameCount != 0) {
    appendCString("\rFrame count: ", result, encoding);
    appendNumber(record.frameCount, result, encoding);
  }
  if (record.frameRate != 0) {
    appendCString("\rFrames per second: ", result, encoding);
    appendDouble(record.frameRate, result, encoding);
  }
  // The rate is a 16.16 fixed-point number printed with one decimal. For 0x00018000 the division
  // gives 1, and the low half 0x8000 times 10, shifted right by 16, gives 5: "1.5". Further
  // decimals are cut off, not rounded.
  if (record.preferredRate != 0) {
    appendCString("\rPreferred playback rate: ", result, encoding);
    appendNumber(record.preferredRate / 65536, result, encoding);
    appendCString(".", result, encoding);
    appendNumber(((record.preferredRate & 0xFFFF) * 10) >> 16, result, encoding);
  }
  // For example, 1,000,000 bytes over 10 seconds give 800000 bits/s. A duration of zero or less
  // has no meaningful rate and prints no line.
  if (record.dataSize > 0 && record.timeScale != 0 && seconds > 0) {
    // Truncated to an integer, then kept to its low 32 bits as an unsigned number.
    const double bitsPerSecond = static_cast<double>(record.dataSize) * 8 / seconds;
    // Converting a double beyond the 32-bit range straight to uint32_t is undefined, hence the
    // step through 64 bits: 5,000,000,000 becomes 705,032,704.
    const auto whole = static_cast<uint64_t>(bitsPerSecond);
    char digits[16];
    formatUnsigned(static_cast<uint32_t>(whole), digits);
    appendLabelledText("\rData rate (bits/s): ", digits, result, encoding);
  }
  if (record.videoCodecType != 0)
    appendCodecLines("\rCodec name: ", record.videoCodecName,
                     "\rCodec type: ", record.videoCodecType, result, encoding);
  if (record.audioCodecType != 0)
    appendCodecLines("\rAudio codec name: ", record.audioCodecName,
                     "\rAudio codec type: ", record.audioCodecType, result, encoding);
}

void appendSingleValue(const MoviePropertiesRecord &record, int16_t kind, tbx::Text &result,
                       int32_t encoding) {
  switch (kind) {
  case kTimecodeBeginKind:
    appendCString(record.beginTimecode, result, encoding);
    break;
  case kTimecodeEndKind:
    appendCString(record.endTimecode, result, encoding);
    break;
  case kTimecodeCurrentKind:
    appendCString(record.currentTimecode, result, encoding);
    break;
  case kMovieDurationKind:
    // Without a time scale nothing is appended, and the request still succeeds with an empty
    // value.
    if (record.timeScale != 0)
      appendDouble(static_cast<double>(record.duration) / record.timeScale, result, encoding);
    break;
  default:
    break;
  }
}

// The listing is made only when the switches contain "-GetMovieBoxes"; without it the call is a
// parameter error, even with a valid path.
int32_t listFileStructure(const tbx::DataVect &parameters, tbx::Text &listing) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switches;
  tbx::TextUniquePtr path;
  uint32_t cursor = 0;
  readSwitchesAndPath(parameters, switches, *path, &cursor);
  if (!hasSwitch(switches.data(), "-GetMovieBoxes"))
    return kParameterError;
  MetaDataRequest request;
  request.kind = kMovieBoxesKind;
  // The request only borrows the vector's buffer, so the vector must stay alive and unchanged
  // until the walk is done.
  request.switches = switches.data();
  FileSpecOwner file;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path,
                                            kFileStructureResolverFlags, false, &file.record);
      status != 0)
    return status;
  return runMovieBoxQuery(request, file.record, listing);
}

} // namespace

uint32_t movieBoxModeForKind(int16_t kind) {
  for (const KindAndMode &entry : kModesByKind)
    if (entry.kind == kind)
      return entry.mode;
  return kMovieHeaderMode;
}

int32_t runMovieBoxQuery(const MetaDataRequest &request, FileSpecRecord *file, tbx::Text &result) {
  MovieBoxParseContext context;
  initMovieBoxParseContext(&context);
  context.output = &result;
  const char *switches = request.switches != nullptr ? request.switches : "";
  // The XMP flag takes precedence over the request kind, which is not looked at in this branch.
  if (request.wantXmp) {
    context.mode = kXmpSearchMode;
    context.searchPath[0] = kUserDataBox;
    context.searchPath[1] = kXmpBox;
  } else {
    context.mode = movieBoxModeForKind(request.kind);
    if (request.kind == kMovieBoxesKind)
      context.form = hasSwitch(switches, "-Format=XML") ? kXmlListing : kPlainListing;
  }
  // These tests come after the listing form is chosen and overwrite it, so a location format wins
  // over "-Format=XML". Among the three, the first match in this order counts.
  if (hasSwitch(switches, "-Format=Decimal"))
    context.form = kDecimalLocation;
  else if (hasSwitch(switches, "-Format=ISO6709"))
    context.form = kIso6709Location;
  else if (hasSwitch(switches, "-Format=DegMinSecs"))
    context.form = kDegreesLocation;
  context.verbose = hasSwitch(switches, "-Verbose") ? 1 : 0;
  OpenedForRead opened(file);
  if (opened.status != 0)
    return opened.status;
  context.file = file;
  const int32_t status = runMovieBoxParse(&context);
  // A walk that reaches the end of the file has not found what was asked for, so that code becomes
  // the absent-metadata error. Open errors have already been returned above and are not
  // translated.
  return status == kEndOfFileError ? kMetadataAbsentError : status;
}

// Two sources fill one record: first the walker, through context.movieProperties, then the bundle,
// which opens the movie by its path. The inner block ends the walk and closes the file before the
// bundle is called.
int32_t appendMovieProperties(const MetaDataRequest &request, FileSpecRecord *file,
                              int32_t encoding, tbx::Text &result) {
  // The braces keep fields from starting with leftover bytes, since the walk may be skipped or end
  // early. The record is declared outside the block because it must outlive the context that
  // points to it.
  MoviePropertiesRecord record{};
  {
    MovieBoxParseContext context;
    initMovieBoxParseContext(&context);
    context.mode = kMovieHeaderMode;
    context.movieProperties = &record;
    OpenedForRead opened(file);
    // A file that cannot be read here is left to the bundle, which reports on it itself.
    if (opened.status == 0) {
      context.file = file;
      // The walker's result is dropped on purpose of the flow here: the bundle is called whatever
      // the walk returned, and its status alone decides the outcome.
      runMovieBoxParse(&context);
    }
  }
  if (int32_t status = callGetMovieProperties(getFileSpecPathString(file), &record); status != 0)
    return status;
  terminateTexts(record);
  if (request.wantMovieDescription)
    appendDescription(record, result, encoding);
  else
    appendSingleValue(record, request.kind, result, encoding);
  return 0;
}

// Errors travel inside the result, set by setTextOrErrorResult; the return value is 0 even when
// the listing failed.
int32_t getFileStructureImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                             tbx::Data &result) {
  tbx::TextUniquePtr listing;
  setTextOrErrorResult(listFileStructure(parameters, *listing), *listing, result);
  return 0;
}

} // namespace varnel
