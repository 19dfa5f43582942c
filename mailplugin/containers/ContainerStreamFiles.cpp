// Container streams written into new files, with the stream-type table both exporters share.
#include "mailplugin/containers/ContainerStreamFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/core/PrivateFolder.h"
#include "mailplugin/files/HLXFileRef.h"

namespace {

// Creates files that did not exist before and copies container streams into them, with names and
// extensions fitted to the stream type. A caller first makes the name and folder fit, then lets
// createNewFile() find a free name, and hands the held file to writeStreamToNewFile(), which
// copies in pieces of this size so that memory use does not grow with the stream. The type table
// supplies both the extension and the number of zero bytes in front of the data.
constexpr uint32_t kPieceSize = 16384;

// Types are compared as whole four-character texts, so the trailing space in "PNG " counts. Unused
// places in the list of kept extensions are null, and readers of the list must skip them.
const ContainerStreamType kStreamTypes[] = {
    {"JPEG", ".jpg", {"JPG", "JPE", "JPEG"}, 0},
    {"GIFf", ".gif", {"GIF"}, 0},
    {"PNGf", ".png", {"PNG"}, 0},
    {"PNG ", ".png", {"PNG"}, 0},
    {"EPS ", ".eps", {"EPS"}, 0},
    {"PICT", ".pct", {"PCT", "PICT"}, 512},
    {"BMP ", ".bmp", {"BMP"}, 0},
    {"PDF ", ".pdf", {"PDF"}, 0},
    {"snd ", ".snd", {"SND"}, 0},
    {"XMLO", ".xml", {"XML"}, 0},
    {"XML2", ".xml", {"XML"}, 0},
    {"ilst", ".plist", {"PLIST"}, 0},
};

// The extension without its dot in ASCII upper case; other characters never match the table.
std::string upperExtension(const ucstring &extension) {
  std::string upper;
  for (unichar unit : extension)
    upper.push_back(unit >= 'a' && unit <= 'z' ? static_cast<char>(unit - 32)
                                               : static_cast<char>(unit < 0x80 ? unit : '?'));
  if (!upper.empty() && upper[0] == '.')
    upper.erase(0, 1);
  return upper;
}

} // namespace

const ContainerStreamType *containerStreamType(const std::string &type) {
  for (const ContainerStreamType &entry : kStreamTypes)
    if (type == entry.type)
      return &entry;
  return nullptr;
}

ucstring containerStreamExtension(const std::string &type, const ucstring &ownExtension,
                                  UnknownStreamExtension unknown) {
  const ContainerStreamType *known = containerStreamType(type);
  if (!known)
    return unknown == UnknownStreamExtension::type
               ? "."_uc + sanitizeFileExt(ucstringFromUTF8String(type, false))
               : ucstring();
  // For "JPEG", ".jpeg" is compared as "JPEG", found, and returned with its own spelling; ".png"
  // is not found and gives ".jpg".
  const std::string own = upperExtension(ownExtension);
  for (const char *kept : known->kept)
    if (kept && !own.empty() && own == kept)
      return ownExtension;
  return ucstringFromUTF8CStr(known->extension);
}

ucstring safeContainerFileName(const ucstring &name, SlashInFileName slash) {
  ucstring safe = name;
  for (unichar &unit : safe)
    if (unit == 0 || (unit == '/' && slash == SlashInFileName::underscore))
      unit = '_';
  // Tested after the replacement above, on the text that will really be used: with underscore, "/"
  // has become "_" and passes, while ".." is replaced as a whole.
  if (safe.empty() || safe == "."_uc || safe == ".."_uc)
    return "Untitled"_uc;
  return safe;
}

bool selectPrivateFolder(std::string *folder, const std::string &name) {
  const std::string path = *folder + "/" + name;
  const int descriptor = openPrivateFolder(path, PrivateFolderAccess::othersShutOut);
  if (descriptor < 0)
    return false;
  // Opening served only to make and check the folder, so the descriptor is not kept. On failure
  // *folder still holds the old path.
  close(descriptor);
  *folder = path;
  return true;
}

bool createNewFile(const std::string &folder, const std::function<ucstring(unsigned)> &candidate,
                   mode_t mode, HeldNewFile *file, std::string *path, ucstring *name) {
  for (unsigned attempt = 0; attempt < 10000; ++attempt) {
    ucstring next = candidate(attempt);
    if (next.empty())
      break;
    const std::string leaf = ucstringToUTF8String(next);
    *path = folder + "/" + leaf;
    const int failure = file->make(folder, leaf, mode);
    if (failure == 0 && name)
      *name = next;
    // Only a taken name leads to another attempt. Any other result ends the search at once, with
    // errno holding the failure, or 0 on success.
    if (failure != EEXIST) {
      errno = failure;
      return failure == 0;
    }
  }
  errno = EEXIST;
  return false;
}

bool writeAllBytes(int descriptor, const void *bytes, size_t count) {
  const uint8_t *next = static_cast<const uint8_t *>(bytes);
  while (count > 0) {
    const ssize_t written = write(descriptor, next, count);
    // An interrupted write has stored nothing and is repeated. A result of 0 counts as a failure
    // below, which keeps the loop from running forever.
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    // write() may take fewer bytes than asked, so the next round starts right behind the accepted
    // ones.
    next += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

ucstring writeStreamToNewFile(const tbx::BinaryData &container, int32_t index, uint32_t dataOffset,
                              HeldNewFile &file) {
  const int descriptor = file.descriptor();
  // Growing the file fills the gap with zeros, and the seek puts the stream behind it: for an
  // offset of 512 the first stream byte lands at position 512.
  bool written = dataOffset == 0 || (ftruncate(descriptor, dataOffset) == 0 &&
                                     lseek(descriptor, dataOffset, SEEK_SET) == off_t(dataOffset));
  const uint32_t size = container.GetSize(index);
  std::unique_ptr<uint8_t[]> piece(new uint8_t[kPieceSize]);
  for (uint32_t done = 0; written && done < size;) {
    // A stream of 40000 bytes goes out as 16384, 16384 and 7232 bytes.
    const uint32_t count = std::min(kPieceSize, size - done);
    written = container.GetData(index, done, count, piece.get()) == 0 &&
              writeAllBytes(descriptor, piece.get(), count);
    done += count;
  }
  // A file renamed away while it was written is no file at its name: it is emptied where it
  // stands, and the call says so.
  if (written && file.emptyIfMovedAway()) {
    // Taken before release() because the error text still needs it.
    const std::string path = file.path();
    file.release();
    return "The file was moved away while it was written: "_uc +
           ucstringFromUTF8String(path, false);
  }
  // Closing comes before success is declared, since a write error may show up only then; it also
  // runs after a failed copy, ahead of the removal.
  if (file.closeFile() != 0)
    written = false;
  if (written) {
    file.release();
    return ucstring();
  }
  file.remove();
  return "Error Writing Data to File."_uc;
}
