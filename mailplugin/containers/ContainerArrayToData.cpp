// Tabrix containers built from container description arrays: a file reference, one file's bytes,
// or typed streams.
#include "mailplugin/containers/ContainerArrayToData.h"

#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Turns a description array into a container value in the caller's Data, and answers an error text
// that is empty on success. The function at the end picks one of three forms by the members
// present. The ByRef form stores only text that names a file, while the other two gather bytes,
// from the member's own text or from a file named after "FILE:", and add them to a BinaryData.
// Data is set as the last step of each form, so a failure before it leaves the caller's value as
// it was.
constexpr const char *kSourceFile = "Plugin_SQLEx";
constexpr uint32_t kDeflateChunk = 32768;
constexpr uint16_t kUnknownImageSide = 50;

using Bytes = std::vector<uint8_t>;

ucstring numberText(long long number) {
  return ucstringFromUTF8String(std::to_string(number));
}

const HLXVariable *member(const HLXVariableArray &array, const char *name) {
  HLXVariableList::const_iterator position;
  return array.variableWithName(ucstringFromUTF8CStr(name), &position) ? &*position : nullptr;
}

// An absent member reads as empty text, so callers treat a missing file name and an empty one
// alike.
ucstring textOf(const HLXVariable *variable) {
  return variable ? variable->variableAsString(lineEndingCR) : ucstring();
}

// Text carries binary data here with one byte in each unit; the upper half of a unit is dropped,
// so U+0141 becomes 0x41.
Bytes lowBytes(const ucstring &text) {
  Bytes bytes(text.size());
  for (size_t index = 0; index < text.size(); ++index)
    bytes[index] = static_cast<uint8_t>(text[index] & 0xFF);
  return bytes;
}

// "FILE:" followed by a path, the prefix in any letter case; answers the path.
std::optional<ucstring> filePathOf(const ucstring &value) {
  if (value.size() >= 5 && stringUpperCase(value.substr(0, 5)) == "FILE:"_uc)
    return value.substr(5);
  return std::nullopt;
}

// A stream type from a name: low bytes, blank-padded to four, the last four of a longer name.
uint32_t streamType(const ucstring &name) {
  ucstring four = name.size() > 4 ? name.substr(name.size() - 4) : name;
  // Only shorter names are changed here: "AB" is padded and ends as 0x41422020.
  four.resize(4, ' ');
  uint32_t type = 0;
  for (unichar unit : four)
    type = (type << 8) | (unit & 0xFF);
  return type;
}

tbx::QuadCharUniquePtr quadChar(uint32_t type) {
  tbx::QuadCharUniquePtr code;
  code->SetMacType(type);
  return code;
}

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

ucstring hostError(tbx::errcode code) {
  return ucstringFromTbError(code);
}

// Opens the file at `path` and reads it whole, or deflated into a gzip stream. The texts of
// each failure are the caller's, since the "Binary" form and a stream report them differently.
struct FileTexts {
  ucstring missing, cannotOpen, cannotPosition, tooLarge, cannotRead;
};

