// The movie box walker over arbitrary files in the scratch folder, in the listing (plain and
// XML-like, with and without verbose), all-metadata, movie-header, XMP-search, location and
// encoded-by modes: every walk answers with a code and reads nothing outside the file.
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include "fuzz/support/FuzzScratch.h"

#include <CoreServices/CoreServices.h>

#include <cstdlib>

namespace {

struct Walk {
  uint32_t mode;
  int32_t form;
  bool verbose;
};

constexpr Walk kWalks[] = {{0, 0, false},  {1, 0, false},  {2, 20, false}, {2, 20, true},
                           {2, 30, false}, {2, 30, true},  {3, 20, true},  {3, 2, false},
                           {51, 3, false}, {122, 0, false}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::filesystem::path file = tbx_fuzz::scratchFolder() / "input.mov";
  tbx_fuzz::writeScratchFile(file, std::string_view(reinterpret_cast<const char *>(data), size));
  varnel::FileSpecRecord *record = nullptr;
  varnel::newFileSpec(&record);
  FSPathMakeRef(reinterpret_cast<const UInt8 *>(file.c_str()), &record->itemRef, nullptr);
  varnel::resolveSpecPath(record);
  for (const Walk &walk : kWalks) {
    if (varnel::openSpecForRead(record, varnel::kReadPermission) != 0)
      std::abort();
    varnel::MovieBoxParseContext context;
    varnel::initMovieBoxParseContext(&context);
    varnel::MoviePropertiesRecord properties{};
    tbx::TextUniquePtr output;
    context.mode = walk.mode;
    context.form = walk.form;
    context.verbose = walk.verbose;
    context.file = record;
    context.output = &*output;
    context.movieProperties = &properties;
    context.searchPath[0] = 0x75647461; // udta
    context.searchPath[1] = 0x584D505F; // XMP_
    const int32_t status = varnel::runMovieBoxParse(&context);
    if (status > 0 || context.position > context.fileSize || !context.keysTable.empty())
      std::abort();
    varnel::closeSpecFile(record);
  }
  varnel::disposeFileSpec(&record);
  return 0;
}
