// Obsolete functions: the switches are read as for any function, and the answer is always the
// same error.
#include "fileplugin/operations/items/ObsoletePaths.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"

#include <vector>

namespace varnel {

namespace {

// The entry points below differ only in the error they pass to this helper, which writes it into
// the result. The switches go into a local buffer and have no influence on the answer. The helper
// returns 0 because the error travels in the result, not in the return value.
int32_t answerObsolete(int32_t status, const tbx::DataVect &parameters, tbx::Data &result) {
  if (parameters.Size() >= 2) {
    std::vector<char> switches(kSwitchesBufferSize, '\0');
    uint32_t cursor = 0;
    getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  }
  setResultErrorCode(status, result);
  return 0;
}

} // namespace

int32_t fileSpecToFullPathImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                               tbx::Data &result) {
  return answerObsolete(kRelativePathError, parameters, result);
}

int32_t fullPathToFileSpecImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                               tbx::Data &result) {
  return answerObsolete(kRelativePathError, parameters, result);
}

int32_t referenceToClipImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                            tbx::Data &result) {
  // This one answers with a different code from the two path functions, so the three cannot share
  // a single constant.
  return answerObsolete(kNotAvailableError, parameters, result);
}

} // namespace varnel
