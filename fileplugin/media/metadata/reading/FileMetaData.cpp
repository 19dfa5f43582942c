// The order in which the readers are asked for one file's metadata, the Photoshop IPTC and URL
// resources, and the EXIF of TIFF-structured files.
#include "fileplugin/media/metadata/reading/FileMetaData.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/media/images/ImageProperties.h"
#include "fileplugin/media/images/RawCameraFiles.h"
#include "fileplugin/media/metadata/ExifText.h"
#include "fileplugin/media/metadata/FileBlocks.h"
#include "fileplugin/media/metadata/IptcText.h"
#include "fileplugin/media/metadata/JpegMetadataSegments.h"
#include "fileplugin/media/metadata/PdfInformation.h"
#include "fileplugin/media/metadata/XmpPackets.h"
#include "fileplugin/media/movies/MovieProperties.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

// Turns the switches and path of one call into a metadata text. The switches become a
// MetaDataRequest and an encoding, the path becomes a file record, and readFileMetaData then
// passes both to the readers in a fixed order: Photoshop resources, JPEG segments or their
// alternatives, movie, image, PDF. The readers share one result text, and the encoding travels by
// pointer as far as the segment reader, so a change made there reaches the movie and image steps.
// The Photoshop, segment and raw readers here open and close the record themselves, so one must
// have closed it before the next begins.
constexpr uint32_t kResourceBlockSize = 16384;
// The "8BIM" marker followed by the big-endian resource id: 0x04 0x04 is 1028, the IPTC resource,
// and 0x04 0x0B in the next pattern is 1035, the URL.
constexpr uint8_t kIptcResourcePattern[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};
constexpr uint8_t kUrlResourcePattern[6] = {'8', 'B', 'I', 'M', 0x04, 0x0B};
constexpr uint8_t kJfifMark[5] = {'J', 'F', 'I', 'F', 0};
constexpr int64_t kLargestExifRead = 2000000;
constexpr uint32_t kMetaDataResolverFlags = kMakePosixPathWhenFound;

// Pairs a movie switch with the number stored in MetaDataRequest::kind. No row may use 0, which
// asksForSomething reads as no kind asked for.
struct SwitchAndKind {
  const char *word;
  int16_t kind;
};

// The first switch present wins.
constexpr SwitchAndKind kKindsBySwitch[] = {
    {"-GetMovieDuration", 4},       {"-GetTimeCodeBegin", 1},   {"-GetTimeCodeEnd", 2},
    {"-GetTimeCodeCurrent", 3},     {"-GetMovieGPS", 600},      {"-GetMovieCreationDate", 601},
    {"-GetMovieMetadata", 500},     {"-GetMovieBoxes", 510},    {"-GetMovieTitle", 602},
    {"-GetMovDescriptionStr", 705}, {"-GetMovieKeywords", 708}, {"-GetMovieComment", 703},
    {"-GetMovieInformation", 707},  {"-GetMovieDirector", 711}, {"-GetMovieEncodedBy", 713},
};

// Returns a position counted from the start of bytes, not from `from`, or npos. The string_view
// npos stands for the uint8_t view's as well, both being the largest size_t.
std::size_t findIn(const uint8_t *bytes, std::size_t length, std::size_t from,
                   std::basic_string_view<uint8_t> pattern) {
  if (from > length)
    return std::string_view::npos;
  const std::basic_string_view<uint8_t> haystack(bytes, length);
  return haystack.find(pattern, from);
}

// Lists what counts as a request. Modifiers such as autoUtf8 do not, and rawExif needs no test
// because it is set only together with wantExif. A new reader's flag must be added here, or a call
// with its switch alone ends with kParameterError.
bool asksForSomething(const MetaDataRequest &request) {
  return request.wantIptc || request.kind != 0 || request.wantComment || request.wantExif ||
         request.wantImageUrl || request.wantXmp || request.wantImageDescription ||
         request.wantMovieDescription || request.wantPdfDescription || request.wantGps;
}

