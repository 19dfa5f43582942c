// Walking the typed streams of a container: the type to export and its extension, and the file
// reference ("FNAM") and size ("SIZE") streams, as the e-mail plug-in and the SDK read them.
//
// Input: streams one after the other, each a type byte (below 0x80 one of the known types, else
// four bytes of type follow), a two-byte length and the bytes; a first byte of choices.
#include "host/sdk/TbWrapper.h"
#include "mailplugin/containers/ContainerStreamTypes.h"

#include "fuzz/support/FuzzInput.h"

#include <string>

namespace {

const char *const kKnownTypes[] = {"FNAM", "SIZE", "MAIN", "JPEG", "PNGf", "PNG ", "GIFf", "FILE",
                                   "PDF ", "EPS ", "PICT", "BMP ", "snd ", "XMLO", "TIFF", "MooV"};

std::string takeType(tbx_fuzz::FuzzInput &input) {
  const uint8_t choice = input.takeByte();
  if (choice < 0x80)
    return kKnownTypes[choice % std::size(kKnownTypes)];
  std::string type(4, ' ');
  for (char &byte : type)
    byte = static_cast<char>(input.takeByte());
  return type;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const uint8_t choices = input.takeByte();
  const std::string requested = (choices & 1) ? takeType(input) : std::string();
  try {
    tbx::BinaryDataUniquePtr container;
    while (!input.empty()) {
      const std::string type = takeType(input);
      const std::string_view bytes = input.takeCounted();
      tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
      container->Add(*code, static_cast<uint32_t>(bytes.size()), bytes.data());
    }

    ucstring error;
    const std::string exported = containerExportType(*container, requested, choices & 2, &error);
    ucstring name = ucstringFromUTF8CStr("Attachment");
    containerAddExportExtension(exported, &name);
    containerHasType(*container, requested);
    ucstring protocol, path, fileName;
    getContainerFileInfo_BinaryData(*container, &protocol, &path, &fileName, choices & 4);

    int16_t width = 0, height = 0;
    container->GetSIZEData(width, height);
    tbx::TextUniquePtr filePath;
    container->GetFNAMData(*filePath);
  } catch (const tbx::GeneralError &) {
    // A refusal reported through the error record is a clear error.
  }
  return 0;
}
