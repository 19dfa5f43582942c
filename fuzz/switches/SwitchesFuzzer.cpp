// The file plug-in's switches text: options and the numbers after them, and the encoding named
// in it. Both texts sit in buffers of exactly their length, so no read past them goes unseen.
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"

#include "fuzz/support/FuzzInput.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<char[]> exactCopy(std::string_view text) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::copy(text.begin(), text.end(), copy.get());
  copy[text.size()] = '\0';
  return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const std::string_view wordText = input.takeUntil('\0');
  std::string_view switchesText = input.takeUntil('\0');
  // The plug-in never reads more of the switches than its buffer holds.
  switchesText = switchesText.substr(0, varnel::kSwitchesBufferSize - 1);
  const auto word = exactCopy(wordText);
  const auto switches = exactCopy(switchesText);

  long signedValue = 0;
  uint32_t unsignedValue = 0;
  float floatValue = 0;
  double doubleValue = 0;
  varnel::hasSwitch(switches.get(), word.get());
  varnel::getSwitchLong(switches.get(), word.get(), &signedValue);
  varnel::getSwitchUnsigned(switches.get(), word.get(), &unsignedValue);
  varnel::getSwitchFloat(switches.get(), word.get(), &floatValue);
  varnel::readSwitchDouble(switches.get(), word.get(), &doubleValue);
  varnel::parseEncodingSwitch(switches.get(), varnel::kEncodingBytesOnly);
  return 0;
}
