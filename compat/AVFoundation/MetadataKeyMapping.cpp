// The table between metadata items, libavformat's metadata names and QuickTime boxes, and the
// encoding of the movie box's user-data and metadata boxes.
#include "MetadataKeyMapping.h"

#include "LibavFunctions.h"

#include <Foundation/NSString.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace avfoundation {
namespace {

// Translates metadata in both directions between items and what a movie file holds, by searching
// one table of known keys. Reading, itemsFromLibavMetadata walks libavformat's dictionary, drops
// what is no item and turns table names into user-data keys. Writing, encodeMetadataBoxes sorts
// items into user-data entries and QuickTime keys and builds the bytes of the boxes, innermost
// first, because a box starts with its own size. commonKeyOf and identifierKeyOf answer questions
// about a single key. The table is constant, so the functions share no changing state.
struct KnownKey {
  const char *commonKey;    // "" when the entry answers to no common key
  const char *quickTimeKey; // "" when only a user-data entry exists
  const char *userDataCode; // three letters after ©
  const char *libavName;
};

// The count must match the rows: with fewer rows the rest would hold null pointers, which the
// searches below dereference. A missing name is therefore written as "" and not as null.
constexpr std::array<KnownKey, 13> kKnownKeys{{
    {"title", "com.apple.quicktime.title", "nam", "title"},
    {"creationDate", "com.apple.quicktime.creationdate", "day", "date"},
    {"description", "com.apple.quicktime.description", "des", "description"},
    {"subject", "com.apple.quicktime.keywords", "key", "keywords"},
    {"location", "com.apple.quicktime.location.ISO6709", "xyz", "location"},
    {"albumName", "com.apple.quicktime.album", "alb", "album"},
    {"author", "com.apple.quicktime.author", "aut", "author"},
    {"artist", "com.apple.quicktime.artist", "ART", "artist"},
    {"copyrights", "com.apple.quicktime.copyright", "cpy", "copyright"},
    {"software", "com.apple.quicktime.software", "swr", "encoder"},
    {"", "", "cmt", "comment"},
    {"", "", "gen", "genre"},
    {"", "", "wrt", "composer"},
}};

// Names libavformat derives from the file's headers and tracks, not from metadata items.
constexpr std::array<const char *, 5> kFileFields{"major_brand", "minor_version",
                                                  "compatible_brands", "creation_time", "timecode"};

// Each letter is stored as its distance from 0x60 in five bits: u is 21, n is 14 and d is 4, so 21
// * 1024 + 14 * 32 + 4 = 0x55c4.
constexpr uint16_t kUndeterminedLanguage = 0x55c4; // "und", packed ISO 639-2

// Most significant byte first, as QuickTime stores numbers: 258 becomes 00 00 01 02.
void appendUint32(std::string &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void appendUint16(std::string &out, uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xff));
}

// The size counts the eight header bytes too, so a body of 10 bytes gives 18. Exactly four bytes
// of the type are taken, with no terminator.
std::string box(const char type[4], const std::string &body) {
  std::string out;
  appendUint32(out, static_cast<uint32_t>(8 + body.size()));
  out.append(type, 4);
  out += body;
  return out;
}

// The four bytes of a user-data entry for a key: "@nam" → ©nam, a four-character key as it is;
// "" when the key is neither.
std::string userDataCodeOf(const std::string &key) {
  // The length is in bytes: a key spelled with © itself in UTF-8 takes five and is refused, which
  // is why "@" stands in for it.
  if (key.size() != 4)
    return "";
  for (char byte : key)
    if (static_cast<unsigned char>(byte) < 0x20 || static_cast<unsigned char>(byte) > 0x7e)
      return "";
  std::string code = key;
  if (code[0] == '@')
    code[0] = static_cast<char>(0xa9);
  return code;
}

// The QuickTime metadata key an item is written under; "" when it is written as user data or
// not at all.
std::string quickTimeKeyOf(const std::string &keySpace, const std::string &key) {
  // An mdta key passes through unchecked against the table, so keys the table does not know
  // survive; an empty one counts as not written.
  if (keySpace == "mdta")
    return key;
  if (keySpace == "comn")
    for (const KnownKey &known : kKnownKeys)
      if (key == known.commonKey && *known.quickTimeKey != '\0')
        return known.quickTimeKey;
  return "";
}

// Recognizes names such as "title-eng", a repeat of "title" for one language. The last four bytes
// must be a hyphen and three more, and the name without them must be in the dictionary too; a key
// that merely looks like this, with no plain counterpart, is kept as an item.
bool isLanguageVariant(const AVDictionary *metadata, const std::string &name) {
  if (name.size() < 5 || name[name.size() - 4] != '-')
    return false;
  return libav().av_dict_get(metadata, name.substr(0, name.size() - 4).c_str(), nullptr,
                             AV_DICT_MATCH_CASE) != nullptr;
}

} // namespace