// The IPTC datasets (or, without IPTC asked for, the URL) of the file's first "8BIM" resource of
// that id that holds data.
int32_t readPhotoshopResource(FileSpecRecord *record, const MetaDataRequest &request,
                              int32_t encoding, tbx::Text &result) {
  const std::basic_string_view<uint8_t> pattern(
      request.wantIptc ? kIptcResourcePattern : kUrlResourcePattern, 6);
  // Each round searches from here; it moves on only when the resource found was empty.
  int64_t searchFrom = 0;
  for (;;) {
    if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
      return status;
    bool found = false;
    int64_t offset = searchFrom;
    const int32_t searched = findBytesInFile(
        record, pattern.data(), static_cast<uint32_t>(pattern.size()), false, &offset, &found);
    // Closed before the search result is looked at, so that every way out leaves the record closed
    // and the next round can open it again.
    closeSpecFile(record);
    if (searched != 0)
      return searched;
    if (!found)
      return kMetadataAbsentError;
    std::unique_ptr<uint8_t[]> block;
    uint32_t length = 0;
    if (int32_t status = readFileBlock(record, offset, kResourceBlockSize, false, &block, &length);
        status != 0)
      return status;
    // The pattern is located again inside the block because the parser below needs a position
    // relative to the block, not to the file.
    const std::size_t start = findIn(block.get(), length, 0, pattern);
    if (start == std::string_view::npos)
      return kMetadataAbsentError;
    // When a JFIF mark follows the resource header within the block, the resource's own length is
    // not consulted and the whole block goes to the IPTC parser.
    if (request.wantIptc && findIn(block.get(), length, start + pattern.size(),
                                   std::basic_string_view<uint8_t>(kJfifMark, sizeof kJfifMark)) !=
                                std::string_view::npos) {
      // The parser takes the encoding by pointer. It gets a copy, so the caller's encoding stays
      // as it was for the readers that follow.
      int32_t iptcEncoding = encoding;
      return appendIptcText(block.get(), length, &iptcEncoding, request.autoUtf8, result);
    }
    PhotoshopResourceData data;
    if (int32_t status =
            locatePhotoshopResourceData(block.get(), length, static_cast<uint32_t>(start), &data);
        status != 0)
      return status;
    if (data.size == 0) {
      // Moves the start beyond the 6-byte pattern just found; searching from the same offset would
      // find the same empty resource again and the loop would not end. A hit at 100 resumes at
      // 107.
      searchFrom = offset + 7;
      continue;
    }
    if (request.wantIptc) {
      int32_t iptcEncoding = encoding;
      return appendIptcText(block.get() + data.offset, data.size, &iptcEncoding, request.autoUtf8,
                            result);
    }
    bytesToText(block.get() + data.offset, data.size, result, encoding, false);
    return 0;
  }
}

// EXIF, GPS, XMP and comments of a JPEG; for other files the raw reader, the PNG packet or the
// movie's packet, as asked.
int32_t readSegmentsOrAlternatives(FileSpecRecord *record, const MetaDataRequest &request,
                                   int32_t *encoding, tbx::Text &result) {
  if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
    return status;
  JpegFrameHeader frame;
  const int32_t status = readJpegMetaDataBlocks(record, request, encoding, result, &frame);
  // Closed before the alternatives are tried, since the raw and PNG readers open the record
  // themselves.
  closeSpecFile(record);
  if (status == 0)
    return 0;
  // For a file that is not a JPEG, EXIF goes before XMP: with both asked for, the raw reader's
  // answer is final and the PNG and movie packets are not tried.
  if (status == kNotJpegError && request.wantExif)
    return readRawFileMetaData(request, record, *encoding, result);
  if (!request.wantXmp)
    return status;
  // The PNG reader's error is dropped, because a failure here only means that the movie query is
  // next; that query's status is the one returned.
  if (readXmpPacket(record, result) == 0)
    return 0;
  return runMovieBoxQuery(request, record, result);
}

