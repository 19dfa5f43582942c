// Building container values from files and streams, and writing their "FNAM" stream.
#include "mailplugin/containers/ContainerImport.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "mailplugin/containers/ContainerTrace.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/text/StrCat.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Builds container values from files or streams and rewrites the file reference stored in
// container data. The file overload of importContainer checks the file, then either stores a
// reference text or opens the file and passes it to the stream overload. That one has three routes
// by host version: appended pieces, one whole buffer, or streams put together by hand with type,
// size and reference. Each route fills a separate container and gives it to the value last, so a
// reported failure comes before the value is set. Errors are answered as texts, empty on success.
constexpr uint32_t pieceSize = 1048576;
// Stands in for a width or height that the image bytes do not give, so an image whose header
// cannot be read still gets a SIZE stream.
constexpr uint16_t unknownDimension = 50;

// Reads four characters by position, so `type` must be at least that long.
tbx::QuadCharUniquePtr quadCharOf(const char *type) {
  return tbx::QuadCharUniquePtr(type[0], type[1], type[2], type[3]);
}

// The stream type for a file name's extension; images are "JPEG", "GIFf" and "PNGf".
const char *streamTypeFor(const ucstring &name, bool *image) {
  // The name alone decides, not the content, and case does not matter: "a.JpEg" counts as JPEG.
  // Anything else, including a name without an extension, becomes "FILE".
  std::string extension =
      ucstringToUTF8String(stringUpperCase(HLXFileRef::extractFileExtension(name)));
  *image = true;
  if (extension == ".JPG" || extension == ".JPE" || extension == ".JPEG")
    return "JPEG";
  if (extension == ".GIF")
    return "GIFf";
  if (extension == ".PNG")
    return "PNGf";
  *image = false;
  return "FILE";
}