// Compresses the input piece by piece and replaces the contents of output. The failure text is
// used only when zlib cannot start; later errors have their own wording, and both end with zlib's
// status number.
ucstring deflateInto(const uint8_t *input, size_t size, Bytes *output, const char *failure) {
  z_stream stream{};
  // Window bits of 31 are 15, the largest window, plus 16, which asks zlib for a gzip header and
  // trailer instead of its own. Level 9 is the strongest compression.
  const int started = deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (started != Z_OK)
    return ucstringFromUTF8CStr(failure) + numberText(started);
  output->clear();
  uint8_t chunk[kDeflateChunk];
  size_t offset = 0;
  int status = Z_OK;
  // The body runs once even for empty input, because the Z_FINISH call is what writes the header
  // and trailer of an empty stream.
  do {
    const size_t piece = std::min<size_t>(size - offset, kDeflateChunk);
    stream.next_in = const_cast<uint8_t *>(input + offset);
    stream.avail_in = static_cast<uInt>(piece);
    offset += piece;
    // Z_FINISH goes with the last piece only: 40000 bytes are fed as 32768 with Z_NO_FLUSH and
    // then 7232 with Z_FINISH.
    const int flush = offset >= size ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled chunk may mean that more output is waiting, so deflate is called again
    // with the same flush until it leaves room.
    do {
      stream.next_out = chunk;
      stream.avail_out = kDeflateChunk;
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) {
        deflateEnd(&stream);
        return "Could not compress container data; deflate returned: "_uc + numberText(status);
      }
      output->insert(output->end(), chunk, chunk + (kDeflateChunk - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (offset < size);
  deflateEnd(&stream);
  // Only Z_STREAM_END shows that the trailer was written and the stream is complete.
  if (status != Z_STREAM_END)
    return "Could not compress container data; deflate returned: "_uc + numberText(status);
  return {};
}

// Fills bytes, and reference when it is not null, only after the whole file has been read. Each
// failing step answers its own text from texts.
ucstring readFile(const ucstring &path, const FileTexts &texts, bool compress, Bytes *bytes,
                  HLXFileRef *reference) {
  HLXFileRef file;
  if (!file.parsePath(path) || !file.fileExists())
    return texts.missing;
  HLXFileStream stream;
  if (!stream.attachToFile(file, fileStreamRead))
    return texts.cannotOpen;
  if (!stream.reposition(0, streamFromStart))
    return texts.cannotPosition;
  const int64_t size = stream.size();
  // Stream lengths are handed to the container as 32-bit numbers, so the largest file accepted is
  // one byte short of 4 GiB. The test comes before the buffer is allocated.
  if (size < 0 || size >= (int64_t(1) << 32))
    return texts.tooLarge;
  Bytes content(static_cast<size_t>(size));
  size_t done = 0;
  while (done < content.size()) {
    // The count passed to readBytes is a signed 32-bit number, so a piece is at most 1 GiB and
    // larger files take several rounds.
    const int32_t piece = static_cast<int32_t>(std::min<size_t>(content.size() - done, 1 << 30));
    const int32_t read = stream.readBytes(content.data() + done, piece);
    // A read of zero bytes before the expected size counts as a failure too; otherwise a file that
    // became shorter would keep the loop running forever.
    if (read <= 0)
      return texts.cannotRead;
    done += static_cast<size_t>(read);
  }
  if (reference)
    *reference = file;
  if (!compress) {
    *bytes = std::move(content);
    return {};
  }
  return deflateInto(content.data(), content.size(), bytes,
                     "Could not create compressed container; deflateInit2 returned: ");
}

// The caller must make sure that at + 1 lies within the bytes. For PNG it reads the low half of a
// four-byte side: 00 00 03 20 at offset 16 is read from 18 as 0x0320, or 800.
uint16_t bigEndian16(const Bytes &bytes, size_t at) {
  return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// GIF stores its sides with the low byte first, so 20 03 is 800. The same bounds rule applies as
// for bigEndian16.
uint16_t littleEndian16(const Bytes &bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The pixel size read from the image bytes of a "JPEG", "GIFf" or "PNGf" stream.
void findPixelSize(const ucstring &name, const Bytes &bytes, uint16_t *width, uint16_t *height) {
  // Names must match exactly. For any other type both sides stay as they are, which lets a later
  // stream supply them.
  const std::string type = ucstringToUTF8String(name);
  if (type == "JPEG") {
    // Walks the JPEG segments until the frame header FF C0. Counted from the C0 byte, the height
    // lies at offsets 4 and 5 and the width at 6 and 7, after a two-byte length and a one-byte
    // precision.
    bool marker = false;
    for (size_t position = 0; position < bytes.size(); ++position) {
      const uint8_t byte = bytes[position];
      if (byte == 0xFF) {
        marker = true;
      } else if (byte == 0xC0 && marker) {
        *height =
            position + 5 < bytes.size() ? bigEndian16(bytes, position + 4) : kUnknownImageSide;
        *width = position + 7 < bytes.size() ? bigEndian16(bytes, position + 6) : kUnknownImageSide;
        return;
      } else {
        marker = false;
        // D8 starts the picture and has no length field. For other markers the length counts its
        // own two bytes: with E0 at position 3 and a length of 16, position becomes 19 and the
        // loop's increment lands on the next FF at 20.
        if (byte != 0xD8 && position + 2 < bytes.size())
          position += bigEndian16(bytes, position + 1);
      }
    }
    *width = *height = kUnknownImageSide;
  } else if (type == "GIFf") {
    *width = bytes.size() >= 8 ? littleEndian16(bytes, 6) : kUnknownImageSide;
    *height = bytes.size() >= 10 ? littleEndian16(bytes, 8) : kUnknownImageSide;
  } else if (type == "PNGf") {
    *width = bytes.size() >= 20 ? bigEndian16(bytes, 18) : kUnknownImageSide;
    *height = bytes.size() >= 24 ? bigEndian16(bytes, 22) : kUnknownImageSide;
  }
}

// The protocol of a referenced file, chosen by its extension.
ucstring protocolForExtension(const ucstring &extension) {
  // Entries are in capitals and include the dot, because the extension is turned to upper case and
  // then compared whole; ".jpg" finds ".JPG".
  static const char *const kImages[] = {".EPS", ".FPX", ".GIF", ".JPG", ".JPE", ".JPEG",
                                        ".JP2", ".MAC", ".PDF", ".PSD", ".PCT", ".PNG",
                                        ".QT",  ".SGI", ".TGA", ".TIF", ".BMP"};
  static const char *const kMovies[] = {".AIF",  ".AIFF", ".AVI", ".MP3", ".M4A", ".MP4", ".MPG",
                                        ".MPEG", ".M4V",  ".MOV", ".AU",  ".WAV", ".WMA", ".WMV",
                                        ".DV",   ".KAR",  ".FLV", ".QTM", ".SF2", ".SND"};
  const std::string upper = ucstringToUTF8String(stringUpperCase(extension));
  for (const char *image : kImages)
    if (upper == image)
      return "image"_uc;
  for (const char *movie : kMovies)
    if (upper == movie)
      return "movie"_uc;
  // An unlisted or empty extension is still accepted, as a plain file.
  return "file"_uc;
}

ucstring containerByReference(const ucstring &reference, tbx::Data &data) {
  ucstring path = reference;
  // The prefix is optional here and is removed only when written in capitals; without it the whole
  // text is taken as the path.
  if (path.compare(0, 5, "FILE:"_uc) == 0)
    path.erase(0, 5);
  if (path.empty())
    return "Missing \"FILE\" array item for ByRef Container."_uc;
  HLXFileRef file;
  if (!file.parsePath(path) || !file.fileExists())
    return "File doesn't exist for ByRef Container."_uc;
  // The protocol must be set before the text is built below, where it becomes the part in front of
  // the colon, such as "image:" for a PNG file.
  file.mutableProtocol() =
      protocolForExtension(HLXFileRef::extractFileExtension(file.getLastItem(pathStyleStored)));
  tbx::TextUniquePtr text;
  tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
  ucstringToTBXText(file.protocol() + ":"_uc + file.pathAsString(pathStyleHost, true), *text);
  data.SetAsText(*text, *locale, 1);
  return {};
}

// The name is chosen in order: the FileName given, then the last item of the path when the bytes
// come from a file, then "Untitled". It is taken by value because it may be filled in here.
ucstring containerOfOneFile(const ucstring &binary, ucstring fileName, tbx::Data &data) {
  Bytes bytes;
  if (std::optional<ucstring> path = filePathOf(binary)) {
    const FileTexts texts{"File doesn't exist for Binary result."_uc,
                          "Could not open File for reading for Binary result."_uc,
                          "Could not set File Position for Binary result."_uc,
                          "File is too large for a container (4 GiB or more): "_uc + *path,
                          "Could not read File for Binary result: "_uc + *path};
    HLXFileRef file;
    if (ucstring error = readFile(*path, texts, false, &bytes, &file); !error.empty())
      return error;
    if (fileName.empty())
      fileName = file.getLastItem(pathStyleStored);
  } else {
    bytes = lowBytes(binary);
  }
  if (fileName.empty())
    fileName = "Untitled"_uc;
  // This constructor takes name and bytes together. The other branch has to add a FILE stream
  // itself and then attach the name as file information.
  if (envIsTb_13_0_Plus()) {
    tbx::TextUniquePtr name;
    ucstringToTBXText(fileName, *name);
    tbx::BinaryDataUniquePtr container(*name, static_cast<uint32_t>(bytes.size()), bytes.data());
    data.SetBinaryData(*container, true);
    return {};
  }
  tbx::BinaryDataUniquePtr container;
  if (tbx::errcode code = container->Add(*quadChar(fourCharCode("FILE")),
                                         static_cast<uint32_t>(bytes.size()), bytes.data());
      code != 0)
    return "Error Adding File Stream for Binary result: "_uc + hostError(code);
  setContainerFileInfo_BinaryData(*container, "file"_uc, "/"_uc, fileName);
  data.SetBinaryData(*container, true);
  return {};
}

// The value passed in must hold an array. The last argument is the answer for an absent member: 0
// for SIZE, which means unknown, and 72 for DPI_.
int64_t integerMember(const HLXVariable &array, const char *name, int64_t missing) {
  const HLXVariable *value = member(array.arrayValue(), name);
  return value ? value->variableAsInteger() : missing;
}

// Adds the entries in array order, each under a type made from its name. MAIN, BAR#, BART and DPI_
// have their own encodings and skip the general path with continue, while the picture size and
// file name are settled after the loop. Any failure returns at once and drops the container built
// so far.
ucstring containerOfStreams(const HLXVariableArray &description, const HLXVariable &streams,
                            tbx::Data &data) {
  const HLXVariable *fileNameEntry = member(description, "FileName");
  ucstring fileName = textOf(fileNameEntry);
  if (fileName.empty())
    fileName = "Untitled"_uc;
  const HLXVariable *compressedEntry = member(description, "Compressed");
  const bool compressed = compressedEntry && compressedEntry->variableAsBoolean();

  // Zero means not known yet. An explicit SIZE array comes first; if either side is still 0, both
  // are taken from the first stream whose picture type is recognised.
  uint16_t width = 0, height = 0;
  if (const HLXVariable *size = member(streams.arrayValue(), "SIZE");
      size && size->type() == varTypeArray) {
    width = static_cast<uint16_t>(integerMember(*size, "width", 0));
    height = static_cast<uint16_t>(integerMember(*size, "height", 0));
  }

  tbx::BinaryDataUniquePtr container;
  for (const HLXVariable &entry : streams.arrayValue().variableArray()) {
    const ucstring &name = entry.name();
    const std::string plainName = ucstringToUTF8String(name);
    // Neither is added as a raw stream: the size was read above, and the file name comes from the
    // description's FileName member.
    if (plainName == "SIZE" || plainName == "FNAM")
      continue;
    if (plainName == "MAIN") {
      Bytes main = lowBytes(entry.variableAsString(lineEndingCR));
      // MAIN is always four bytes: "PNG" gains a blank, and a longer value keeps its first four
      // bytes, whereas streamType keeps the last four of a name.
      main.resize(4, ' ');
      // Removing first makes a repeated MAIN entry replace the earlier one instead of adding a
      // second.
      container->Remove(*quadChar(fourCharCode("MAIN")));
      if (tbx::errcode code = container->Add(*quadChar(fourCharCode("MAIN")), 4, main.data());
          code != 0)
        return "Error Adding MAIN Stream: "_uc + hostError(code);
      continue;
    }
    if (plainName == "BAR#" || plainName == "BART") {
      uint32_t length = 0;
      std::unique_ptr<uint8_t[]> encoded =
          encodeTbUnicode(entry.variableAsString(lineEndingCR), &length, false);
      if (!encoded)
        return "Error encoding BAR#/BART stream."_uc;
      const tbx::QuadCharUniquePtr type = quadChar(streamType(name));
      container->Remove(*type);
      if (tbx::errcode code = container->Add(*type, length, encoded.get()); code != 0)
        return "Error Adding BAR#/BART Stream: "_uc + hostError(code);
      continue;
    }
    if (plainName == "DPI_") {
      // A value that is not an array has no members to read, so the entry is passed over without
      // an error.
      if (entry.type() != varTypeArray)
        continue;
      const uint16_t horizontal = static_cast<uint16_t>(integerMember(entry, "horizontal", 72));
      const uint16_t vertical = static_cast<uint16_t>(integerMember(entry, "vertical", 72));
      // Both numbers are stored high byte first, horizontal before vertical: 300 by 72 becomes 01
      // 2C 00 48.
      const uint8_t resolution[4] = {uint8_t(horizontal >> 8), uint8_t(horizontal),
                                     uint8_t(vertical >> 8), uint8_t(vertical)};
      container->Remove(*quadChar(fourCharCode("DPI_")));
      if (tbx::errcode code = container->Add(*quadChar(fourCharCode("DPI_")), 4, resolution);
          code != 0)
        return "Error Adding DPI_ Stream: "_uc + hostError(code);
      continue;
    }

    // The Compressed flag affects only the FILE stream, and only when the host version test
    // passes; in other cases the bytes are stored plain and no error is reported.
    const bool compress = compressed && plainName == "FILE" && envIsTb_12_0_Plus();
    const ucstring value = entry.stringValue();
    Bytes bytes;
    if (std::optional<ucstring> path = filePathOf(value)) {
      const FileTexts texts{"File doesn't exist: "_uc + *path,
                            "Could not open File for reading: "_uc + *path,
                            "Could not set File Position for file: "_uc + *path,
                            "File is too large for a container (4 GiB or more): "_uc + *path,
                            "Could not read file: "_uc + *path};
      if (ucstring error = readFile(*path, texts, compress, &bytes, nullptr); !error.empty())
        return error;
    } else if (compress) {
      const Bytes text = lowBytes(value);
      if (ucstring error =
              deflateInto(text.data(), text.size(), &bytes,
                          "Could not create compressed container; deflateInit2 returned:");
          !error.empty())
        return error;
    } else {
      bytes = lowBytes(value);
    }
    // Files are already limited in readFile, so this covers long texts and compressed output that
    // grew. It must come before the cast to 32 bits below, which would cut the length short.
    if (bytes.size() > UINT32_MAX)
      return "Stream is too large for a container (4 GiB or more): "_uc + name;
    if (width == 0 || height == 0)
      findPixelSize(name, bytes, &width, &height);
    // Compressed bytes are stored as ZLIB in place of FILE, although deflateInto wraps them as
    // gzip.
    const uint32_t type = compress ? fourCharCode("ZLIB") : streamType(name);
    if (tbx::errcode code =
            container->Add(*quadChar(type), static_cast<uint32_t>(bytes.size()), bytes.data());
        code != 0)
      return "Error Adding \""_uc + name + "\" stream: "_uc + hostError(code);
  }

  // If a side is still 0, no picture size was given or found, and the container gets no SIZE
  // stream.
  if (static_cast<int16_t>(width) != 0 && static_cast<int16_t>(height) != 0) {
    if (envIsTb_8_0_Plus()) {
      container->AddSIZEData(static_cast<int16_t>(width), static_cast<int16_t>(height));
    } else {
      // Without AddSIZEData the stream is laid out by hand, width first and high bytes first: 800
      // by 600 becomes 03 20 02 58.
      const uint8_t size[4] = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8),
                               uint8_t(height)};
      if (tbx::errcode code = container->Add(*quadChar(fourCharCode("SIZE")), 4, size); code != 0)
        return "Error Adding SIZE Stream: "_uc + hostError(code);
    }
  }
  setContainerFileInfo_BinaryData(*container, "file"_uc, "/"_uc, fileName);
  data.SetBinaryData(*container, true);
  return {};
}

} // namespace

ucstring sqlContainerArrayToData(const HLXVariableArray &description, tbx::Data &data) {
  // The optional keeps the trace object alive until the function returns, yet creates none while
  // debugging is off.
  std::optional<FunctionDebug> scope;
  if (debugMode() != debugModeOff)
    scope.emplace(kSourceFile, __LINE__, "sqlContainerArrayToData");
  // Presence decides, not content: an empty ByRef still takes this branch and ends in its
  // "Missing" message, even when Binary or Streams is also there.
  if (const HLXVariable *reference = member(description, "ByRef"))
    return containerByReference(textOf(reference), data);
  if (const HLXVariable *binary = member(description, "Binary"))
    return containerOfOneFile(binary->stringValue(), textOf(member(description, "FileName")), data);
  if (const HLXVariable *streams = member(description, "Streams"))
    return containerOfStreams(description, *streams, data);
  return "Invalid container array format."_uc;
}
