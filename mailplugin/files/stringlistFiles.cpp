// Loading and saving string lists through the line layer of file and memory streams.
#include "mailplugin/files/stringlistFiles.h"

#include <memory>
#include <new>

#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/text/StrCat.h"

namespace {

ucstring posixPathOf(const HLXFileRef &file) {
  return file.pathAsString(pathStylePOSIX, true);
}

// Guesses one item per 60 bytes plus a tenth: 6000 bytes give 100, then 110 slots. The integer
// division makes a stream under 60 bytes reserve nothing. A wrong guess costs only time or memory,
// since push_back still grows the list.
template <class List> void reserveForStream(List *list, HLXStream *stream) {
  if (stream->size() > 0)
    list->reserve(static_cast<size_t>(static_cast<double>(stream->size() / 60) * 1.1));
}

// The caller places the stream at the first byte to read. Lines read before a failure stay in the
// list, so an error text can come with a partly filled list.
template <class List, class ReadLine>
ucstring loadLines(List *list, HLXStream *stream, ReadLine readLine) {
  try {
    while (stream->position() < stream->size()) {
      typename List::value_type line;
      readLine(&line);
      // A failed read shows in the stream's error text, so that is checked before the append and
      // the failed line does not enter the list.
      if (!stream->errorString().empty())
        return stream->errorString();
      list->push_back(std::move(line));
    }
  } catch (...) {
    return "Error Reading From Stream."_uc;
  }
  return ucstring();
}

template <class List, class WriteLine>
ucstring saveLines(const List &list, HLXStream *stream, WriteLine writeLine) {
  try {
    for (size_t index = 0; index < list.size(); ++index) {
      // The flag tells whether another item follows: for three items it is true, true, false,
      // which lets the callers below leave out the line ending after the last item.
      writeLine(list[index], index + 1 < list.size());
      if (!stream->errorString().empty())
        return stream->errorString();
    }
  } catch (...) {
    return "Error Writing Lines to the Stream."_uc;
  }
  return ucstring();
}

// Opens a 16 KB buffered stream on the file for reading and hands it to load; the stream is
// closed in every case.
template <class Load> ucstring loadFile(const HLXFileRef &file, Load load) {
  ucstring path = posixPathOf(file);
  try {
    std::unique_ptr<HLXFileStream> stream(new (std::nothrow)
                                              HLXFileStream(HLXFileStream::defaultBufferSize));
    // A failed allocation gives null and gets its own text; an exception from the constructor goes
    // to the catch below instead.
    if (!stream)
      return StrCat<ucstring>(u"Could not create File Stream for ") + path;
    if (!stream->attachToFile(file, fileStreamRead))
      return StrCat<ucstring>(u"Could not Open File for Reading: ") + path + u"; " +
             stream->errorString();
    return load(stream.get());
  } catch (...) {
    return StrCat<ucstring>(u"Error Opening or Reading from ") + path;
  }
}

// Saves into the file, made when missing (and held from its creation, HLXFileStream.h). With a
// creation failure text the file must be new: one that exists gets that text, and one whose
// saving fails is removed again, while its name leads to it.
template <class Save>
ucstring saveFile(const HLXFileRef &file, Save save, const ucstring *creationFailure = nullptr) {
  ucstring path = posixPathOf(file);
  bool isFolder = false;
  if (!file.isValid(&isFolder))
    return StrCat<ucstring>(u"Error Saving to ") + path + u"; The Path is Invalid.";
  if (isFolder)
    return StrCat<ucstring>(u"Error Saving to ") + path +
           u"; The Path references a Folder instead of a File.";
  HLXFileRef target = file;
  // With a creation failure text the disk is not asked, so an existing file goes to
  // attachToNewFile too and its refusal yields that text. Without one, a missing file is created
  // and an existing one is opened for writing. Either way just one of the two attach calls below
  // runs.
  const bool creating = creationFailure != nullptr || !target.fileExists();
  try {
    std::unique_ptr<HLXFileStream> stream(new (std::nothrow)
                                              HLXFileStream(HLXFileStream::defaultBufferSize));
    if (!stream)
      return StrCat<ucstring>(u"Could not create File Stream for ") + path;
    if (creating && !stream->attachToNewFile(target)) {
      if (creationFailure != nullptr)
        return *creationFailure;
      return StrCat<ucstring>(u"Error Creating File ") + path + u"; " + stream->errorString();
    }
    if (!creating && !stream->attachToFile(target, fileStreamWrite))
      return StrCat<ucstring>(u"Could not open File for Writing: ") + stream->errorString();
    ucstring result;
    // Without this cut, saving 100 bytes over a 500-byte file would leave 400 old bytes behind the
    // new text. When the cut fails, save is skipped.
    if (!stream->resize(0, streamFromStart))
      result = StrCat<ucstring>(u"Could not set File Size to 0: ") + stream->errorString();
    if (result.empty())
      result = save(stream.get());
    // The last bytes reach the disk only now; a failure here is the save's failure.
    if (!stream->detachFromFile() && result.empty())
      result = StrCat<ucstring>(u"Error Saving to ") + path + u"; " + stream->errorString();
    // This follows the detach so that a failure while closing also removes the new file. A failed
    // save without a creation failure text removes nothing, and the file may then be empty or half
    // written.
    if (!result.empty() && creationFailure != nullptr)
      stream->removeNewFile();
    // A new file renamed away while it was written is no file at its name.
    if (result.empty() && creating && stream->emptyNewFileIfMovedAway())
      result = StrCat<ucstring>(u"The file was moved away while it was written: ") + path;
    return result;
  } catch (...) {
    return StrCat<ucstring>(u"Error Saving to File Stream for ") + path;
  }
}

} // namespace

