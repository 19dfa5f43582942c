// Inserting into files and substituting in files, in place through a temporary file or into a
// new destination file that a failed run removes again.
#include "fileplugin/operations/contents/RewriteContents.h"

#include "fileplugin/core/ByteStreams.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/RewriteTarget.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/operations/contents/SearchReplaceStream.h"

#include <memory>

namespace varnel {

namespace {

// The bytes of a text in one encoding, owned.
struct TextBytes {
  std::unique_ptr<char[]> bytes;
  uint64_t length = 0;
  // Takes over the buffer whatever the status, so a partly failed conversion is freed too. It must
  // come from new[], because the owner releases it with delete[].
  int32_t encode(const tbx::Text &text, int32_t encoding, bool macRomanRule) {
    char *made = nullptr;
    const int32_t status = textToNewBytes(text, encoding, macRomanRule, &made, &length);
    bytes.reset(made);
    return status;
  }
  const uint8_t *data() const { return reinterpret_cast<const uint8_t *>(bytes.get()); }
};

// Closes a record's file on every way out.
struct OpenFile {
  // Null means nothing to close. The record is set only once its open has succeeded and cleared
  // after an explicit close, so that the destructor never closes a file twice.
  FileSpecRecord *record = nullptr;
  ~OpenFile() {
    if (record != nullptr)
      closeSpecFile(record);
  }
};

// Serves two function ids: both share the first five parameters, and the step id reads its
// encoding and line endings from two more where the other takes them from the switches.
int32_t insertContents(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 4)
    return kParameterError;
  const bool step = id == kInsertContentsStepId;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr sourcePath, destinationPath, text;
  getParamAsText(parameters, *sourcePath, &cursor);
  getParamAsText(parameters, *destinationPath, &cursor);
  getParamAsText(parameters, *text, &cursor);
  // A negative position counts as 0, which puts the text at the very start.
  const long position = std::max(readParamInteger(parameters, &cursor), 0L);
  long stepEncoding = kEncodingUtf8;
  long lineEndings = kLineEndingOptionFromSwitches;
  if (step) {
    stepEncoding = readParamInteger(parameters, &cursor);
    lineEndings = readParamInteger(parameters, &cursor);
  }
  if (sourcePath->GetSize() == 0)
    return kParameterError;
  int32_t encoding = step ? validEncodingOrUtf8(static_cast<int32_t>(stepEncoding))
                          : parseEncodingSwitch(switches, kEncodingNative);
  // This switch wins over the encoding chosen above, for the step as well.
  if (hasSwitch(switches, "-UTF8Charset"))
    encoding = kEncodingUtf8;
  const bool inPlace = writesInPlace(*sourcePath, *destinationPath);
  FileSpecOwner source;
  if (int32_t status =
          makeFileSpecFromPath(kSeveralLinePrefixes, *sourcePath, 0x1, false, &source.record);
      status != 0)
    return status;
  // Declared after the source's owner, so it is destroyed first: it keeps a bare pointer to that
  // record.
  RewriteTarget target(source.record);
  if (int32_t status = target.prepare(inPlace, *destinationPath, hasSwitch(switches, "-NoCreator"),
                                      hasSwitch(switches, "-NoFileType"));
      status != 0)
    return status;
  // Line endings are changed while the text is still host text, before insertTextIntoStream
  // encodes it.
  applyLineEndingOption(switches, static_cast<int32_t>(lineEndings), *text);
  return target.runAndFinish([&] {
    // Which file is read and which written is settled by prepare, so both are asked for only now.
    // With a copy made first, the copy is read and the file itself written.
    return insertTextIntoStream(target.reading(), target.writing(), *text,
                                static_cast<uint32_t>(position), encoding);
  });
}

// Checks and encodes everything it can before prepare, so that a bad parameter creates no
// temporary or destination file. The matching then works on encoded bytes, not on host text.
int32_t substitute(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 5)
    return kParameterError;
  const bool step = id == kSubstituteStepId;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr sourcePath, destinationPath, searchText, replacementText;
  getParamAsText(parameters, *sourcePath, &cursor);
  getParamAsText(parameters, *destinationPath, &cursor);
  getParamAsText(parameters, *searchText, &cursor);
  getParamAsText(parameters, *replacementText, &cursor);
  int32_t encoding = kEncodingUtf8;
  bool ignoreCase = false;
  if (step) {
    // Only the value 1 ignores case. The flag is read before the encoding because each read moves
    // the cursor on.
    ignoreCase = readParamInteger(parameters, &cursor) == 1;
    encoding = validEncodingOrUtf8(static_cast<int32_t>(readParamInteger(parameters, &cursor)));
  } else {
    // Without an encoding switch this falls back to UTF-8, whereas an insertion falls back to the
    // native encoding.
    encoding = hasSwitch(switches, "-Encoding=BytesOnly")
                   ? kEncodingBytesOnly
                   : parseEncodingSwitch(switches, kEncodingUtf8);
    ignoreCase = hasSwitch(switches, "IgnoreCase");
  }
  if (searchText->GetSize() == 0 || sourcePath->GetSize() == 0)
    return kParameterError;
  const bool inPlace = writesInPlace(*sourcePath, *destinationPath);
  TextBytes search, replacement;
  if (int32_t status = search.encode(*searchText, encoding, false); status != 0)
    return status;
  if (int32_t status = replacement.encode(*replacementText, encoding, false); status != 0)
    return status;
  // Tested again after encoding, since the length that counts for the search is that of the bytes.
  if (search.length == 0)
    return kParameterError;
  // A longer search could need a longer push-back than the engine keeps: it is refused before
  // any file is touched.
  if (search.length > kLongestSearch)
    return kBadSegmentLengthError;
  // The length is passed on in 32 bits; 2^32 bytes would arrive there as 0.
  if (replacement.length > UINT32_MAX)
    return kOutOfMemoryError;
  FileSpecOwner source;
  int32_t status =
      makeFileSpecFromPath(kSeveralLinePrefixes, *sourcePath, 0x1, false, &source.record);
  if (status != 0)
    return status;
  if (!specIsFile(source.record))
    return kFileNotFoundError;
  RewriteTarget target(source.record);
  if (status = target.prepare(inPlace, *destinationPath, false, false); status != 0)
    return status;
  // Folds the ASCII capitals of the search in place, so 'Q' (0x51) becomes 'q' (0x71). The
  // replacement keeps its case.
  if (ignoreCase)
    for (uint64_t index = 0; index < search.length; ++index)
      if (search.bytes[index] >= 'A' && search.bytes[index] <= 'Z')
        search.bytes[index] = static_cast<char>(search.bytes[index] + ('a' - 'A'));
  return target.runAndFinish([&] {
    OpenFile reading, writing;
    int32_t result = openSpecForRead(target.reading(), kReadPermission);
    if (result == 0) {
      reading.record = target.reading();
      result = openSpecForRead(target.writing(), kReadWritePermission);
    }
    if (result == 0) {
      writing.record = target.writing();
      // When the file was copied first, the one written still holds its old contents. A
      // replacement shorter than the search would otherwise leave the old tail behind the new end.
      if (inPlace)
        result = setSpecFileSize(target.writing(), 0);
    }
    if (result == 0)
      result = substituteInStream(reading.record, writing.record, search.data(),
                                  static_cast<uint32_t>(search.length), replacement.data(),
                                  static_cast<uint32_t>(replacement.length), ignoreCase);
    // The written file first, then the read one; a failed close is the run's failure.
    const int32_t writeClose = writing.record ? closeSpecFile(writing.record) : 0;
    writing.record = nullptr;
    if (result == 0)
      result = writeClose;
    // Nothing was written through this one, so its close status is not taken into the result.
    if (reading.record)
      closeSpecFile(reading.record);
    reading.record = nullptr;
    return result;
  });
}

} // namespace

