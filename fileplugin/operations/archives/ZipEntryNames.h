// The names of a zip archive's entries read from its central directory in process, each exactly as
// Info-ZIP's zipinfo -1 lists it (and unzip names what it creates): the Unicode Path an entry may
// carry, names from MS-DOS and OS/2 systems in their code page, control characters in caret
// notation.
#pragma once

#include "fileplugin/operations/archives/ZipCentralDirectory.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnel {

// The longest name the tools take whole: they cut a longer one with a warning.
inline constexpr std::size_t kLongestListedName = 4095;

// True when the locale the tools would run in (LC_ALL, LC_CTYPE, LANG) has UTF-8 characters: they
// then show a Unicode Path as it is, else its characters beyond ASCII as "#U" or "#L" escapes.
bool localeCharactersAreUtf8();

// The entry's name as zipinfo -1 prints it, bytes before their decoding as UTF-8. False for a name
// the tools cut or refuse: more than kLongestListedName bytes, or, where the locale is not UTF-8,
// a Unicode name that is not in UTF-8's form; and for an empty name or one with a zero byte,
// which they show cut short or as the name of an entry before it.
bool listedEntryName(const ZipDirectoryEntry &entry, bool utf8Locale, std::string &name);

// An entry as listed: its name decoded from UTF-8 (each byte that is no part of a whole character
// as U+FFFD), a line of the tools' listing; the listed bytes themselves, as unzip names the item it
// writes; and whether it is a symbolic link made on a Unix system, which unzip writes as a link.
struct ListedEntry {
  std::u16string_view name;
  std::string_view bytes;
  bool link = false;
};
using ListedEntryVisitor = std::function<void(const ListedEntry &entry)>;

// Calls `visit` with each entry of the archive at `path`, in the directory's order. 0; -4282 for
// an archive the tools could not list whole (see walkZipCentralDirectory and listedEntryName), an
// archive of no entries, or a file that is no archive; or the error of opening or reading it.
int32_t listArchiveEntryNames(const std::string &path, bool utf8Locale,
                              const ListedEntryVisitor &visit);

} // namespace varnel