ucstring stringlistLoadFromStream(stringlist *list, HLXStream *stream) {
  if (!list)
    return "Output is NULL."_uc;
  // Cleared before the stream is checked, so a null stream leaves an empty list and not the old
  // items.
  list->clear();
  if (!stream)
    return "Input is NULL."_uc;
  reserveForStream(list, stream);
  try {
    // Reading starts at the first byte, wherever the caller left the position.
    stream->reposition(0, streamFromStart);
  } catch (...) {
    return "Error Reading From Stream."_uc;
  }
  return loadLines(list, stream,
                   [&](std::string *line) { stream->readLine(line, lineEndingNone, true); });
}

ucstring stringlistLoadFromStream(ucstringlist *list, HLXStream *stream, bool skipMarkDetection,
                                  bool littleEndian, StringCharSet charSet) {
  if (!list)
    return "Output is NULL."_uc;
  list->clear();
  if (!stream)
    return "Input is NULL."_uc;
  reserveForStream(list, stream);
  try {
    stream->reposition(0, streamFromStart);
    if (!skipMarkDetection) {
      // At most four bytes are asked for, and fewer from a shorter stream: one of 3 bytes is asked
      // for 3. An empty stream is not peeked at and counts as 0 bytes.
      uint8_t leading[4] = {0, 0, 0, 0};
      int32_t count =
          stream->size() > 0
              ? stream->peekBytes(leading,
                                  stream->size() < 4 ? static_cast<int32_t>(stream->size()) : 4)
              : 0;
      StringCharSet found = charSetNone;
      bool foundLittleEndian = false;
      uint16_t markLength = 0;
      // On a match, reading resumes behind the mark, at offset 3 for UTF-8, so the mark does not
      // become part of the first line. Without a match the caller's character set and byte order
      // hold and no reposition follows, so the peek must leave the position at 0.
      if (checkForUnicodeCharSet(leading, static_cast<uint16_t>(count), &found, &foundLittleEndian,
                                 &markLength)) {
        charSet = found;
        littleEndian = foundLittleEndian;
        stream->reposition(markLength, streamFromStart);
      }
    }
  } catch (...) {
    return "Error while checking for Byte Order Mark in Stream."_uc;
  }
  return loadLines(list, stream, [&](ucstring *line) {
    stream->readLine(line, lineEndingNone, charSet, littleEndian, true);
  });
}