// Builds the new contents in three runs over two open streams: the head up to the position, the
// text, then the rest. With "abcdef", position 2 and "XY" it writes "ab", "XY" and "cdef". The
// result is never shorter than the source, so a destination that still holds the same contents
// needs no truncation.
int32_t insertTextIntoStream(FileSpecRecord *source, FileSpecRecord *destination,
                             const tbx::Text &text, uint32_t position, int32_t encoding) {
  if (source == nullptr || destination == nullptr)
    return kParameterError;
  OpenFile reading, writing;
  int32_t status = openSpecForRead(source, kReadPermission);
  if (status == 0) {
    reading.record = source;
    status = openSpecForRead(destination, kReadWritePermission);
  }
  if (status == 0) {
    writing.record = destination;
    if (position > 0)
      status = copyStreamBytes(source, destination, position);
  }
  TextBytes bytes;
  // The conversion comes after the opens, so its failure still passes through the closes below.
  if (status == 0)
    status = bytes.encode(text, encoding, true);
  if (status == 0 && bytes.length > UINT32_MAX)
    status = kOutOfMemoryError;
  // An empty text skips only this write; the rest of the file is still copied.
  if (status == 0 && bytes.length > 0)
    status = writeStreamBytes(destination, bytes.bytes.get(), static_cast<uint32_t>(bytes.length));
  // Goes on from where the head's copy left the source, so nothing may move its position in
  // between.
  if (status == 0)
    status = copyStreamToEnd(source, destination);
  // Closed even after an error. The first error is kept, and a close that fails counts only when
  // all went well before.
  const int32_t writeClose = writing.record ? closeSpecFile(destination) : 0;
  writing.record = nullptr;
  if (status == 0)
    status = writeClose;
  if (reading.record)
    closeSpecFile(source);
  reading.record = nullptr;
  // Runs only after both data streams are closed and without error; its own failure becomes the
  // status of the whole insertion.
  if (status == 0)
    status = copyResourceForkTo(source, destination);
  return status;
}

int32_t insertContentsImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  // The outcome travels in the result alone; the return value is 0 even when the insertion failed.
  setResultErrorCode(insertContents(id, parameters), result);
  return 0;
}

int32_t substituteImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                       tbx::Data &result) {
  setResultErrorCode(substitute(id, parameters), result);
  return 0;
}

} // namespace varnel
