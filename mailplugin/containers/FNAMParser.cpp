// Reading and writing the "FNAM" stream and the SCSU-based text form of the host.
#include "mailplugin/containers/FNAMParser.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Converts between a file reference of protocol, path and file name and the byte stream that
// stores it. The stream is a four-byte count followed by three encoded texts, each a plain length
// prefix and a body whose bytes are XORed with this mask, so the same operation hides and restores
// them. FNAMParser::parse() walks the texts with decodeTbUnicode(), which reports how far it read,
// and compile() builds them with encodeTbUnicode(). The decoder understands many window and mode
// tags, while the encoder writes only a small subset of them.
constexpr uint8_t bodyMask = 0x5A;
// The two-byte length prefix uses its top bit as a flag, which leaves 15 bits for the count:
// 0x7FFF.
constexpr uint32_t longestText = 32767;
// Stands for "/" between the items of a stored path; the encoder writes it and parse() turns it
// back.
constexpr unichar pathSeparatorMark = 0xE000;

const uint32_t staticWindows[8] = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
// Copied afresh for each decoded text, so windows redefined in one text do not carry over to the
// next.
const uint32_t initialDynamicWindows[8] = {0x0080, 0x00C0, 0x0400, 0x0600,
                                           0x0900, 0x3040, 0x30A0, 0xFF00};

// The offset a window-definition byte names; false for a reserved byte.
bool windowOffsetFor(uint8_t byte, uint32_t *offset) {
  static const uint32_t special[7] = {0x00C0, 0x0250, 0x0370, 0x0530, 0x3040, 0x30A0, 0xFF60};
  // Windows start at multiples of 0x80. The second range jumps over a large block: 0x68 gives
  // 0x3400 + 0xAC00 = 0xE000, the window the encoder uses for the path mark.
  if (byte >= 0x01 && byte <= 0x67)
    *offset = byte * 0x80u;
  else if (byte >= 0x68 && byte <= 0xA7)
    *offset = byte * 0x80u + 0xAC00;
  else if (byte >= 0xF9)
    *offset = special[byte - 0xF9];
  else
    return false;
  return true;
}

// Reads the masked body bytes of one text, never past the end.
class BodyReader {
public:
  // Reading starts behind the length prefix, which is not masked and must not pass through next().
  BodyReader(const uint8_t *bytes, uint32_t available, uint32_t start)
      : bytes_(bytes), available_(available), next_(start) {}
  bool next(uint8_t *byte) {
    if (next_ >= available_)
      return false;
    *byte = bytes_[next_++] ^ bodyMask;
    return true;
  }
  // The high byte comes first. A lone last byte makes this fail.
  bool nextUnit(uint32_t *unit) {
    uint8_t high, low;
    if (!next(&high) || !next(&low))
      return false;
    *unit = static_cast<uint32_t>(high) << 8 | low;
    return true;
  }
  // Counted from the start of the text, prefix included, so a caller can add it to its offset to
  // reach the next text.
  uint32_t consumed() const { return next_; }

private:
  const uint8_t *bytes_;
  uint32_t available_;
  uint32_t next_;
};

} // namespace

