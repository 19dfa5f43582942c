// Writing host text into existing files, and exporting container data or text to a new file.
#include "fileplugin/operations/contents/WriteContents.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/operations/contents/HostBinaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

namespace varnel {

namespace {

// The bytes of a text or of a container stream, owned.
struct EncodedBytes {
  // encodeText fills this one and copyContainerStream the other; at most one is set. With neither,
  // data() is null and the length is 0.
  std::unique_ptr<char[]> bytes;
  std::unique_ptr<uint8_t[]> stream;
  uint64_t length = 0;
  const void *data() const {
    return stream ? static_cast<const void *>(stream.get()) : bytes.get();
  }
};

// The step's Encoding parameter, or the function's switches.
int32_t chosenEncoding(bool step, const char *switches, long stepEncoding) {
  // A step's parameter decides alone; its switches are not asked for an encoding.
  if (step)
    return validEncodingOrUtf8(static_cast<int32_t>(stepEncoding));
  if (hasSwitch(switches, "-Encoding=BytesOnly"))
    return kEncodingBytesOnly;
  return parseEncodingSwitch(switches, kEncodingNative);
}

// Used for exports, which need the bytes whole; writeTextToFile encodes in pieces instead.
int32_t encodeText(const tbx::Text &text, int32_t encoding, EncodedBytes &encoded) {
  char *bytes = nullptr;
  const int32_t status = textToNewBytes(text, encoding, true, &bytes, &encoded.length);
  // Taken over before the status is looked at, so the bytes are freed on failure as well.
  encoded.bytes.reset(bytes);
  // exportToFile narrows the length to 32 bits for an existing file: 4294967296 bytes would become
  // 0 there.
  if (status == 0 && encoded.length > std::numeric_limits<uint32_t>::max())
    return kOutOfMemoryError;
  return status;
}

// The default file's writers: VnFile_SetContents and VnFile_AppendContents.
int32_t writeDefaultFile(const tbx::DataVect &parameters, bool append) {
  if (parameters.Size() < 2)
    return kParameterError;
  // The calls share this cursor, so their order must be that of the parameters: switches, then
  // text.
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr text;
  getParamAsText(parameters, *text, &cursor);
  const int32_t encoding = chosenEncoding(false, switches, 0);
  // Line endings are changed while this is still text, before writeTextToFile turns it into bytes.
  applyLineEndingOption(switches, kLineEndingOptionFromSwitches, *text);
  if (gDefaultFileSpec == nullptr)
    return kParameterError;
  return writeTextToFile(gDefaultFileSpec, *text, encoding, append);
}

// The path writers: VnFile_SetContentsOfFile, VnFile_AppendToFile and their steps.
int32_t writeNamedFile(int16_t id, const tbx::DataVect &parameters, bool append) {
  if (parameters.Size() < 3)
    return kParameterError;
  // The function and its step share this code, and only the id tells which parameters to expect.
  const bool step = id == kAppendToFileStepId || id == kSetContentsOfFileStepId;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr path, text;
  getParamAsText(parameters, *path, &cursor);
  getParamAsText(parameters, *text, &cursor);
  long stepEncoding = 0;
  long stepLineEndings = kLineEndingOptionFromSwitches;
  // Only the steps carry these two after the text. For a function the line-ending option keeps its
  // initial value, which leaves the choice to the switches, and the encoding value goes unused.
  if (step) {
    stepEncoding = getParamAsInteger(parameters, &cursor);
    stepLineEndings = getParamAsInteger(parameters, &cursor);
  }
  const int32_t encoding = chosenEncoding(step, switches, stepEncoding);
  applyLineEndingOption(switches, static_cast<int32_t>(stepLineEndings), *text);
  FileSpecOwner record;
  // A path that leads to no file ends here as well, so these writers do not create one, unlike
  // exportToFile.
  if (int32_t status = makeFileSpecFromPath(kOneLinePrefixes, *path, 0, false, &record.record);
      status != 0)
    return status;
  return writeTextToFile(record.record, *text, encoding, append);
}

// Fills `out` from the second parameter, either one stream of a container or encoded text. `out`
// must come in empty, as an empty container leaves it untouched.
int32_t exportBytes(const tbx::DataVect &parameters, const char *switches, EncodedBytes &out) {
  const tbx::Data &source = parameters.At(1);
  if (source.GetNativeType() == tbx::Data::kTypeContainer) {
    tbx::BinaryDataUniquePtr container;
    uint32_t cursor = 1;
    getParamAsBinaryData(parameters, *container, &cursor);
    // A container without streams is not asked to choose one; -1 takes it to the empty case below.
    const int32_t index = container->GetCount() > 0 ? chooseExportStream(*container) : -1;
    // Nothing to export is a success with length 0, which leads to an empty file rather than an
    // error.
    if (index < 0 || container->GetSize(index) == 0)
      return 0;
    uint8_t *bytes = nullptr;
    uint32_t size = 0;
    const int32_t status = copyContainerStream(*container, index, &bytes, &size);
    // Owned at once, so a copy that fails after allocating is still freed when `out` goes.
    out.stream.reset(bytes);
    out.length = size;
    return status;
  }
  tbx::TextUniquePtr text;
  uint32_t cursor = 1;
  getParamAsText(parameters, *text, &cursor);
  // Text is exported with kEncodingUtf8 as the default handed over, where the writers above hand
  // over kEncodingNative.
  return encodeText(*text, parseEncodingSwitch(switches, kEncodingUtf8), out);
}

int32_t exportToFile(const tbx::DataVect &parameters) {
  if (parameters.Size() < 3)
    return kParameterError;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  // Skips the second parameter, which exportBytes reads by itself once the path has been accepted.
  cursor = 2;
  tbx::TextUniquePtr path;
  getParamAsText(parameters, *path, &cursor);
  const bool overwrite = hasSwitch(switches, "-OverwriteExisting");
  FileSpecOwner record;
  int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, kMakePosixPathAlways, false,
                                        &record.record);
  // Status 0 means that something already stands at the path. This is settled before any data is
  // fetched, so a refused export costs little.
  if (status == 0 && !overwrite)
    return kDuplicateFileError;
  // Not found is the normal case of a new file; any other error ends the export.
  if (status != 0 && status != kFileNotFoundError)
    return status;
  if (record.record == nullptr)
    return kParameterError;
  EncodedBytes bytes;
  // Remembered now, because the next line reuses the status for the data.
  const bool exists = status == 0;
  if (status = exportBytes(parameters, switches, bytes); status != 0)
    return status;
  // Reached only with -OverwriteExisting: a folder at the path is refused rather than written to.
  if (exists && specIsFolder(record.record))
    return kNotAFileError;
  if (exists)
    return writeHostBinaryToFile(record.record, bytes.data(), static_cast<uint32_t>(bytes.length),
                                 false);
  // A new file appears complete or not at all; without -OverwriteExisting one that appears
  // meanwhile is left as it is (-48).
  const std::string filePath = posixPathOf(record.record);
  if (filePath.empty())
    return kParameterError;
  return replaceFileWithBytePieces(
      filePath,
      [&bytes](const BytePieceWriter &write) {
        // With no bytes the callback succeeds without writing anything.
        return bytes.length > 0 ? write(bytes.data(), static_cast<std::size_t>(bytes.length)) : 0;
      },
      !overwrite);
}

} // namespace