// Every step but the PDF reader's; the first failure ends them.
int32_t readImageAndMovieMetaData(FileSpecRecord *record, const MetaDataRequest &request,
                                  int32_t *encoding, tbx::Text &result) {
  int32_t status = 0;
  if (request.wantIptc || request.wantImageUrl)
    status = readPhotoshopResource(record, request, *encoding, result);
  // The encoding is handed on by pointer here. If an XMP segment turns it into UTF-8, the movie
  // and image steps below work with UTF-8 too.
  if (request.wantExif || request.wantComment || request.wantXmp || request.wantGps)
    status = readSegmentsOrAlternatives(record, request, encoding, result);
  if (status != 0)
    return status;
  // The box query and the property reader exclude each other: a kind from kMovieMetadataKind up
  // skips appendMovieProperties even when the movie description is wanted.
  if (request.kind >= kMovieMetadataKind) {
    runMovieBoxQuery(request, record, result);
  } else if ((request.kind >= kTimecodeBeginKind && request.kind <= kMovieDurationKind) ||
             request.wantMovieDescription) {
    if (status = appendMovieProperties(request, record, *encoding, result); status != 0)
      return status;
  }
  if (request.wantImageDescription)
    status = appendImageProperties(record, *encoding, result);
  return status;
}

// The metadata text a call's parameters ask for.
int32_t readMetaDataOfParameters(const tbx::DataVect &parameters, tbx::Text &text) {
  if (parameters.Size() < 2)
    return kParameterError;
  // The request keeps a pointer into this buffer, so the buffer has to live until readFileMetaData
  // returns.
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  const MetaDataRequest request = metaDataRequestFromSwitches(switches.data());
  int32_t encoding = metaDataEncodingFromSwitches(switches.data());
  // Tested before the path is resolved, so a call without a known request ends without touching
  // the file.
  if (!asksForSomething(request))
    return kParameterError;
  FileSpecOwner file;
  if (int32_t status = makeFileSpecFromParam(parameters, &cursor, kSeveralLinePrefixes,
                                             kMetaDataResolverFlags, false, &file.record);
      status != 0)
    return status;
  // The image, movie and camera-raw readers open the path themselves.
  if (int32_t status = checkSpecIsNotSpecialFile(file.record); status != 0)
    return status;
  return readFileMetaData(file.record, request, &encoding, text);
}

} // namespace

MetaDataRequest metaDataRequestFromSwitches(const char *switches) {
  MetaDataRequest request;
  request.switches = switches;
  request.wantIptc = hasSwitch(switches, "GetIPTC");
  const bool exif = hasSwitch(switches, "GetExif");
  const bool rawExif = hasSwitch(switches, "-GetRawExif");
  request.wantExif = exif || rawExif;
  // Plain EXIF wins: with both switches present the raw form is off, while wantExif is set by
  // either.
  request.rawExif = rawExif && !exif;
  request.wantXmp = hasSwitch(switches, "GetXMP");
  request.wantGps = hasSwitch(switches, "GetGPS");
  request.wantComment = hasSwitch(switches, "GetJPEGComment");
  request.wantImageUrl = hasSwitch(switches, "GetImageURL");
  request.wantImageDescription = hasSwitch(switches, "-GetImageDescription");
  request.wantMovieDescription = hasSwitch(switches, "-GetMovieDescription");
  request.wantPdfDescription = hasSwitch(switches, "-GetPDFDescription");
  request.autoUtf8 = !hasSwitch(switches, "-DontUseAutoUTF8Detection");
  // The order of the table decides, not the order in the call: "-GetMovieTitle -GetTimeCodeBegin"
  // gives kind 1, because the time code row stands before the title row.
  for (const SwitchAndKind &entry : kKindsBySwitch)
    if (hasSwitch(switches, entry.word)) {
      request.kind = entry.kind;
      break;
    }
  return request;
}

// UTF-8 is tested before the Windows character set, and parseEncodingSwitch is asked only when
// neither switch is present.
int32_t metaDataEncodingFromSwitches(const char *switches) {
  if (hasSwitch(switches, "-SourceUTF8Charset"))
    return kEncodingUtf8;
  if (hasSwitch(switches, "SourceWinCharset"))
    return kEncodingAsciiWindows;
  return parseEncodingSwitch(switches, kEncodingNative);
}

