// The file plug-in's reading of a zip archive's entry names from its central directory, over
// arbitrary files in the scratch folder and in either kind of locale: it answers with a code and
// never reads past what the records bound; every name it gives is a line of a listing (not empty,
// no control character left unescaped), and no more of them than the directory could hold.
#include "fileplugin/operations/archives/ZipEntryNames.h"

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzScratch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const bool utf8Locale = input.takeBool();
  const std::string_view bytes = input.rest();
  const std::filesystem::path file = tbx_fuzz::scratchFolder() / "input.zip";
  tbx_fuzz::writeScratchFile(file, bytes);
  std::size_t names = 0;
  const int32_t status =
      varnel::listArchiveEntryNames(file, utf8Locale, [&names](const varnel::ListedEntry &entry) {
        if (entry.name.empty() || entry.bytes.empty())
          std::abort();
        for (const char16_t unit : entry.name)
          if (unit < 0x20)
            std::abort();
        ++names;
      });
  // Each entry takes its 46 bytes of the directory.
  if (status > 0 || names > bytes.size() / 46)
    std::abort();
  return 0;
}
