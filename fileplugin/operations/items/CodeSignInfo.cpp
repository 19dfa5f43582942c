// The code-signing report: the request is filled with the switches, the file's POSIX path and an
// empty string, and the companion bundle appends its answer to that string.
#include "fileplugin/operations/items/CodeSignInfo.h"

#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"

#include <vector>

namespace varnel {

namespace {

// Obtains a file's code-signing report by way of a request struct that carries the switches, the
// POSIX path and an empty string to the companion bundle. This owner holds that string and
// releases it on every way out of the function, including the error returns. Once the dispatcher
// has returned 0, the string's contents become the answer text; otherwise the status becomes the
// result.
struct MutableStringOwner {
  CFMutableStringRef string = CFStringCreateMutable(nullptr, 0);
  MutableStringOwner() = default;
  // Copying is ruled out because two owners would release the same string twice.
  MutableStringOwner(const MutableStringOwner &) = delete;
  MutableStringOwner &operator=(const MutableStringOwner &) = delete;
  ~MutableStringOwner() {
    if (string)
      CFRelease(string);
  }
};

int32_t codeSignInfo(const tbx::DataVect &parameters, tbx::Text &answer) {
  if (parameters.Size() < 2)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingUtf8);
  tbx::TextUniquePtr path;
  getParamAsText(parameters, *path, &cursor);
  FileSpecOwner file;
  if (int32_t status = makeFileSpecFromPath(kSeveralLinePrefixes, *path, kMakePosixPathWhenFound,
                                            false, &file.record);
      status != 0)
    return status;
  MutableStringOwner report;
  // The owner's string is null if it could not be created, so it is checked before the request
  // points to it.
  if (!report.string)
    return kOutOfMemoryError;
  CocoaDispatchRequest request;
  initCocoaRequest(&request, kCodeSignInfoRequest, switches.data());
  // The request holds plain references to the path and the report, so the record and the owner
  // must both outlive the dispatcher call.
  request.sourcePath = getFileSpecPathString(file.record);
  request.signingText = report.string;
  if (int32_t status = callCocoaDispatcher(&request); status != 0)
    return status;
  return cfStringToText(report.string, answer);
}

} // namespace

int32_t getCodeSignInfoImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                            tbx::Data &result) {
  tbx::TextUniquePtr answer;
  setTextOrErrorResult(codeSignInfo(parameters, *answer), *answer, result);
  return 0;
}

} // namespace varnel
