// The streams the host writes into container data.
#include "host/sdk/ContainerStreams.h"

#include "host/sdk/EntryPoint.h"

#include <algorithm>

namespace tbx_sdk {
namespace {

// Turns UTF-16 text, file references and image sizes into container streams, and reads the text
// and references back. A file enters through addFileStreams, which probes its bytes for a known
// image format and appends the content, a size for images, and a reference. A reference is three
// compact texts behind four leading bytes; each text carries its own length, so the reader finds
// the next one from the count of bytes consumed. The encoder uses a few SCSU tags while the
// decoder takes a wider set, and both must agree on mask and windows.
constexpr uint8_t compactTextMask = 0x5A;
// Stands for "/" inside a stored folder path, so building and parsing must use the same unit. From
// single-byte mode it is written as 0F F0 E0 00 before masking.
constexpr char16_t pathSeparatorInStream = 0xE000;

// SCSU tags used by the encoder.
constexpr uint8_t quoteFromWindow0 = 0x01; // SQ0
constexpr uint8_t switchToUnicode = 0x0F;  // SCU
constexpr uint8_t backToWindow0 = 0xE0;    // UC0
constexpr uint8_t quoteUnicode = 0xF0;     // UQU

bool passesInSingleByteMode(char32_t codePoint) {
  return codePoint == 0 || codePoint == 0x09 || codePoint == 0x0A || codePoint == 0x0D ||
         (codePoint >= 0x20 && codePoint <= 0xFF);
}

// A simple SCSU encoder: single-byte mode with the default window 0 (U+0080 to U+00FF) for
// Latin-1, Unicode mode for everything else.
std::string compressScsu(std::u16string_view text) {
  // Works on one UTF-16 unit at a time, so a surrogate pair goes out as two units in Unicode mode.
  // "A€B" becomes 41, then 0F 20 AC, then E0 42.
  std::string bytes;
  bool unicodeMode = false;
  for (size_t position = 0; position < text.size(); ++position) {
    char16_t unit = text[position];
    if (!unicodeMode) {
      if (passesInSingleByteMode(unit)) {
        bytes += static_cast<char>(unit);
        continue;
      }
      // The control codes that get here double as tags in single-byte mode, so they are quoted:
      // U+0001 goes out as 01 01.
      if (unit < 0x20) {
        bytes += static_cast<char>(quoteFromWindow0);
        bytes += static_cast<char>(unit);
        continue;
      }
      bytes += static_cast<char>(switchToUnicode);
      unicodeMode = true;
    } else if (passesInSingleByteMode(unit) && (unit >= 0x20 || unit == 0)) {
      // One unit from U+0020 to U+00FF, or a null, is enough to leave Unicode mode. Tab, line feed
      // and carriage return stay in it as two bytes, such as 00 0D.
      bytes += static_cast<char>(backToWindow0);
      bytes += static_cast<char>(unit);
      unicodeMode = false;
      continue;
    }
    // A high byte from E0 to F2 would be read as a tag in Unicode mode, so the quote tag goes
    // before it.
    uint8_t high = static_cast<uint8_t>(unit >> 8);
    if (high >= 0xE0 && high <= 0xF2)
      bytes += static_cast<char>(quoteUnicode);
    bytes += static_cast<char>(high);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

// Mode, active window and window offsets carry over from byte to byte, so each text needs a new
// decoder. The bytes are viewed, not copied, and must outlive it.
class ScsuDecoder {
public:
  ScsuDecoder(std::string_view bytes, size_t position) : bytes_(bytes), position_(position) {}

  std::u16string decode(size_t unitCount) {
    std::u16string text;
    // Tags add no units, so a turn may leave the text as it was. The encoder writes a tag just
    // ahead of a unit, so stopping at the count leaves the position on the first byte after the
    // text.
    while (text.size() < unitCount) {
      uint8_t byte = next();
      if (unicodeMode_)
        decodeUnicodeMode(byte, text);
      else
        decodeSingleByteMode(byte, text);
    }
    return text;
  }
  size_t position() const { return position_; }

private:
  uint8_t next() {
    if (position_ >= bytes_.size())
      throw EntryFailure("compact text ends before its last character");
    return static_cast<uint8_t>(bytes_[position_++]) ^ compactTextMask;
  }

  static void appendCodePoint(std::u16string &text, uint32_t codePoint) {
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      // U+1F600 leaves F600 after the subtraction and becomes D83D DE00.
      text += static_cast<char16_t>(0xD800 + (codePoint >> 10));
      text += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
      text += static_cast<char16_t>(codePoint);
    }
  }

  void defineWindow(int window, uint8_t offsetByte) {
    static const uint32_t specialOffsets[] = {0x00C0, 0x0250, 0x0370, 0x0530,
                                              0x3040, 0x30A0, 0xFF60};
    // Offset bytes 01 to 67 reach U+0080 to U+3380, 68 to A7 reach U+E000 to U+FF80, and F9
    // upwards picks a special offset. Other values keep the window's old offset but still select
    // it.
    if (offsetByte >= 0x01 && offsetByte <= 0x67)
      dynamicWindows_[window] = offsetByte * 0x80u;
    else if (offsetByte >= 0x68 && offsetByte <= 0xA7)
      dynamicWindows_[window] = offsetByte * 0x80u + 0xAC00;
    else if (offsetByte >= 0xF9)
      dynamicWindows_[window] = specialOffsets[offsetByte - 0xF9];
    activeWindow_ = window;
  }

  void defineExtendedWindow() {
    uint8_t high = next();
    uint8_t low = next();
    // The top three bits pick the window and the other 13 count steps of 0x80 above U+10000: 61 EC
    // puts window 3 at U+1F600.
    int window = high >> 5;
    dynamicWindows_[window] = 0x10000 + 0x80u * (((high & 0x1Fu) << 8) | low);
    activeWindow_ = window;
  }

  void decodeSingleByteMode(uint8_t byte, std::u16string &text) {
    static const uint32_t staticWindows[] = {0x0000, 0x0080, 0x0100, 0x0300,
                                             0x2000, 0x2080, 0x2100, 0x3000};
    if (byte >= 0x80) {
      appendCodePoint(text, dynamicWindows_[activeWindow_] + (byte - 0x80));
    } else if (byte >= 0x01 && byte <= 0x08) {
      // Quotes one character without changing the active window.
      uint8_t quoted = next();
      int window = byte - 0x01;
      appendCodePoint(text, quoted < 0x80 ? staticWindows[window] + quoted
                                          : dynamicWindows_[window] + (quoted - 0x80));
    } else if (byte == 0x0B) {
      defineExtendedWindow();
    } else if (byte == 0x0E) {
      // The high byte is read in a statement of its own because the order of two next() calls
      // within one expression is not fixed.
      uint8_t high = next();
      text += static_cast<char16_t>((high << 8) | next());
    } else if (byte == 0x0F) {
      unicodeMode_ = true;
    } else if (byte >= 0x10 && byte <= 0x17) {
      activeWindow_ = byte - 0x10;
    } else if (byte >= 0x18 && byte <= 0x1F) {
      defineWindow(byte - 0x18, next());
    } else if (byte != 0x0C) {
      text += static_cast<char16_t>(byte);
    }
  }

  void decodeUnicodeMode(uint8_t byte, std::u16string &text) {
    if (byte >= 0xE0 && byte <= 0xE7) {
      activeWindow_ = byte - 0xE0;
      unicodeMode_ = false;
    } else if (byte >= 0xE8 && byte <= 0xEF) {
      defineWindow(byte - 0xE8, next());
      unicodeMode_ = false;
    } else if (byte == 0xF0) {
      uint8_t high = next();
      text += static_cast<char16_t>((high << 8) | next());
    } else if (byte == 0xF1) {
      defineExtendedWindow();
      unicodeMode_ = false;
    } else if (byte != 0xF2) {
      text += static_cast<char16_t>((byte << 8) | next());
    }
  }

  std::string_view bytes_;
  size_t position_;
  bool unicodeMode_ = false;
  int activeWindow_ = 0;
  uint32_t dynamicWindows_[8] = {0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};
};

struct ImageKind {
  uint32_t type;
  int16_t width;
  int16_t height;
};

// The caller must make sure that offset + width lies within the bytes; the result holds at most
// four of them.
uint32_t bigEndian(std::string_view bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t index = 0; index < width; ++index)
    value = (value << 8) | static_cast<uint8_t>(bytes[offset + index]);
  return value;
}

// The sides are stored as signed 16-bit numbers, so 40000 becomes 32767.
int16_t clampedSide(uint32_t side) {
  return static_cast<int16_t>(std::min<uint32_t>(side, 32767));
}

std::optional<ImageKind> jpegKind(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.substr(0, 3) != "\xFF\xD8\xFF")
    return std::nullopt;
  // Data with the JPEG start bytes counts as a JPEG even if no frame header is found; its sides
  // then stay 0.
  ImageKind kind{fourCharCode("JPEG"), 0, 0};
  size_t position = 2;
  while (position + 4 <= bytes.size()) {
    if (static_cast<uint8_t>(bytes[position]) != 0xFF)
      break;
    uint8_t marker = static_cast<uint8_t>(bytes[position + 1]);
    if (marker == 0xFF) {
      ++position;
      continue;
    }
    size_t segmentLength = bigEndian(bytes, position + 2, 2);
    // C4, C8 and CC lie in the frame header range but are other segments. In a frame header the
    // marker, length and precision take five bytes, so the height is at +5 and the width at +7.
    bool startOfFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame && position + 9 <= bytes.size()) {
      kind.height = clampedSide(bigEndian(bytes, position + 5, 2));
      kind.width = clampedSide(bigEndian(bytes, position + 7, 2));
      break;
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 leads
    // to 20.
    position += 2 + segmentLength;
  }
  return kind;
}

std::optional<ImageKind> pngKind(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1A\n", 8))
    return std::nullopt;
  // The signature, the first chunk's length and its name fill 16 bytes, and the two sides end at
  // byte 24, hence the minimum size.
  return ImageKind{fourCharCode("PNGf"), clampedSide(bigEndian(bytes, 16, 4)),
                   clampedSide(bigEndian(bytes, 20, 4))};
}

std::optional<ImageKind> gifKind(std::string_view bytes) {
  if (bytes.size() < 10 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a"))
    return std::nullopt;
  auto littleEndian = [&](size_t offset) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset]) |
                                 (static_cast<uint8_t>(bytes[offset + 1]) << 8));
  };
  return ImageKind{fourCharCode("GIFf"), clampedSide(littleEndian(6)),
                   clampedSide(littleEndian(8))};
}

} // namespace

