// What the item functions share.
#include "fileplugin/operations/items/ItemFrame.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"

namespace varnel {

// These helpers frame an item function: one resets the cursor and reads the leading parameters in
// order, the other writes the final status.
void readSwitchesAndPath(const tbx::DataVect &parameters, std::vector<char> &switches,
                         tbx::Text &path, uint32_t *cursor) {
  switches.assign(kSwitchesBufferSize, '\0');
  *cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, cursor, kEncodingNative);
  getParamAsText(parameters, path, cursor);
}

// Success passes through the same conversion as an error, so callers need no separate branch for
// status 0.
void setStatusInLocaleOfFirst(int32_t status, const tbx::DataVect &parameters, tbx::Data &result) {
  tbx::TextUniquePtr text;
  errorCodeToText(status, *text);
  setResultTextInLocaleOfFirst(*text, parameters, result);
}

} // namespace varnel
