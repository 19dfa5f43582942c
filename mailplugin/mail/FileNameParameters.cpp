// An attachment's name as MIME parameters: one encoded word while its line fits, else folded
// encoded words and RFC 2231 continuations.
#include "mailplugin/mail/FileNameParameters.h"

#include <cstring>
#include <vector>

#include "mailplugin/text/CharacterSets.h"

namespace {

constexpr size_t kLongestLine = 998;
constexpr size_t kFoldedLine = 78;
constexpr size_t kIndent = 4;
constexpr const char *kParameterBreak = "\r\n    ";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// A value inside a quoted parameter: DQ and "\" escaped.
std::string quotedParameterText(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (const char character : text) {
    if (character == '"' || character == '\\')
      out.push_back('\\');
    out.push_back(character);
  }
  return out;
}

// The characters an RFC 2231 value may hold as they are.
bool isAttributeCharacter(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || (byte != 0 && std::strchr("!#$&+-.^_`|~", byte));
}

std::string percentEncoded(const std::string &bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char character : bytes) {
    const unsigned char byte = static_cast<unsigned char>(character);
    if (isAttributeCharacter(byte)) {
      out.push_back(character);
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  return out;
}

// filename*0*=CHARSET''..., filename*1*=... with every line within the folded width. Each
// section holds whole characters and, for ISO-2022-JP, its own shift sequences, so that a reader
// that decodes the sections one by one gets the name too.
std::string fileNameContinuations(const SMTPEmailEncoder &encoder, const std::string &name,
                                  short charSet) {
  const bool japanese = effectiveCharSet(charSet) == charSetISO2022JP;
  auto sectionValue = [&](const std::string &bytes) {
    return percentEncoded(japanese ? encoder.jpEncodeLine(bytes) : bytes);
  };
  std::vector<std::string> sections;
  auto sectionStart = [&]() {
    return "filename*" + std::to_string(sections.size()) +
           "*=" + (sections.empty() ? charSetLabel(charSet) + "''" : std::string());
  };
  std::string pending;
  size_t index = 0;
  while (index < name.size()) {
    const size_t length = characterLengthInCharSet(name, index, charSet);
    const std::string character = name.substr(index, length);
    const std::string start = sectionStart();
    const size_t room = kFoldedLine - kIndent - start.size() - 1;
    if (!pending.empty() && sectionValue(pending + character).size() > room) {
      sections.push_back(start + sectionValue(pending));
      pending.clear();
    }
    pending += character;
    index += length;
  }
  if (!pending.empty() || sections.empty())
    sections.push_back(sectionStart() + sectionValue(pending));
  std::string joined;
  for (size_t section = 0; section < sections.size(); ++section) {
    if (section > 0)
      joined += std::string(";") + kParameterBreak;
    joined += sections[section];
  }
  return joined;
}

} // namespace

FileNameParameters fileNameParameters(const SMTPEmailEncoder &encoder, const std::string &name,
                                      short charSet) {
  std::string single = encoder.maybeEncodeHeader(name, charSet, false, true);
  if (single == name)
    single = quotedParameterText(name);
  if (kIndent + std::strlen("filename=\"") + single.size() + 1 <= kLongestLine)
    return {"name=\"" + single + "\"", "filename=\"" + single + "\""};

  // Readers that do not know RFC 2231 read name=, whose words fold inside its quotes.
  const size_t firstWordRoom = kFoldedLine - kIndent - std::strlen("name=\"");
  std::string folded;
  for (const std::string &word : encoder.encodedWords(name, charSet, false, firstWordRoom)) {
    if (!folded.empty())
      folded += "\r\n ";
    folded += word;
  }
  return {"name=\"" + folded + "\"", fileNameContinuations(encoder, name, charSet)};
}
