// Part of the Core Services stand-in, a Linux extension: names that are not UTF-8. A folder may
// hold names of any bytes; where a name is not UTF-8 it was written by a program of the Mac Roman
// days and is shown in Mac Roman, as the File Manager shows it, and that text finds it again.
#pragma once

#include <string>

// The text (UTF-8) of a name or path as the folders hold it: each "/"-separated name that is not
// UTF-8 read as Mac Roman.
std::string TBXTextOfFileSystemPath(const std::string &bytes);
// The bytes on disk of a path given as text (UTF-8), the reverse of TBXTextOfFileSystemPath:
// where the path does not exist as it is written, each name that is missing from its folder but
// is there under its Mac Roman bytes stands for that item. Otherwise the text itself.
std::string TBXFileSystemPathOfText(const std::string &text);