// High byte first: 01 F4 gives 500. An offset too close to the end gives the placeholder size
// instead of reading past the data.
uint16_t bigEndianAt(const std::vector<uint8_t> &bytes, size_t offset) {
  if (offset + 2 > bytes.size())
    return unknownDimension;
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// Low byte first, as GIF stores it: F4 01 gives 500.
uint16_t littleEndianAt(const std::vector<uint8_t> &bytes, size_t offset) {
  if (offset + 2 > bytes.size())
    return unknownDimension;
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

void jpegSize(const std::vector<uint8_t> &bytes, uint16_t *width, uint16_t *height) {
  *width = *height = unknownDimension;
  // Walks the JPEG markers until FF C0, the frame header that holds the size. `afterMarker` is
  // true only directly after FF, so a C0 byte elsewhere is not taken for it. If the end comes
  // first, both sizes keep the placeholder.
  bool afterMarker = false;
  size_t index = 0;
  while (index < bytes.size()) {
    uint8_t byte = bytes[index];
    if (byte == 0xFF) {
      afterMarker = true;
      ++index;
      continue;
    }
    // After the C0 byte come two length bytes and one precision byte, so the height is at +4 and
    // the width at +6.
    if (byte == 0xC0 && afterMarker) {
      *width = bigEndianAt(bytes, index + 6);
      *height = bigEndianAt(bytes, index + 4);
      return;
    }
    // Other segments are jumped by their own length, which counts its two length bytes. For E0 00
    // 10 the index moves 16 to the last byte of the segment, and the increment below reaches the
    // next marker. D8, the start marker, has no length and is only stepped over.
    if (byte != 0xD8 && index + 2 < bytes.size())
      index += bigEndianAt(bytes, index + 1);
    afterMarker = false;
    ++index;
  }
}

void imageSize(const char *type, const std::vector<uint8_t> &bytes, uint16_t *width,
               uint16_t *height) {
  // A GIF has its width at byte 6 and its height at byte 8, low byte first. A PNG has four-byte
  // fields at 16 and 20, high byte first, so reading at 18 and 22 takes their low halves, which
  // hold sizes up to 65535.
  if (std::string(type) == "JPEG") {
    jpegSize(bytes, width, height);
  } else if (std::string(type) == "GIFf") {
    *width = bytes.size() >= 8 ? littleEndianAt(bytes, 6) : unknownDimension;
    *height = bytes.size() >= 10 ? littleEndianAt(bytes, 8) : unknownDimension;
  } else {
    *width = bytes.size() >= 20 ? bigEndianAt(bytes, 18) : unknownDimension;
    *height = bytes.size() >= 24 ? bigEndianAt(bytes, 22) : unknownDimension;
  }
}

bool readWholeStream(HLXStream *stream, std::vector<uint8_t> *bytes) {
  // Reading starts at the stream's current position, so the caller must rewind first. The resize
  // can throw when memory is short, which importContainer catches.
  bytes->resize(static_cast<size_t>(stream->size()));
  size_t filled = 0;
  while (filled < bytes->size()) {
    int32_t want = static_cast<int32_t>(std::min<size_t>(pieceSize, bytes->size() - filled));
    int32_t got = stream->readBytes(bytes->data() + filled, want);
    // Short reads are fine and the loop goes on; no bytes at all counts as failure, otherwise the
    // loop would never end.
    if (got <= 0 || !stream->errorString().empty())
      return false;
    filled += got;
  }
  return true;
}

ucstring replaceAll(ucstring textToChange, const char *from, const char *to) {
  ucstring pattern = ucstringFromUTF8CStr(from), replacement = ucstringFromUTF8CStr(to);
  // The search resumes behind the inserted text, so a replacement is never itself replaced.
  for (size_t at = textToChange.find(pattern); at != ucstring::npos;
       at = textToChange.find(pattern, at + replacement.size()))
    textToChange.replace(at, pattern.size(), replacement);
  return textToChange;
}

} // namespace

ContainerImportHost containerImportHost() {
  // The newest version is tested first, because a "14.0 or later" host also passes the 13.0 test.
  if (envIsTb_14_0_Plus())
    return ContainerImportHost::tabrix14Plus;
  if (envIsTb_13_0_Plus())
    return ContainerImportHost::tabrix13;
  return ContainerImportHost::beforeTabrix13;
}

// Space, colon, percent sign and both slashes become underscores, one for one, so the length stays
// the same: "M:V " gives "M_V_".
ucstring sanitizeFileExt(const ucstring &type) {
  ucstring sanitized = type;
  for (unichar &unit : sanitized)
    if (unit == ' ' || unit == ':' || unit == '%' || unit == '/' || unit == '\\')
      unit = '_';
  return sanitized;
}

namespace {

ucstring writeFileReference(tbx::BinaryData &container, const ucstring &protocolIn,
                            const ucstring &pathIn, const ucstring &fileNameIn,
                            ContainerTrace &trace) {
  ucstring protocol = stringTrim(protocolIn), path = stringTrim(pathIn),
           fileName = stringTrim(fileNameIn);
  tbx::QuadCharUniquePtr fnam = quadCharOf("FNAM");
  // A negative index means the container has no FNAM stream yet.
  int32_t oldIndex = container.GetIndex(*fnam);
  std::vector<uint8_t> oldStream;
  if (oldIndex >= 0) {
    // The old bytes serve twice: they fill in fields the caller left empty, and they are put back
    // if adding the new stream fails. A failed read empties them, and then neither happens.
    oldStream.resize(container.GetSize(oldIndex));
    if (!oldStream.empty() &&
        container.GetData(oldIndex, 0, static_cast<uint32_t>(oldStream.size()), oldStream.data()) !=
            0)
      oldStream.clear();
    // Fields the caller gave win; only the blank ones are taken from the old reference.
    if (protocol.empty() || path.empty() || fileName.empty()) {
      FNAMParser old;
      if (old.parse(oldStream.data(), static_cast<uint32_t>(oldStream.size()))) {
        if (protocol.empty())
          protocol = old.protocol();
        if (path.empty())
          path = old.path();
        if (fileName.empty())
          fileName = old.fileName();
      }
    }
  }
  // Protocol and path have defaults, but a file name is required. The missing-name error is
  // returned before the container is changed.
  if (protocol.empty())
    protocol = "file"_uc;
  if (path.empty())
    path = "/"_uc;
  if (fileName.empty())
    return "A File Name was not supplied for the container."_uc;
  // The percent sign is decoded last, so that an escaped escape survives: "%252F" ends as "%2F".
  // Decoding "%25" first would turn it into "/".
  fileName = replaceAll(replaceAll(replaceAll(fileName, "%5C", "\\"), "%2F", "/"), "%25", "%");
  trace.line(__LINE__, StrCat<ucstring>(u"Protocol: ") + protocol);
  trace.line(__LINE__, StrCat<ucstring>(u"Path: ") + path);
  trace.line(__LINE__, StrCat<ucstring>(u"File Name: ") + fileName);

  FNAMParser parser;
  parser.mutableProtocol() = protocol;
  parser.mutablePath() = path;
  parser.mutableFileName() = fileName;
  uint32_t size = 0;
  // The new stream is compiled before the old one is removed, so a failure here leaves the
  // container as it was.
  std::unique_ptr<uint8_t[]> stream = parser.compile(&size);
  if (!stream)
    return parser.error();
  // The old stream is removed first, so the container does not end up with two references.
  if (oldIndex >= 0)
    container.Remove(*fnam);
  tbx::errcode added = container.Add(*fnam, size, stream.get());
  if (added != 0) {
    // Put the old reference back rather than leave the data without one.
    if (!oldStream.empty())
      container.Add(*fnam, static_cast<uint32_t>(oldStream.size()), oldStream.data());
    return StrCat<ucstring>(u"There was an error adding the File Name Stream: Tabrix Error: ") +
           ucstringFromString(std::to_string(added));
  }
  return ucstring();
}

} // namespace

// Traces the outcome around writeFileReference, which has several error returns. Blank arguments
// keep what the container already has.
ucstring setContainerFileInfo_BinaryData(tbx::BinaryData &container, const ucstring &protocol,
                                         const ucstring &path, const ucstring &fileName) {
  ContainerTrace trace(__FILE__, __LINE__, "setContainerFileInfo_BinaryData");
  ucstring error = writeFileReference(container, protocol, path, fileName, trace);
  if (!error.empty())
    trace.line(__LINE__, StrCat<ucstring>(u"Error: ") + error);
  return error;
}

ucstring importContainer(tbx::Data &value, const HLXFileRef &file, bool byReference) {
  bool isFolder = false, isFile = false;
  if (!file.isValid(&isFolder, &isFile))
    return "You must specify the File to Import."_uc;
  if (isFolder)
    return "You cannot specify a Folder to import; you must specify a File."_uc;
  HLXFileRef source = file;
  if (!source.fileExists())
    return "File does not exist."_uc;
  ucstring name = source.getLastItem(pathStyleStored);
  // Only a reference is stored, none of the file's bytes: "imagemac:" or "filemac:" followed by
  // the full host path. The prefix follows the file name's extension.
  if (byReference) {
    bool image = false;
    streamTypeFor(name, &image);
    ucstring reference = StrCat<ucstring>(image ? u"imagemac:" : u"filemac:") +
                         source.pathAsString(pathStyleHost, true);
    tbx::TextUniquePtr referenceText;
    ucstringToTBXText(reference, *referenceText);
    tbx::LocaleUniquePtr locale(1);
    value.SetAsText(*referenceText, *locale, tbx::Data::kTypeText);
    return ucstring();
  }
  std::unique_ptr<HLXFileStream> stream(new (std::nothrow) HLXFileStream(0));
  if (!stream)
    return "Could not create File Stream."_uc;
  if (!stream->attachToFile(source, fileStreamRead))
    return "Could not open File for reading. "_uc + stream->errorString();
  // The folder path and the name are passed separately, because the FNAM stream stores them as
  // separate fields.
  return importContainer(value, stream.get(), source.pathAsString(pathStyleHost, false), name);
}

ucstring importContainer(tbx::Data &value, HLXStream *stream, const ucstring &macFolderPath,
                         const ucstring &fileNameIn, ContainerImportHost host) {
  ContainerTrace trace(__FILE__, __LINE__, "importContainer");
  if (!stream)
    return "Input Stream is NULL."_uc;
  // The stream may have been read before, and all routes need it from its first byte.
  if (!stream->reposition(0, streamFromStart) || !stream->errorString().empty())
    return "Could not reposition Input Stream to the beginning."_uc;
  ucstring fileName = fileNameIn.empty() ? "Untitled"_uc : fileNameIn;
  tbx::TextUniquePtr nameText;
  ucstringToTBXText(fileName, *nameText);

  if (host == ContainerImportHost::tabrix14Plus) {
    // The buffer is as large as the data but at least 1 byte and at most pieceSize: 5 bytes for a
    // 5-byte file, 1 for an empty one, 1048576 for a 3 MB one. `capacity` below must follow the
    // same formula, since it limits the reads.
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[static_cast<size_t>(
        std::min<int64_t>(std::max<int64_t>(stream->size(), 1), pieceSize))]);
    if (!piece)
      return "Could not allocate memory to read in file chunks."_uc;
    uint32_t capacity =
        static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(stream->size(), 1), pieceSize));
    try {
      // The same context variable must go to the constructor, every AddAppend and AddFinish, as it
      // ties the pieces to one container.
      uint64_t context = 0;
      tbx::BinaryDataUniquePtr container(*nameText, context);
      while (stream->position() < stream->size()) {
        int32_t got = stream->readBytes(piece.get(), static_cast<int32_t>(capacity));
        // Reading nothing before the end is an error too; without that test the loop would not
        // end.
        if (!stream->errorString().empty() || got <= 0)
          return StrCat<ucstring>(u"Could not read the file data: ") + stream->errorString();
        tbx::errcode appended =
            container->AddAppend(context, static_cast<uint32_t>(got), piece.get());
        if (appended != 0)
          return StrCat<ucstring>(u"Error adding file chunks to container: ") +
                 ucstringFromTbError(appended);
      }
      // AddFinish comes after the last piece and before the value takes the container. An empty
      // stream skips the loop and is finished directly.
      tbx::errcode finished = container->AddFinish(context);
      if (finished != 0)
        return StrCat<ucstring>(u"Error finishing container: ") + ucstringFromTbError(finished);
      value.SetBinaryData(*container, true);
    } catch (...) {
      return "Unknown error; caught exception when chunking file data in."_uc;
    }
    return ucstring();
  }

  std::vector<uint8_t> bytes;
  // Older hosts take the data in one call, so the whole file must fit in memory; running out of it
  // is reported as a text.
  try {
    if (!readWholeStream(stream, &bytes))
      return StrCat<ucstring>(u"Could not read the file data: ") + stream->errorString();
  } catch (const std::bad_alloc &) {
    return "Could not allocate memory to read in file."_uc;
  } catch (...) {
    return "Caught an unknown exception reading in file data."_uc;
  }
  if (host == ContainerImportHost::tabrix13) {
    tbx::BinaryDataUniquePtr container(*nameText, static_cast<uint32_t>(bytes.size()),
                                       bytes.data());
    value.SetBinaryData(*container, true);
    return ucstring();
  }

  bool image = false;
  // From here on the streams are added one by one: the data under its type, then MAIN, SIZE for
  // images, and the reference.
  const char *type = streamTypeFor(fileName, &image);
  tbx::BinaryDataUniquePtr container;
  tbx::errcode added =
      container->Add(*quadCharOf(type), static_cast<uint32_t>(bytes.size()), bytes.data());
  if (added != 0) {
    std::string kind = type;
    if (kind == "JPEG")
      return "Error Adding JPEG Stream."_uc;
    if (kind == "GIFf")
      return "Error Adding GIF Stream."_uc;
    if (kind == "PNGf")
      return "Error Adding PNG Stream."_uc;
    return StrCat<ucstring>(u"Error Adding File Stream: ") + ucstringFromTbError(added);
  }
  // MAIN holds the four letters of the data stream's type, without a terminating zero.
  if (container->Add(*quadCharOf("MAIN"), 4, type) != 0)
    return "Error Adding MAIN Stream."_uc;
  if (image) {
    uint16_t width = 0, height = 0;
    imageSize(type, bytes, &width, &height);
    // High byte first, the order in which ContainerDescription.cpp reads it back: 640 by 480 is
    // stored as 02 80 01 E0.
    uint8_t size[4] = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width & 0xFF),
                       static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height & 0xFF)};
    if (container->Add(*quadCharOf("SIZE"), 4, size) != 0)
      return "Error Adding SIZE Stream."_uc;
  }
  // The leading "/Volumes" is dropped in any letter case, so the path begins with the volume:
  // "/Volumes/Disk/Pics" becomes "/Disk/Pics".
  ucstring path = macFolderPath;
  if (path.size() >= 8 && stringUpperCase(path.substr(0, 8)) == "/VOLUMES"_uc)
    path.erase(0, 8);
  HLXFileRef::addEndingPathDelimiter(&path, pathStyleHost);
  // A missing reference does not fail the import.
  ucstring referenceError = setContainerFileInfo_BinaryData(
      *container, ucstringFromUTF8CStr(image ? "imagemac" : "filemac"), path, fileName);
  if (!referenceError.empty())
    trace.line(__LINE__,
               StrCat<ucstring>(u"setContainerFileInfo_BinaryData returned: ") + referenceError);
  // The value is set only after all streams are in, so the data it receives already includes the
  // reference.
  value.SetBinaryData(*container, true);
  return ucstring();
}
