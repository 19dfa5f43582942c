// Writing container streams into new files: the one table of stream types and their file
// extensions, names made safe for one folder item, private folders, and files that are created
// only when new and removed again when writing them fails.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/files/HeldNewFile.h"
#include "mailplugin/text/ucstring.h"

struct ContainerStreamType {
  const char *type;      // the four-character stream type
  const char *extension; // what a name without an accepted extension gets
  const char *kept[3];   // extensions (upper case, no dot) a name keeps as they are
  uint32_t dataOffset;   // zero bytes written before the stream (a picture's header)
};

// The entry of a known stream type, null for any other.
const ContainerStreamType *containerStreamType(const std::string &type);

// What a stream of a type not in the table adds to a name: nothing, or "." and the type made fit
// for an extension.
enum class UnknownStreamExtension { none, type };
// The extension a file of the stream type gets when its name ends in `ownExtension` (with its
// dot, may be empty): the own one when the type accepts it, else the type's.
ucstring containerStreamExtension(const std::string &type, const ucstring &ownExtension,
                                  UnknownStreamExtension unknown);

// How a "/" in a name is kept: as the item escape a file reference renders as ":", or replaced by
// "_" for a name joined to a POSIX path directly.
enum class SlashInFileName { itemEscape, underscore };
// A name that cannot leave its folder or name it: NUL becomes "_", and an empty name, "." and
// ".." become "Untitled".
ucstring safeContainerFileName(const ucstring &name, SlashInFileName slash);

// Makes `name` a folder inside `*folder` that only we can use (made with mode 0700 when missing;
// a link, someone else's folder or one that others may enter refused as it stands) and sets
// `*folder` to it.
bool selectPrivateFolder(std::string *folder, const std::string &name);

// Creates a new file in the folder, never opening an existing file or following a link, and
// holds it (HeldNewFile.h). The candidate function names the file for attempt 0, 1, … (an empty
// name ends the search, and a caller that takes no other name answers empty for attempt 1); a
// taken name moves on to the next attempt. False, with `*path` naming the last file tried, when
// none could be made.
bool createNewFile(const std::string &folder, const std::function<ucstring(unsigned)> &candidate,
                   mode_t mode, HeldNewFile *file, std::string *path, ucstring *name);

// Writes the bytes whole; false on a write error.
bool writeAllBytes(int descriptor, const void *bytes, size_t count);

// Writes stream `index` of the container into the new file, after `dataOffset` zero bytes, and
// closes it. On any failure, reading the container included, the file is removed while its name
// still leads to it. Answers an error text, empty on success.
ucstring writeStreamToNewFile(const tbx::BinaryData &container, int32_t index, uint32_t dataOffset,
                              HeldNewFile &file);
