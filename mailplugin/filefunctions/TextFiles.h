// Reading and writing text files: a file whole, by byte range or by lines into a host text; a text
// into a file in a character set and line ending, with what happens to an existing file.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// "File", "Start", "Amount", "ReadLines": writes the text into the host result on success and
// leaves it alone on failure (or when the range is empty).
ucstring File_ReadImp(const HLXVariableArray &parameters, tbx::Data &result);

// What File_WriteImp does with an item that exists at the path ("FileExistsAction").
enum FileExistsAction : int64_t {
  fileExistsAbort = 1,
  fileExistsOverwrite = 2,
  fileExistsBackup = 3,
  fileExistsAppend = 4,
  fileExistsUnique = 5,
};
// The "LineEndingType" that means the system's ending (CR).
constexpr int64_t kLineEndingSystem = 100;

// "Data", "File", "FileExistsAction", "CharacterSet" (the character-set code plus 1; 0 or absent:
// UTF-8), "LineEndingType", "IncludeUnicodeBOM": answers "Wrote to file: " and the path written.
ucstring File_WriteImp(const HLXVariableArray &parameters, HLXVariable *result);