std::string encodeCompactText(std::u16string_view text) {
  if (text.size() > 32767)
    throw EntryFailure("a text of " + std::to_string(text.size()) +
                       " units is too long for a container stream (at most 32767)");
  std::string bytes;
  if (text.size() < 128) {
    bytes += static_cast<char>(text.size());
  } else {
    // The limit of 32767 keeps the top bit free as the two-byte flag: 300 units give 81 2C. The
    // length bytes are not masked.
    bytes += static_cast<char>(0x80 | (text.size() >> 8));
    bytes += static_cast<char>(text.size() & 0xFF);
  }
  for (char byte : compressScsu(text))
    bytes += static_cast<char>(static_cast<uint8_t>(byte) ^ compactTextMask);
  return bytes;
}

std::u16string decodeCompactText(std::string_view bytes, size_t &consumed) {
  if (bytes.empty())
    throw EntryFailure("compact text without its length");
  size_t count = static_cast<uint8_t>(bytes[0]);
  size_t position = 1;
  if (count & 0x80) {
    if (bytes.size() < 2)
      throw EntryFailure("compact text without its length");
    count = bigEndian(bytes, 0, 2) - 0x8000;
    position = 2;
  }
  ScsuDecoder decoder(bytes, position);
  std::u16string text = decoder.decode(count);
  // The decoder started behind the length bytes of the same view, so its position counts them too.
  consumed = decoder.position();
  return text;
}

