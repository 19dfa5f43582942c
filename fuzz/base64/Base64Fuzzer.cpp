// Base64 decoding of any text into buffers exactly as large as claimed, and encoding then
// decoding any bytes gives them back.
#include "mailplugin/text/Base64.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint32_t capacity = static_cast<uint32_t>(input.takeNumber(2) % 1024);
  const std::string text(input.rest());

  std::unique_ptr<unsigned char[]> output(new unsigned char[capacity]);
  if (base64Decode(text, output.get(), capacity) > capacity) {
    std::fprintf(stderr, "base64: decoding claims more bytes than the buffer holds\n");
    std::abort();
  }
  base64DecodeString(text);

  const std::string encoded = base64EncodeString(text);
  if (base64DecodeString(encoded) != text) {
    std::fprintf(stderr, "base64: %zu bytes do not come back from their encoding\n", text.size());
    std::abort();
  }
  return 0;
}
