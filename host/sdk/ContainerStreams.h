// The streams the host writes into container data: the compact text form, the "FNAM" file
// reference, "SIZE", and the streams of a file put into a container.
#pragma once

#include "host/sdk/SdkObjects.h"

#include <optional>
#include <string>
#include <string_view>

namespace tbx_sdk {

constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The host's compact text: the UTF-16 length (one byte below 128, else two bytes with the high
// bit set, at most 32,767), then the text compressed with SCSU, every byte XOR-ed with 0x5A.
std::string encodeCompactText(std::u16string_view text);
// Reads one compact text from the start of `bytes`; `consumed` receives its length in bytes.
// Throws EntryFailure when the bytes end before the text does.
std::u16string decodeCompactText(std::string_view bytes, size_t &consumed);

struct FileReference {
  std::u16string protocol;
  std::u16string folderPath; // with "/" separators
  std::u16string fileName;
};

std::string buildFileReferenceStream(const FileReference &reference);
// Null when the stream holds no reference.
std::optional<FileReference> parseFileReferenceStream(std::string_view bytes);
// "prefix:/folder/name" (a bare name is "file" in "/") into its parts, and back.
FileReference fileReferenceFromPath(std::u16string_view path);
std::u16string pathFromFileReference(const FileReference &reference);

std::string sizeStream(int16_t width, int16_t height);

// The streams of a file in a container: an image stream ("JPEG", "PNGf", "GIFf") with "SIZE"
// for the images it recognises, else "FILE"; then "FNAM".
void addFileStreams(BinaryDataObject &container, const std::u16string &fileName, ByteBuffer bytes);

} // namespace tbx_sdk