std::string buildFileReferenceStream(const FileReference &reference) {
  std::u16string storedPath = reference.folderPath;
  std::replace(storedPath.begin(), storedPath.end(), u'/', pathSeparatorInStream);
  // The explicit length is needed because the literal begins with a null byte, which would
  // otherwise end it at once.
  std::string bytes("\0\0\0\1", 4);
  bytes += encodeCompactText(reference.protocol);
  bytes += encodeCompactText(storedPath);
  bytes += encodeCompactText(reference.fileName);
  return bytes;
}

// Fewer than four bytes, or four zero bytes, give null, but a stream cut off within its texts
// throws EntryFailure.
std::optional<FileReference> parseFileReferenceStream(std::string_view bytes) {
  if (bytes.size() < 4 || bigEndian(bytes, 0, 4) == 0)
    return std::nullopt;
  FileReference reference;
  size_t position = 4;
  size_t consumed = 0;
  reference.protocol = decodeCompactText(bytes.substr(position), consumed);
  position += consumed;
  reference.folderPath = decodeCompactText(bytes.substr(position), consumed);
  position += consumed;
  reference.fileName = decodeCompactText(bytes.substr(position), consumed);
  std::replace(reference.folderPath.begin(), reference.folderPath.end(), pathSeparatorInStream,
               u'/');
  return reference;
}