int32_t readFileMetaData(FileSpecRecord *record, const MetaDataRequest &request, int32_t *encoding,
                         tbx::Text &result) {
  int32_t status = readImageAndMovieMetaData(record, request, encoding, result);
  if (request.wantPdfDescription)
    status = readPdfInfo(record, result);
  return status;
}

namespace {

// The camera values of an older Canon raw file (CRW) as LibRaw reads them; the text replaces the
// result. -2026 when LibRaw recognises no camera in the file.
int32_t readCanonRawCameraText(FileSpecRecord *record, int32_t encoding, tbx::Text &result) {
  // LibRaw is given a path rather than the open record, so the path is brought up to date first.
  resolveSpecPathOfFile(record);
  const std::string path = posixPathOf(record);
  if (path.empty())
    return kFileNotFoundError;
  std::vector<char> text(kRawCameraInfoBufferSize, '\0');
  if (int32_t status = readRawCameraInfo(path.c_str(), rawReaderSoftwareName().c_str(), text.data(),
                                         static_cast<uint32_t>(text.size()));
      status != 0)
    return status;
  bytesToText(text.data(), static_cast<uint32_t>(std::strlen(text.data())), result, encoding,
              false);
  return 0;
}

} // namespace

int32_t readRawFileMetaData(const MetaDataRequest &request, FileSpecRecord *record,
                            int32_t encoding, tbx::Text &result) {
  if (record == nullptr)
    return kParameterError;
  if (int32_t status = openSpecForRead(record, kReadPermission); status != 0)
    return status;
  // Closes the record on every return from here on, including the one through the Canon reader.
  struct Closer {
    FileSpecRecord *record;
    ~Closer() { closeSpecFile(record); }
  } closer{record};
  uint8_t head[16] = {};
  uint32_t got = 0;
  // Reaching the end of the file is no error here: a file of 10 bytes leaves got at 10 and is
  // refused below as not TIFF-structured.
  const int32_t read = readSpecFile(record, sizeof head, head, &got);
  if (read != 0 && read != kEndOfFileError)
    return read;
  if (got < sizeof head ||
      !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')))
    return kConversionEmptyError;
  const bool little = head[0] == 'I';
  // The byte order mark decides how the number is put together: 49 49 2A 00 and 4D 4D 00 2A both
  // give 42.
  const uint16_t magic = little ? static_cast<uint16_t>(head[2] | (head[3] << 8))
                                : static_cast<uint16_t>((head[2] << 8) | head[3]);
  // TIFF has 42 here, and larger numbers pass too, as some camera raw formats use their own. A CRW
  // file starts 49 49 1A 00, which gives 26, and carries its signature in bytes 6 to 13, inside
  // the 16 bytes read.
  if (magic < 42) {
    if (std::memcmp(head + 6, "HEAPCCDR", 8) == 0)
      return readCanonRawCameraText(record, encoding, result);
    return kConversionEmptyError;
  }
  if (!request.wantExif && !request.wantGps)
    return 0;
  int64_t size = 0;
  if (int32_t status = getSpecFileSize(record, &size); status != 0)
    return status;
  // Reading the head moved the position to 16, and the EXIF is to be read from the start of the
  // file.
  if (int32_t status = seekSpecFile(record, kSeekFromStart, 0); status != 0)
    return status;
  // The limit is applied in 64 bits before the cast, so a huge file cannot wrap around:
  // 5,000,000,000 bytes give 2,000,000, and 300,000 stay 300,000.
  const auto length = static_cast<uint32_t>(std::min(size, kLargestExifRead));
  return appendExifText(record, request, length, encoding, result);
}

// Returns 0 even when the reading fails; the failure reaches the caller only through the result.
int32_t getMetaDataImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  tbx::TextUniquePtr text;
  setTextOrErrorResult(readMetaDataOfParameters(parameters, *text), *text, parameters, result);
  return 0;
}

} // namespace varnel
