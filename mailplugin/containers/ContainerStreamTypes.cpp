// Container stream types, export choices and the file reference held in "FNAM".
#include "mailplugin/containers/ContainerStreamTypes.h"

#include <memory>
#include <new>

#include "mailplugin/containers/ContainerStreamFiles.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/files/HLXFileRef.h"

namespace {

// Finds streams in a container by type, picks the one to export, and reads the file reference
// stored beside them. Types are brought to exactly four characters here before they are turned
// into the host's codes, so short names from callers still match. The export choice goes from the
// requested type to the one named by the main stream and then to a scan of the streams. Reading
// the reference hands the raw bytes to FNAMParser and passes on its texts or its error.
std::string paddedType(const std::string &type) {
  std::string padded = type.substr(0, 4);
  padded.resize(4, ' ');
  return padded;
}

tbx::QuadCharUniquePtr quadCharOf(const std::string &type) {
  std::string padded = paddedType(type);
  return tbx::QuadCharUniquePtr(padded[0], padded[1], padded[2], padded[3]);
}

std::string typeAt(const tbx::BinaryData &container, int32_t index) {
  tbx::QuadCharUniquePtr code;
  container.GetType(index, *code);
  std::string type(4, ' ');
  for (int32_t position = 0; position < 4; ++position)
    type[position] = static_cast<char>((*code)[position]);
  return type;
}

} // namespace

bool containerHasType(const tbx::BinaryData &container, const std::string &type) {
  if (container.GetCount() <= 0 || type.empty())
    return false;
  return container.GetIndex(*quadCharOf(type)) >= 0;
}

std::string containerExportType(const tbx::BinaryData &container, const std::string &requested,
                                bool readMainStream, ucstring *error) {
  error->clear();
  std::string wanted = requested.empty() ? std::string() : paddedType(requested);
  // An explicit request skips this step. The first four bytes of "MAIN" are taken as a type only
  // if such a stream exists; otherwise, or if reading fails, the scan below decides instead of an
  // error being raised.
  if (wanted.empty() && readMainStream) {
    int32_t main = container.GetIndex(*quadCharOf("MAIN"));
    if (main >= 0 && container.GetSize(main) >= 4) {
      char named[4];
      if (container.GetData(main, 0, 4, named) == 0 &&
          containerHasType(container, std::string(named, 4)))
        wanted.assign(named, 4);
    }
  }
  if (!wanted.empty()) {
    if (containerHasType(container, wanted))
      return wanted;
    *error = "The Requested Container Type was not found in the container."_uc;
    return std::string();
  }
  // Images are only remembered, because a document stream further on still wins and returns at
  // once. With JPEG, PNGf and "PDF " the answer is "PDF "; with JPEG and PNGf alone it is PNGf.
  std::string jpeg, gif, png;
  int32_t count = container.GetCount();
  for (int32_t index = 0; index < count; ++index) {
    std::string type = typeAt(container, index);
    if (type == "JPEG")
      jpeg = type;
    else if (type == "GIFf")
      gif = type;
    else if (type == "PNGf" || type == "PNG ")
      png = type;
    else if (type == "EPS " || type == "PICT" || type == "BMP " || type == "PDF " ||
             type == "snd " || type == "XMLO" || type == "FILE")
      return type;
  }
  if (!gif.empty())
    return gif;
  if (!png.empty())
    return png;
  if (!jpeg.empty())
    return jpeg;
  *error = "No known Container Type existed in the container."_uc;
  return std::string();
}

void containerAddExportExtension(const std::string &type, ucstring *name) {
  const ucstring own = HLXFileRef::extractFileExtension(*name);
  const ucstring extension = containerStreamExtension(type, own, UnknownStreamExtension::none);
  // The extension is appended, not exchanged: for a JPEG stream "photo.JPG" stays as it is and
  // "photo.png" becomes "photo.png.jpg". An unknown type gives an empty extension and leaves the
  // name alone.
  if (!extension.empty() && extension != own)
    name->append(extension);
}

ucstring getContainerFileInfo_BinaryData(const tbx::BinaryData &container, ucstring *protocol,
                                         ucstring *path, ucstring *fileName, bool quiet) {
  int32_t index = container.GetIndex(*quadCharOf("FNAM"));
  if (index < 0)
    return quiet ? ucstring() : "The Container did not have a File Name Stream."_uc;
  uint32_t size = container.GetSize(index);
  // An empty stream still gets one byte, so that the parser receives a valid pointer and reports
  // the stream as too short.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!bytes)
    return "Could not allocate memory for the File Name Stream."_uc;
  if (size > 0 && container.GetData(index, 0, size, bytes.get()) != 0)
    return "Error Reading File Name Stream."_uc;
  FNAMParser parser;
  if (!parser.parse(bytes.get(), size))
    return parser.error();
  // Outputs are touched only after the whole stream has been parsed; on an error they keep what
  // the caller had in them.
  if (protocol)
    *protocol = parser.protocol();
  if (path)
    *path = parser.path();
  if (fileName) {
    *fileName = parser.fileName();
    HLXFileRef::stripSpecialFileNameChars(fileName);
  }
  return ucstring();
}