FileReference fileReferenceFromPath(std::u16string_view path) {
  FileReference reference{u"file", u"/", std::u16string(path)};
  size_t colon = path.find(u':');
  size_t slash = path.find(u'/');
  // A colon ends the protocol only if no slash comes before it: "image:/photos/a.png" gives
  // "image", "/photos/" and "a.png", while "a/b:c" stays "file" with folder "a/" and name "b:c".
  if (colon != std::u16string_view::npos && (slash == std::u16string_view::npos || colon < slash)) {
    reference.protocol = std::u16string(path.substr(0, colon));
    path.remove_prefix(colon + 1);
  }
  size_t lastSlash = path.rfind(u'/');
  if (lastSlash == std::u16string_view::npos) {
    reference.fileName = std::u16string(path);
  } else {
    reference.folderPath = std::u16string(path.substr(0, lastSlash + 1));
    reference.fileName = std::u16string(path.substr(lastSlash + 1));
  }
  return reference;
}

// Adds no slash between folder and name, so folderPath must end in one. A bare "a.txt" split and
// joined again is "file:/a.txt".
std::u16string pathFromFileReference(const FileReference &reference) {
  return reference.protocol + u":" + reference.folderPath + reference.fileName;
}

// Width first, high byte first: 300 by 200 is 01 2C 00 C8.
std::string sizeStream(int16_t width, int16_t height) {
  std::string bytes;
  bytes += static_cast<char>(static_cast<uint16_t>(width) >> 8);
  bytes += static_cast<char>(width & 0xFF);
  bytes += static_cast<char>(static_cast<uint16_t>(height) >> 8);
  bytes += static_cast<char>(height & 0xFF);
  return bytes;
}

void addFileStreams(BinaryDataObject &container, const std::u16string &fileName, ByteBuffer bytes) {
  // The content decides the type, not the file name. Probing must come before the buffer is moved
  // into a stream.
  std::optional<ImageKind> image = jpegKind(bytes.view());
  if (!image)
    image = pngKind(bytes.view());
  if (!image)
    image = gifKind(bytes.view());
  FileReference reference{image ? u"image" : u"file", u"/", fileName};
  if (image) {
    container.streams.push_back({image->type, std::move(bytes)});
    container.streams.push_back({fourCharCode("SIZE"), sizeStream(image->width, image->height)});
  } else {
    container.streams.push_back({fourCharCode("FILE"), std::move(bytes)});
  }
  container.streams.push_back({fourCharCode("FNAM"), buildFileReferenceStream(reference)});
}

} // namespace tbx_sdk
