// The host's file-reference stream "FNAM" and its compressed text form, as the e-mail plug-in
// reads it and as the SDK stand-in reads it: both readers must agree, and what the plug-in writes
// must read back the same.
#include "host/sdk/ContainerStreams.h"
#include "host/sdk/EntryPoint.h"
#include "mailplugin/containers/FNAMParser.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "file reference: %s\n", what);
    std::abort();
  }
}

// The SDK's reading of one compact text, or nothing when it refuses the bytes.
std::optional<std::u16string> sdkText(std::string_view bytes, size_t &consumed) {
  try {
    return tbx_sdk::decodeCompactText(bytes, consumed);
  } catch (const tbx_sdk::EntryFailure &) {
    return std::nullopt;
  }
}

void compareTextReaders(const uint8_t *data, size_t size) {
  uint32_t consumed = 0, units = 0;
  const std::unique_ptr<unichar[]> plugin =
      decodeTbUnicode(data, static_cast<uint32_t>(size), &consumed, &units);
  size_t sdkConsumed = 0;
  const std::optional<std::u16string> sdk =
      sdkText(std::string_view(reinterpret_cast<const char *>(data), size), sdkConsumed);
  require(bool(plugin) == bool(sdk), "one reader refuses a compact text the other reads");
  if (plugin) {
    require(std::u16string_view(reinterpret_cast<const char16_t *>(plugin.get()), units) == *sdk,
            "the readers decode a compact text differently");
    require(consumed == sdkConsumed, "the readers end a compact text at different bytes");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu)
    return 0;
  compareTextReaders(data, size);

  FNAMParser parser;
  const bool parsed = parser.parse(data, static_cast<uint32_t>(size));
  const std::optional<tbx_sdk::FileReference> reference = [&]() {
    try {
      return tbx_sdk::parseFileReferenceStream(
          std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const tbx_sdk::EntryFailure &) {
      return std::optional<tbx_sdk::FileReference>();
    }
  }();
  require(parsed == reference.has_value(), "one reader refuses a stream the other reads");
  if (!parsed)
    return 0;

  uint32_t compiledSize = 0;
  const std::unique_ptr<uint8_t[]> compiled = parser.compile(&compiledSize);
  if (!compiled)
    return 0; // a field longer than the form can hold
  FNAMParser reread;
  require(reread.parse(compiled.get(), compiledSize), "a written stream does not read back");
  require(reread.protocol() == parser.protocol() && reread.path() == parser.path() &&
              reread.fileName() == parser.fileName(),
          "a written stream reads back different fields");
  return 0;
}
