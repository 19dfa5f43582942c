// The path pieces the archive functions work with: a POSIX path cut into its folder and last
// name, a name added to a folder's path text, the archive folder named after an archive, and what
// an archive's listing says of its top level.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <string>
#include <string_view>

namespace varnel {

// The parent (up to and including the last "/" before the last name) and the last name of a
// POSIX path; a final "/" is ignored. "/" gives the name "/" and no parent; a path without such
// a "/" (or an empty one) gives neither.
void splitPosixParentAndName(const std::string &path, std::string *parent, std::string *name);

// Appends ":" to the folder path when it does not end with one, then the name.
void appendNameToFolderPath(const tbx::Text &name, tbx::Text &folderPath);

// The last component of an archive's path text (after the last ":" before its final character;
// a final ":" is ignored) without its extension.
void archiveFolderName(const tbx::Text &archivePath, tbx::Text &name);

// What an archive's listing (entry names, one a line) says of its top level: how many files and
// folders (other than "__MACOSX/") it holds, and whether any entry lies in "__MACOSX/".
struct ArchiveTopLevel {
  int files = 0;
  int folders = 0;
  bool hasMacOSXItems = false;
};
// Adds one line of a listing (a non-empty entry name) to what is known of the top level.
void addListingLine(ArchiveTopLevel &top, std::u16string_view line);

} // namespace varnel