std::string commonKeyOf(const std::string &keySpace, const std::string &key) {
  for (const KnownKey &known : kKnownKeys) {
    // Skipped before comparing, because these rows also have an empty QuickTime key, which an
    // empty mdta key would otherwise match.
    if (*known.commonKey == '\0')
      continue;
    if ((keySpace == "comn" && key == known.commonKey) ||
        (keySpace == "mdta" && key == known.quickTimeKey) ||
        (keySpace == "udta" && key.size() == 4 && key[0] == '@' &&
         key.compare(1, 3, known.userDataCode) == 0))
      return known.commonKey;
  }
  return "";
}

std::string identifierKeyOf(const std::string &key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned so that bytes above 0x7f give valid indexes into kHex: é, C3 A9 in UTF-8,
  // becomes "%C3%A9", and a space becomes "%20".
  for (unsigned char byte : key) {
    if (byte == '@') {
      out += "%A9";
    } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
               (byte >= '0' && byte <= '9') || byte == '.' || byte == '-' || byte == '_') {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    }
  }
  return out;
}

AVMetadataItemArray itemsFromLibavMetadata(const AVDictionary *metadata) {
  AVMetadataItemArray items;
  const AVDictionaryEntry *entry = nullptr;
  // An empty key with the ignore-suffix flag matches every entry, and passing the previous entry
  // continues after it, so this visits the whole dictionary.
  while ((entry = libav().av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    const std::string name = entry->key;
    bool fileField = false;
    for (const char *field : kFileFields)
      fileField = fileField || name == field;
    if (fileField || isLanguageVariant(metadata, name))
      continue;
    const NSRef<CFStringRef> value = NSString::stringWithUTF8String(entry->value);
    if (!value)
      continue;
    // Stays empty for a name outside the table, and that then decides both the key and the key
    // space: "title" becomes "@nam" in user data, while an unknown name is kept as it is in the
    // QuickTime metadata space.
    std::string userDataKey;
    for (const KnownKey &known : kKnownKeys)
      if (name == known.libavName)
        userDataKey = std::string("@") + known.userDataCode;
    const NSRef<CFStringRef> key =
        NSString::stringWithUTF8String(userDataKey.empty() ? name.c_str() : userDataKey.c_str());
    if (!key)
      continue;
    items.push_back(AVMetadataItem::itemWithKey(key.get(),
                                                userDataKey.empty()
                                                    ? AVMetadataKeySpaceQuickTimeMetadata
                                                    : AVMetadataKeySpaceQuickTimeUserData,
                                                value.get()));
  }
  return items;
}

std::string encodeMetadataBoxes(const AVMetadataItemArray &items) {
  std::string userData;
  std::vector<std::pair<std::string, std::string>> quickTime; // key, value
  for (const NSRef<AVMetadataItem *> &item : items) {
    if (!item || item->stringValue() == nullptr)
      continue;
    const std::string keySpace = NSString::UTF8String(item->keySpace());
    const std::string key = NSString::UTF8String(item->key());
    const std::string value = NSString::UTF8String(item->stringValue());
    if (keySpace == "udta") {
      const std::string code = userDataCodeOf(key);
      // The entry's length field has 16 bits, so a text over 65535 bytes is left out whole, not
      // cut.
      if (code.empty() || value.size() > UINT16_MAX)
        continue;
      // Text length, language, then the text without a terminator: "Hi" makes a body of 6 bytes
      // and an entry of 14.
      std::string body;
      appendUint16(body, static_cast<uint16_t>(value.size()));
      appendUint16(body, kUndeterminedLanguage);
      body += value;
      userData += box(code.c_str(), body);
      continue;
    }
    const std::string quickTimeKey = quickTimeKeyOf(keySpace, key);
    if (!quickTimeKey.empty())
      quickTime.emplace_back(quickTimeKey, value);
  }

  std::string out;
  if (!userData.empty())
    out += box("udta", userData);
  if (quickTime.empty())
    return out;
  // Eight zero bytes for version, flags and a predefined field, then the handler type, then twelve
  // reserved bytes and the terminator of an empty name.
  std::string handler(8, '\0');
  handler += "mdta";
  handler.append(13, '\0');
  std::string keys(4, '\0');
  appendUint32(keys, static_cast<uint32_t>(quickTime.size()));
  std::string list;
  // Values refer to keys by position, counted from 1, so both boxes are filled in the same pass
  // and in the same order. Repeated keys are not merged; each gets its own position.
  uint32_t index = 0;
  for (const auto &[key, value] : quickTime) {
    keys += box("mdta", key);
    std::string data;
    appendUint32(data, 1); // UTF-8 text
    appendUint32(data, 0); // no locale
    data += value;
    std::string entry;
    // Not made with box(), since the type field of a list entry holds the key's number and not
    // four letters. The two eights are the headers of the entry and of its data box: "Hi" gives 10
    // bytes of data and an entry of 26.
    appendUint32(entry, static_cast<uint32_t>(8 + 8 + data.size()));
    appendUint32(entry, ++index);
    entry += box("data", data);
    list += entry;
  }
  // QuickTime's own metadata box in the movie box has no version and flags.
  out += box("meta", box("hdlr", handler) + box("keys", keys) + box("ilst", list));
  return out;
}

} // namespace avfoundation
