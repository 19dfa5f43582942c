// The file plug-in's path parameters: HFS paths with their volume names, POSIX paths and
// container references ("filemac:", "imagemac:" … lines) parsed into file-spec records, and HFS
// paths turned into POSIX ones in buffers exactly as large as they are said to be.
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/VolumePaths.h"
#include "host/sdk/HostValues.h"

#include "fuzz/support/FuzzInput.h"

#include <memory>
#include <string>

namespace {

const uint32_t kPrefixChoices[] = {0, varnel::kOneLinePrefixes, varnel::kSeveralLinePrefixes,
                                   varnel::kAcceptImageMacPrefix};
const uint32_t kResolverChoices[] = {0, varnel::kMakePosixPathWhenFound,
                                     varnel::kMakePosixPathAlways | varnel::kMakePosixPathText,
                                     0x15};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint32_t prefixFlags = kPrefixChoices[input.takeChoice(std::size(kPrefixChoices))];
  const uint32_t resolverFlags = kResolverChoices[input.takeChoice(std::size(kResolverChoices))];
  const uint32_t capacity = input.takeByte() * 4;
  const std::string_view path = input.rest();

  // Exactly the bytes given, and a buffer of exactly the capacity claimed.
  std::unique_ptr<char[]> hfs(new char[path.size()]);
  std::copy(path.begin(), path.end(), hfs.get());
  std::unique_ptr<char[]> posix(new char[capacity]);
  varnel::hfsPathToPosixPath(static_cast<uint32_t>(path.size()), hfs.get(), posix.get(), capacity);

  tbx::TextUniquePtr text;
  tbx_host::assignUtf8(*text, path);
  varnel::containerPrefixKind(*text);
  for (bool appendColon : {false, true}) {
    varnel::FileSpecRecord *record = nullptr;
    varnel::makeFileSpecFromPath(prefixFlags, *text, resolverFlags, appendColon, &record);
    if (record) {
      char buffer[1100];
      uint32_t length = 0;
      varnel::fileSpecToHFSPath(record, buffer, sizeof buffer, &length, true);
      varnel::fileSpecToHFSPath(record, buffer, sizeof buffer, &length, false);
      varnel::getFileSpecPathString(record);
      varnel::disposeFileSpec(&record);
    }
  }
  tbx::TextUniquePtr stripped;
  tbx_host::assignUtf8(*stripped, path);
  varnel::stripContainerPrefixes(prefixFlags, *stripped);
  return 0;
}
