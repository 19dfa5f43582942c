// String lists loaded from and saved to byte streams and text files, one item a line.
#pragma once

#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

class HLXStream;
class HLXFileRef;

// Each function answers an error text, empty on success; none throws.

ucstring stringlistLoadFromStream(stringlist *list, HLXStream *stream);
// A byte-order mark at the start overrides the character set and byte order, unless
// skipMarkDetection is set.
ucstring stringlistLoadFromStream(ucstringlist *list, HLXStream *stream, bool skipMarkDetection,
                                  bool littleEndian, StringCharSet charSet);
ucstring stringlistLoadFromFile(stringlist *list, const HLXFileRef &file);
ucstring stringlistLoadFromFile(ucstringlist *list, const HLXFileRef &file, StringCharSet charSet);

ucstring stringlistSaveToStream(const stringlist &list, HLXStream *stream,
                                StringLineEndingType lineEnding);
ucstring stringlistSaveToStream(const ucstringlist &list, HLXStream *stream,
                                StringLineEndingType lineEnding, StringCharSet charSet,
                                bool writeByteOrderMark);
// Creates or replaces the file; an empty list leaves it empty.
ucstring stringlistSaveToFile(const stringlist &list, const HLXFileRef &file,
                              StringLineEndingType lineEnding);
ucstring stringlistSaveToFile(const ucstringlist &list, const HLXFileRef &file,
                              StringLineEndingType lineEnding, StringCharSet charSet,
                              bool writeByteOrderMark);
// Saves into a new file made and held for the save (HLXFileStream::attachToNewFile): the
// creation failure text when it cannot be made (an item exists there), and a file whose saving
// failed is removed again while its name still leads to it.
ucstring stringlistSaveToNewFile(const ucstringlist &list, const HLXFileRef &file,
                                 StringLineEndingType lineEnding, StringCharSet charSet,
                                 bool writeByteOrderMark, const ucstring &creationFailure);