// Answers null for a text that is cut short or claims more units than its bytes can yield; the two
// counts then stay 0. The units come with a closing zero that is not counted in unitCount.
std::unique_ptr<unichar[]> decodeTbUnicode(const uint8_t *bytes, uint32_t available,
                                           uint32_t *consumed, uint32_t *unitCount) {
  if (consumed)
    *consumed = 0;
  if (unitCount)
    *unitCount = 0;
  if (!bytes || available < 1)
    return nullptr;
  uint32_t count = bytes[0];
  uint32_t prefixLength = 1;
  // A set top bit announces a two-byte length: 0x81 0x2C is 0x812C - 0x8000 = 300 units.
  if (count & 0x80) {
    if (available < 2)
      return nullptr;
    count = (static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]) - 0x8000;
    prefixLength = 2;
  }
  // One body byte yields at most two units (a character of an extended window).
  if (count > 2 * static_cast<uint64_t>(available - prefixLength))
    return nullptr;
  // The spare units are needed: a surrogate pair written when one unit is still wanted ends one
  // past count, and the closing zero follows it.
  std::unique_ptr<unichar[]> units(new (std::nothrow) unichar[count + 8]);
  if (!units)
    return nullptr;

  BodyReader reader(bytes, available, prefixLength);
  uint32_t windows[8];
  std::memcpy(windows, initialDynamicWindows, sizeof windows);
  int active = 0;
  bool unicodeMode = false;
  uint32_t produced = 0;
  auto emit = [&](uint32_t codePoint) {
    // Characters above U+FFFF take two units: U+1F600 becomes 0xD83D and 0xDE00.
    if (codePoint > 0xFFFF) {
      codePoint -= 0x10000;
      units[produced++] = static_cast<unichar>(0xD800 + (codePoint >> 10));
      units[produced++] = static_cast<unichar>(0xDC00 + (codePoint & 0x3FF));
    } else {
      units[produced++] = static_cast<unichar>(codePoint);
    }
  };
  auto defineExtended = [&]() {
    uint32_t value;
    if (!reader.nextUnit(&value))
      return false;
    // The top three bits choose the window and the other 13 its place above U+10000: 0x21EC sets
    // window 1 to 0x1EC * 0x80 + 0x10000 = U+1F600.
    active = static_cast<int>(value >> 13);
    windows[active] = (value & 0x1FFF) * 0x80 + 0x10000;
    return true;
  };
  auto defineWindow = [&](int window) {
    uint8_t byte;
    if (!reader.next(&byte))
      return false;
    uint32_t offset;
    // A reserved byte leaves the window where it was, but the window still becomes the active one.
    if (windowOffsetFor(byte, &offset))
      windows[window] = offset;
    active = window;
    return true;
  };
  // The unit count alone ends the text, so nothing behind the last unit is read and an empty text
  // consumes just its prefix.
  while (produced < count) {
    uint8_t byte;
    if (!reader.next(&byte))
      return nullptr;
    bool ok = true;
    if (unicodeMode) {
      // In this mode 0xE0 to 0xF2 are tags, and any other byte is the high half of a unit: 0x30
      // 0x42 gives U+3042. A unit whose high half looks like a tag has to be quoted with 0xF0.
      if (byte >= 0xE0 && byte <= 0xE7) {
        active = byte - 0xE0;
        unicodeMode = false;
      } else if (byte >= 0xE8 && byte <= 0xEF) {
        ok = defineWindow(byte - 0xE8);
        unicodeMode = false;
      } else if (byte == 0xF0) {
        uint32_t unit;
        ok = reader.nextUnit(&unit);
        if (ok)
          emit(unit);
      } else if (byte == 0xF1) {
        ok = defineExtended();
        unicodeMode = false;
      } else if (byte != 0xF2) {
        uint8_t low;
        ok = reader.next(&low);
        if (ok)
          emit(static_cast<uint32_t>(byte) << 8 | low);
      }
    } else if (byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0D ||
               (byte >= 0x20 && byte <= 0x7F)) {
      emit(byte);
    } else if (byte >= 0x80) {
      // The upper half of the byte range points into the active window: with window 0 at its
      // initial U+0080, 0xE9 gives U+00E9.
      emit(windows[active] + byte - 0x80);
    } else if (byte >= 0x01 && byte <= 0x08) {
      // Quotes one character without changing the active window. A low second byte uses the static
      // table, a high one the dynamic windows: 0x05 0x14 gives U+2014.
      uint8_t quoted;
      ok = reader.next(&quoted);
      if (ok)
        emit(quoted < 0x80 ? staticWindows[byte - 1] + quoted : windows[byte - 1] + quoted - 0x80);
    } else if (byte == 0x0B) {
      ok = defineExtended();
    } else if (byte == 0x0E) {
      uint32_t unit;
      ok = reader.nextUnit(&unit);
      if (ok)
        emit(unit);
    } else if (byte == 0x0F) {
      unicodeMode = true;
    } else if (byte >= 0x10 && byte <= 0x17) {
      active = byte - 0x10;
    } else if (byte >= 0x18 && byte <= 0x1F) {
      ok = defineWindow(byte - 0x18);
    }
    if (!ok)
      return nullptr;
  }
  units[produced] = 0;
  if (consumed)
    *consumed = reader.consumed();
  if (unitCount)
    *unitCount = produced;
  return units;
}

