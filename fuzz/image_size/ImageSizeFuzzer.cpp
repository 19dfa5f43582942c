// The image recognisers and size readers (JPEG, PNG, GIF) a container is built with from a file's
// bytes, whole and in pieces; the streams made must read back.
#include "host/sdk/HostValues.h"
#include "host/sdk/TbWrapper.h"

#include "fuzz/support/FuzzInput.h"

#include <vector>

namespace {

void readStreams(const tbx::BinaryData &container) {
  int16_t width = 0, height = 0;
  container.GetSIZEData(width, height);
  tbx::TextUniquePtr path;
  container.GetFNAMData(*path);
  for (int32_t index = 0; index < container.GetCount(); ++index) {
    std::vector<uint8_t> bytes(container.GetSize(index));
    container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const size_t pieceSize = 1 + input.takeByte();
  const std::string_view bytes = input.rest();
  tbx::TextUniquePtr fileName;
  tbx_host::assignUtf8(*fileName, "picture.bin");
  try {
    tbx::BinaryDataUniquePtr whole(*fileName, static_cast<uint32_t>(bytes.size()), bytes.data());
    readStreams(*whole);

    uint64_t context = 0;
    tbx::BinaryDataUniquePtr pieces(*fileName, context);
    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize) {
      const std::string_view piece = bytes.substr(offset, pieceSize);
      pieces->AddAppend(context, static_cast<uint32_t>(piece.size()), piece.data());
    }
    pieces->AddFinish(context);
    readStreams(*pieces);
  } catch (const tbx::GeneralError &) {
    // A refusal reported through the error record is a clear error.
  }
  return 0;
}
