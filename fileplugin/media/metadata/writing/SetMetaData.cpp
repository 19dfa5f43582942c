// Setting metadata: the parameters and switches read into a request, the file to write made (a
// temporary file in place, or a new destination), and the run finished so that a failure costs
// the source nothing.
#include "fileplugin/media/metadata/writing/SetMetaData.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/FileExtension.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/RewriteTarget.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextToBytes.h"

#include <cstring>
#include <memory>
#include <string>

namespace varnel {

namespace {

constexpr const char *kMovieSwitches[] = {"-SetWithXML", "-SetCreationDate", "-SetTitle",
                                          "-SetDescription", "-SetGPS"};
// The switch of each action of the movie step, from action 1.
constexpr const char *kMovieStepSwitches[] = {"-SetWithXML", "-SetTitle", "-SetDescription",
                                              "-SetCreationDate", "-SetGPS"};

bool isMovieId(int16_t id) {
  return id == kSetMovieMetaDataId || id == kSetMovieMetaDataStepId;
}

// The movie action of the call: the functions name it in their switches, the step appends the
// switch of its action (when the buffer has room). -50 without one.
int32_t readMovieAction(int16_t id, long action, char *switches, SetMetaDataRequest *request) {
  if (id == kSetMovieMetaDataStepId) {
    if (action < 1 || action > 5)
      return kParameterError;
    const char *added = kMovieStepSwitches[action - 1];
    const std::size_t used = std::strlen(switches);
    if (used + 1 + std::strlen(added) < static_cast<std::size_t>(kSwitchesBufferSize)) {
      if (used > 0)
        std::strcat(switches, " ");
      std::strcat(switches, added);
    }
    request->setMovie = true;
    return 0;
  }
  for (const char *word : kMovieSwitches)
    if (hasSwitch(switches, word))
      request->setMovie = true;
  return request->setMovie ? 0 : kParameterError;
}

void readImageAction(int16_t id, long action, const char *switches, SetMetaDataRequest *request) {
  if (id == kSetImageMetaDataStepId) {
    request->setIptc = action == 1;
    request->setExif = action == 2;
  } else {
    request->setIptc = hasSwitch(switches, "-SetIPTC");
    request->setExif = hasSwitch(switches, "-SetExif");
    request->setXmp = hasSwitch(switches, "-SetXMP");
  }
  request->setImageUrl = hasSwitch(switches, "-SetImageURL");
  request->dropMakerNote = !hasSwitch(switches, "-AddExifMakerNote");
}

bool hasExactlyOneAction(const SetMetaDataRequest &request) {
  return request.setIptc + request.setExif + request.setXmp + request.setImageUrl +
             request.setMovie ==
         1;
}

// The source's extension as a zero-terminated UTF-8 string, for a movie's temporary file.
std::string extensionOf(const tbx::Text &sourcePath) {
  tbx::TextUniquePtr extension;
  copyFileExtension(sourcePath, *extension);
  char *bytes = nullptr;
  uint64_t length = 0;
  if (extension->GetSize() == 0 ||
      textToNewBytes(*extension, kEncodingUtf8, false, &bytes, &length) != 0)
    return std::string();
  std::unique_ptr<char[]> owned(bytes);
  return std::string(owned.get(), length);
}

int32_t setMetaData(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() < 4)
    return kParameterError;
  const bool step = id == kSetImageMetaDataStepId || id == kSetMovieMetaDataStepId;
  uint32_t cursor = 0;
  char switches[kSwitchesBufferSize];
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr sourcePath, destinationPath, metadata;
  getParamAsText(parameters, *sourcePath, &cursor);
  getParamAsText(parameters, *destinationPath, &cursor);
  getParamAsText(parameters, *metadata, &cursor);
  long action = 0, stepEncoding = 0;
  if (step) {
    action = getParamAsInteger(parameters, &cursor);
    stepEncoding = getParamAsInteger(parameters, &cursor);
  }
  if (sourcePath->GetSize() == 0 || isErrorResultText(*metadata))
    return kParameterError;
  const int32_t encoding = step ? validEncodingOrUtf8(static_cast<int32_t>(stepEncoding))
                                : parseEncodingSwitch(switches, kEncodingNative);
  const bool inPlace = writesInPlace(*sourcePath, *destinationPath);
  FileSpecOwner source;
  if (int32_t status =
          makeFileSpecFromPath(kSeveralLinePrefixes, *sourcePath,
                               kMakePosixPathWhenFound | kMakePosixPathText, false, &source.record);
      status != 0)
    return status;
  // Only a file is rewritten: a folder would be copied, emptied and put back as a whole.
  if (!specIsFile(source.record))
    return kNotAFileError;
  SetMetaDataRequest request;
  request.macCharset = step ? encoding == kEncodingMacRoman : hasSwitch(switches, "-MacCharset");
  request.winCharset =
      step ? encoding == kEncodingAsciiWindows : hasSwitch(switches, "-WinCharset");
  const bool movie = isMovieId(id);
  if (movie) {
    if (int32_t status = readMovieAction(id, action, switches, &request); status != 0)
      return status;
    if (!isSystemVersionAtLeast(10, 10))
      return kNotAvailableError;
  } else {
    readImageAction(id, action, switches, &request);
  }
  if (!hasExactlyOneAction(request))
    return kParameterError;
  // A movie is always written into a new file that then takes the source's place, and that file
  // keeps the source's extension so that the movie writer picks the same container.
  const std::string extension = movie ? extensionOf(*sourcePath) : std::string();
  RewriteTarget target(source.record);
  if (int32_t status = target.prepare(inPlace, *destinationPath, hasSwitch(switches, "-NoCreator"),
                                      hasSwitch(switches, "-NoFileType"),
                                      extension.empty() ? nullptr : extension.c_str());
      status != 0)
    return status;
  return target.runAndFinish([&] {
    return writeMetaDataToFile(id, request, target.reading(), target.writing(), switches, *metadata,
                               metaDataWriterEncoding(request, switches, encoding));
  });
}

} // namespace

int32_t metaDataWriterEncoding(const SetMetaDataRequest &request, const char *switches,
                               int32_t callEncoding) {
  if (request.macCharset)
    return kEncodingMacRoman;
  if (request.winCharset)
    return kEncodingAsciiWindows;
  if (hasSwitch(switches, "-UTF8Charset"))
    return kEncodingUtf8;
  if (callEncoding == kEncodingUtf8 || callEncoding == kEncodingAsciiWindows ||
      callEncoding == kEncodingMacRoman)
    return callEncoding;
  return kEncodingNative;
}

int32_t setMetaDataImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                        tbx::Data &result) {
  setResultErrorCode(setMetaData(id, parameters), result);
  return 0;
}

} // namespace varnel