// The result decodes back to the same units, except that "/" in a path comes back as the path
// mark. Before masking, the body of the path "/a" is 1B 68 80 61, behind the prefix 02. Null means
// that the text is too long or memory ran out.
std::unique_ptr<uint8_t[]> encodeTbUnicode(const ucstring &text, uint32_t *length, bool isPath) {
  if (length)
    *length = 0;
  if (text.size() > longestText)
    return nullptr;
  std::vector<uint8_t> encoded;
  try {
    encoded.reserve(256);
    // The prefix counts units, not bytes, and stays unmasked. 300 units give 0x81 0x2C, the form
    // the decoder recognizes by the top bit.
    if (text.size() < 128) {
      encoded.push_back(static_cast<uint8_t>(text.size()));
    } else {
      encoded.push_back(static_cast<uint8_t>(0x80 | text.size() >> 8));
      encoded.push_back(static_cast<uint8_t>(text.size() & 0xFF));
    }
    // An empty text is the prefix alone, which is all a reader consumes for it.
    if (!text.empty()) {
      // SD3 with offset byte 0x68: window 3 at U+E000, active, so "/" in a path is one byte.
      encoded.push_back(0x1B ^ bodyMask);
      encoded.push_back(0x68 ^ bodyMask);
    }
    for (unichar unit : text) {
      if (isPath && unit == '/') {
        encoded.push_back(0x80 ^ bodyMask);
      } else if (unit == 0x00 || unit == 0x09 || unit == 0x0A || unit == 0x0D ||
                 (unit >= 0x20 && unit <= 0x7F)) {
        encoded.push_back(static_cast<uint8_t>(unit) ^ bodyMask);
      } else {
        // Everything else is quoted as a whole unit in three bytes, so U+00E9 becomes 0E 00 E9
        // before masking. The halves of a surrogate pair are quoted one by one and come out
        // unchanged.
        encoded.push_back(0x0E ^ bodyMask);
        encoded.push_back(static_cast<uint8_t>(unit >> 8) ^ bodyMask);
        encoded.push_back(static_cast<uint8_t>(unit & 0xFF) ^ bodyMask);
      }
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[encoded.size()]);
  if (!result)
    return nullptr;
  std::memcpy(result.get(), encoded.data(), encoded.size());
  if (length)
    *length = static_cast<uint32_t>(encoded.size());
  return result;
}

ucstring &FNAMParser::mutableProtocol() {
  return protocol_;
}
const ucstring &FNAMParser::protocol() const {
  return protocol_;
}
ucstring &FNAMParser::mutablePath() {
  return path_;
}
const ucstring &FNAMParser::path() const {
  return path_;
}
ucstring &FNAMParser::mutableFileName() {
  return fileName_;
}
const ucstring &FNAMParser::fileName() const {
  return fileName_;
}
ucstring &FNAMParser::mutableError() {
  return error_;
}
const ucstring &FNAMParser::error() const {
  return error_;
}
FNAMParser::~FNAMParser() = default;

bool FNAMParser::parse(const uint8_t *bytes, uint32_t size) {
  // Results of an earlier call are dropped first, so a failed parse leaves empty texts and an
  // error.
  mutableError().clear();
  mutableProtocol().clear();
  mutablePath().clear();
  mutableFileName().clear();
  if (!bytes || size < 4) {
    mutableError() = ucstringFromUTF8CStr("The File Name Stream is too short.");
    return false;
  }
  uint32_t references = static_cast<uint32_t>(bytes[0]) << 24 |
                        static_cast<uint32_t>(bytes[1]) << 16 |
                        static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  // The count is only checked for zero; the texts read below are those of the first reference,
  // even if more follow.
  if (references == 0) {
    mutableError() =
        ucstringFromUTF8CStr("The File Name Stream did not contain any File References.");
    return false;
  }
  uint32_t offset = 4;
  // The order is part of the format, and compile() must write the same one: no text has a marker,
  // each simply starts where the one before it ended.
  ucstring *fields[3] = {&mutableProtocol(), &mutablePath(), &mutableFileName()};
  for (ucstring *field : fields) {
    uint32_t consumed = 0;
    uint32_t units = 0;
    std::unique_ptr<unichar[]> decoded =
        decodeTbUnicode(bytes + offset, size - offset, &consumed, &units);
    if (!decoded) {
      // Texts already decoded are cleared again, so a damaged stream never leaves half a reference
      // behind.
      mutableProtocol().clear();
      mutablePath().clear();
      mutableFileName().clear();
      mutableError() = ucstringFromUTF8CStr("The File Name Stream is truncated or damaged.");
      return false;
    }
    // The length is passed along because a text may contain zero units.
    field->assign(decoded.get(), units);
    offset += consumed;
  }
  // Done for the path alone; the same character in a protocol or file name is left as it is.
  for (unichar &unit : mutablePath())
    if (unit == pathSeparatorMark)
      unit = '/';
  return true;
}

// Builds a stream with one reference from the current texts. The caller owns the returned array;
// on failure it gets null, size stays 0 and error() tells which step failed.
std::unique_ptr<uint8_t[]> FNAMParser::compile(uint32_t *size) {
  if (size)
    *size = 0;
  mutableError().clear();
  struct Piece {
    const ucstring *text;
    bool isPath;
    const char *failure;
  } pieces[3] = {{&protocol(), false, "Could not encode protocol."},
                 {&path(), true, "Could not encode file path."},
                 {&fileName(), false, "Could not encode file name."}};
  std::vector<uint8_t> stream;
  try {
    // The count of references, high byte first as parse() reads it. Three empty texts add one zero
    // byte each, which makes seven bytes the shortest stream.
    stream = {0, 0, 0, 1};
    for (const Piece &piece : pieces) {
      uint32_t length = 0;
      std::unique_ptr<uint8_t[]> encoded = encodeTbUnicode(*piece.text, &length, piece.isPath);
      if (!encoded) {
        mutableError() = ucstringFromUTF8CStr(piece.failure);
        return nullptr;
      }
      stream.insert(stream.end(), encoded.get(), encoded.get() + length);
    }
  } catch (const std::bad_alloc &) {
    mutableError() = ucstringFromUTF8CStr("Could not reallocate memory for File Name Stream.");
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[stream.size()]);
  if (!result) {
    mutableError() = ucstringFromUTF8CStr("Could not allocate memory for File Name Stream.");
    return nullptr;
  }
  std::memcpy(result.get(), stream.data(), stream.size());
  if (size)
    *size = static_cast<uint32_t>(stream.size());
  return result;
}
