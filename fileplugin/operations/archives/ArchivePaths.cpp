// Path pieces of the archive functions.
#include "fileplugin/operations/archives/ArchivePaths.h"

#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/VolumePaths.h"

#include <string>

namespace varnel {

// "/a/b/" gives the parent "/a/" and the name "b"; "/" gives only a name, and "a", without a
// slash, gives neither. Both outputs are cleared first, so neither may be the path itself.
void splitPosixParentAndName(const std::string &path, std::string *parent, std::string *name) {
  parent->clear();
  name->clear();
  if (path.empty())
    return;
  if (path == "/") {
    name->assign(1, '/');
    return;
  }
  // Only one trailing slash is dropped: "/a//" gives the parent "/a/" and an empty name.
  const std::size_t end = path.back() == '/' ? path.size() - 1 : path.size();
  if (end == 0)
    return;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos)
    return;
  *parent = path.substr(0, slash + 1);
  *name = path.substr(slash + 1, end - slash - 1);
}

void appendNameToFolderPath(const tbx::Text &name, tbx::Text &folderPath) {
  ensureTrailingColon(folderPath);
  folderPath.AppendText(name);
}

// "Disk:Folder:Files.zip" gives "Files.zip", which then loses its extension.
void archiveFolderName(const tbx::Text &archivePath, tbx::Text &name) {
  const uint32_t size = archivePath.GetSize();
  std::u16string units(size, u'\0');
  if (size > 0)
    archivePath.GetUnicode(units.data(), 0, size);
  std::size_t end = units.size();
  if (end > 0 && units[end - 1] == u':')
    --end;
  // For the path ":" end is 0, and end - 1 would wrap round: the search would find that colon and
  // put start past end.
  const std::size_t colon = end == 0 ? std::u16string::npos : units.rfind(u':', end - 1);
  const std::size_t start = colon == std::u16string::npos ? 0 : colon + 1;
  name.AssignUnicodeWithLength(units.data() + start, static_cast<uint32_t>(end - start));
  removeFileExtension(name);
}

void addListingLine(ArchiveTopLevel &top, std::u16string_view line) {
  // Archives not made by macOS itself may hold "__MACOSX/" entries without the folder's own.
  if (line.starts_with(u"__MACOSX/")) {
    top.hasMacOSXItems = true;
    return;
  }
  // "a.txt" counts as a file and "docs/" as a folder; "docs/a.txt" lies deeper and counts as
  // neither.
  const std::size_t slash = line.find(u'/');
  if (slash == std::u16string_view::npos)
    ++top.files;
  else if (slash == line.size() - 1)
    ++top.folders;
}

} // namespace varnel
