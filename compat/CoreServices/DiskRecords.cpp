// Reading a disk's mount record and its udev record.
#include "DiskRecords.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

namespace {

// mountinfo writes a space, a tab, a newline and a backslash of a field as three octal digits.
std::string unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t at = 0; at < field.size(); ++at) {
    // An escape needs the backslash and three characters after it, so a shorter tail is copied as
    // it stands. "\040" gives 0*64 + 4*8 + 0 = 32, a space.
    if (field[at] == '\\' && field.size() - at >= 4) {
      int value = 0;
      bool octal = true;
      for (std::size_t digit = 1; digit <= 3 && octal; ++digit) {
        const char character = field[at + digit];
        octal = character >= '0' && character <= '7';
        value = value * 8 + (character - '0');
      }
      // Three octal digits reach 511 ("\777"), more than a byte holds; such a sequence stays in
      // the text undecoded.
      if (octal && value < 256) {
        text.push_back(static_cast<char>(value));
        // The loop's own increment steps over the fourth character.
        at += 3;
        continue;
      }
    }
    text.push_back(field[at]);
  }
  return text;
}

// Runs of spaces count as one separator, so no field is ever empty. The fields are views into the
// line and hold only while its text does.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ')
      ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ')
      ++at;
    if (at > start)
      fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

template <typename Number> bool parseNumber(std::string_view text, Number &number) {
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number: "8x", a sign or a value too large for the type is refused.
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The whole of a small file of the system's, up to TBXLongestDiskRecord bytes; nothing when it
// cannot be read or is longer.
std::optional<std::string> readRecordFile(const char *path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW refuses a link as the last
  // component.
  const int file = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (file < 0)
    return std::nullopt;
  // One byte more than the limit, so that a file of exactly the limit can be told from a longer
  // one.
  std::string text(TBXLongestDiskRecord + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = read(file, text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      // A failed read sets the length past the limit, so the check after close refuses the file
      // instead of returning part of it.
      if (got < 0)
        length = text.size();
      break;
    }
    length += static_cast<std::size_t>(got);
  }
  close(file);
  if (length > TBXLongestDiskRecord)
    return std::nullopt;
  text.resize(length);
  return text;
}

} // namespace

std::optional<TBXMountRecord> TBXParseMountRecord(std::string_view line) {
  if (line.size() > TBXLongestDiskRecord)
    return std::nullopt;
  // ID, parent ID, major:minor, root, mount point, options, optional fields ended by a lone "-",
  // then the type, the source and the file system's options.
  const std::vector<std::string_view> fields = fieldsOf(line);
  if (fields.size() < 6)
    return std::nullopt;
  TBXMountRecord record;
  const std::string_view device = fields[2];
  const std::size_t colon = device.find(':');
  if (!parseNumber(fields[0], record.mountIdentifier) || colon == std::string_view::npos ||
      !parseNumber(device.substr(0, colon), record.deviceMajor) ||
      !parseNumber(device.substr(colon + 1), record.deviceMinor))
    return std::nullopt;
  // Optional fields start at index 6 and may be absent. In "41 28 8:17 / /media/disk rw shared:5 -
  // exfat /dev/sdb1 rw" the separator is found at 7, the type at 8, the source at 9 and the
  // options at 10.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-")
    ++separator;
  // Also refuses a line without a "-", where the search ends at fields.size().
  if (separator + 2 >= fields.size())
    return std::nullopt;
  record.type = unescaped(fields[separator + 1]);
  record.source = unescaped(fields[separator + 2]);
  if (separator + 3 < fields.size())
    record.options = unescaped(fields[separator + 3]);
  return record;
}

std::optional<std::string> TBXUdevRecordProperty(std::string_view record, std::string_view name) {
  std::size_t start = 0;
  while (start < record.size()) {
    std::size_t end = record.find('\n', start);
    if (end == std::string_view::npos)
      end = record.size();
    const std::string_view line = record.substr(start, end - start);
    start = end + 1;
    // The length check comes first, as it guarantees that the character after the name exists.
    // Requiring "=" there keeps a longer property name with the same beginning from matching. An
    // empty value is returned as an empty string, not as nothing.
    if (line.size() > name.size() + 2 && line.substr(0, 2) == "E:" &&
        line.substr(2, name.size()) == name && line[2 + name.size()] == '=')
      return std::string(line.substr(3 + name.size()));
  }
  return std::nullopt;
}

std::optional<TBXMountRecord> TBXMountRecordOf(unsigned long long mountIdentifier) {
  FILE *table = std::fopen("/proc/self/mountinfo", "re");
  if (table == nullptr)
    return std::nullopt;
  std::optional<TBXMountRecord> found;
  std::string line;
  // Bounded: no machine mounts this many disks, and a line this long is no mount of the kernel's.
  for (int lines = 0; lines < 1000000 && !found; ++lines) {
    line.clear();
    int character = 0;
    // An overlong line is read to its end but stored only to one byte past the limit: the parser
    // then refuses it, and the next line still starts in the right place.
    while ((character = std::getc(table)) != EOF && character != '\n')
      if (line.size() <= TBXLongestDiskRecord)
        line.push_back(static_cast<char>(character));
    // A last line without a newline is still parsed; the loop ends on the next pass, which reads
    // nothing.
    if (line.empty() && character == EOF)
      break;
    if (const auto record = TBXParseMountRecord(line);
        record && record->mountIdentifier == mountIdentifier)
      found = record;
  }
  std::fclose(table);
  return found;
}

std::optional<std::string> TBXUdevFileSystemOf(unsigned int major, unsigned int minor) {
  char path[64];
  // Two 32-bit numbers take at most 10 digits each, so the path always fits the buffer.
  std::snprintf(path, sizeof path, "/run/udev/data/b%u:%u", major, minor);
  const std::optional<std::string> record = readRecordFile(path);
  if (!record)
    return std::nullopt;
  return TBXUdevRecordProperty(*record, "ID_FS_TYPE");
}