// Shared by the default-file and path writers. The encoder hands each piece to the file writer's
// callback, so an error from either side comes back through the same return value.
int32_t writeTextToFile(FileSpecRecord *record, const tbx::Text &text, int32_t encoding,
                        bool append) {
  if (record == nullptr)
    return kParameterError;
  // The text is encoded and written a piece at a time, never held whole in bytes as well.
  return writeBytePiecesToFile(
      record,
      [&](const BytePieceWriter &write) {
        // Counted in 64 bits, so the sum can pass the 32-bit limit and be noticed instead of
        // wrapping round.
        uint64_t total = 0;
        return textToBytePieces(text, encoding, true,
                                [&](const void *bytes, std::size_t count) -> int32_t {
                                  total += count;
                                  // Tested before the write, so the piece that would cross the
                                  // limit is not written.
                                  if (total > std::numeric_limits<uint32_t>::max())
                                    return kOutOfMemoryError;
                                  return write(bytes, count);
                                });
      },
      append);
}

// Like the other entry points here, it returns 0 even when the write fails; the error code reaches
// the caller in the result.
int32_t appendContentsImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                           tbx::Data &result) {
  setResultErrorCode(writeDefaultFile(parameters, true), result);
  return 0;
}

int32_t setContentsImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  setResultErrorCode(writeDefaultFile(parameters, false), result);
  return 0;
}

// The id is passed on because the step brings its own encoding and line-ending parameters.
int32_t appendToFileImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  setResultErrorCode(writeNamedFile(id, parameters, true), result);
  return 0;
}

int32_t setContentsOfFileImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                              tbx::Data &result) {
  setResultErrorCode(writeNamedFile(id, parameters, false), result);
  return 0;
}

int32_t exportToFileImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  setResultErrorCode(exportToFile(parameters), result);
  return 0;
}

} // namespace varnel