ucstring stringlistLoadFromFile(stringlist *list, const HLXFileRef &file) {
  if (!list)
    return "Output is NULL."_uc;
  // Cleared here as well, because a file that cannot be opened never reaches the stream version.
  list->clear();
  return loadFile(file, [&](HLXStream *stream) { return stringlistLoadFromStream(list, stream); });
}

ucstring stringlistLoadFromFile(ucstringlist *list, const HLXFileRef &file, StringCharSet charSet) {
  if (!list)
    return "Output is NULL."_uc;
  list->clear();
  return loadFile(file, [&](HLXStream *stream) {
    // Mark detection stays on, so charSet counts only for a file without a mark, which is then
    // read with littleEndian false.
    return stringlistLoadFromStream(list, stream, false, false, charSet);
  });
}

ucstring stringlistSaveToStream(const stringlist &list, HLXStream *stream,
                                StringLineEndingType lineEnding) {
  // Tested before the stream, so an empty list succeeds even when the stream is null.
  if (list.empty())
    return ucstring();
  if (!stream)
    return "Output is NULL."_uc;
  return saveLines(list, stream, [&](const std::string &line, bool more) {
    stream->writeLine(line, more ? lineEnding : lineEndingNone);
  });
}

ucstring stringlistSaveToStream(const ucstringlist &list, HLXStream *stream,
                                StringLineEndingType lineEnding, StringCharSet charSet,
                                bool writeByteOrderMark) {
  // Returns before the mark is written: an empty list puts out no bytes at all, even with
  // writeByteOrderMark set.
  if (list.empty())
    return ucstring();
  if (!stream)
    return "Output is NULL."_uc;
  // UTF-8 gets EF BB BF and UCS-2 gets FF FE, the little-endian mark. For other character sets the
  // pointer stays null and the lines follow without a mark or an error.
  if (writeByteOrderMark) {
    static const uint8_t utf8Mark[3] = {0xEF, 0xBB, 0xBF};
    static const uint8_t ucs2Mark[2] = {0xFF, 0xFE};
    const uint8_t *mark = nullptr;
    int32_t markLength = 0;
    if (charSet == charSetUTF8 || charSet == charSetUTF8Alternate) {
      mark = utf8Mark;
      markLength = 3;
    } else if (charSet == charSetUCS2) {
      mark = ucs2Mark;
      markLength = 2;
    }
    try {
      // A short write counts as a failure: 2 of the 3 UTF-8 mark bytes written ends the save
      // before the first line.
      if (mark && stream->writeBytes(mark, markLength) != markLength)
        return StrCat<ucstring>(u"Error Writing out Byte Order Mark: ") + stream->errorString();
    } catch (...) {
      return "Error Writing Lines to the Stream."_uc;
    }
  }
  return saveLines(list, stream, [&](const ucstring &line, bool more) {
    stream->writeLine(line, more ? lineEnding : lineEndingNone, charSet);
  });
}

ucstring stringlistSaveToFile(const stringlist &list, const HLXFileRef &file,
                              StringLineEndingType lineEnding) {
  return saveFile(
      file, [&](HLXStream *stream) { return stringlistSaveToStream(list, stream, lineEnding); });
}

ucstring stringlistSaveToFile(const ucstringlist &list, const HLXFileRef &file,
                              StringLineEndingType lineEnding, StringCharSet charSet,
                              bool writeByteOrderMark) {
  return saveFile(file, [&](HLXStream *stream) {
    return stringlistSaveToStream(list, stream, lineEnding, charSet, writeByteOrderMark);
  });
}

ucstring stringlistSaveToNewFile(const ucstringlist &list, const HLXFileRef &file,
                                 StringLineEndingType lineEnding, StringCharSet charSet,
                                 bool writeByteOrderMark, const ucstring &creationFailure) {
  // Passing the address is what selects the new-file behaviour of saveFile, which the two plain
  // saves above leave off.
  return saveFile(
      file,
      [&](HLXStream *stream) {
        return stringlistSaveToStream(list, stream, lineEnding, charSet, writeByteOrderMark);
      },
      &creationFailure);
}
