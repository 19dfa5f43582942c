// Pieces of script-step parameter definitions (XML) that several steps share, joined into whole
// definitions at compile time so that registering a step hands the host constant text.
#pragma once

#include "mailplugin/text/JoinedLiterals.h"

namespace step_xml {

// The "Charater Set" choices of the file steps and of Add Body's file: each id is the character
// set's code plus 1, in the order the host lists them.
inline constexpr char kFileCharacterSetValues[] =
    "<Value ID=\"1\">UCS-2</Value><Value ID=\"2\">UTF-8</Value>"
    "<Value ID=\"3\">ISO-8859-1 (US-ASCII, Latin1)</Value><Value ID=\"5\">ISO-8859-2</Value>"
    "<Value ID=\"8\">ISO-8859-3</Value><Value ID=\"9\">ISO-8859-4</Value>"
    "<Value ID=\"10\">ISO-8859-5</Value><Value ID=\"11\">ISO-8859-6</Value>"
    "<Value ID=\"12\">ISO-8859-9</Value><Value ID=\"13\">ISO-8859-15</Value>"
    "<Value ID=\"7\">ISO-2022-JP (ShiftJIS)</Value><Value ID=\"4\">MacRoman</Value>"
    "<Value ID=\"6\">MacCentEurope</Value><Value ID=\"14\">Windows-1250 (WinEasternEurope)</Value>"
    "<Value ID=\"15\">Windows-1251 (WinCyrillic)</Value>"
    "<Value ID=\"16\">Windows-1252 (WinASCII)</Value>"
    "<Value ID=\"17\">Windows-1253 (WinGreek)</Value>"
    "<Value ID=\"18\">Windows-1254 (WinTurkish)</Value>"
    "<Value ID=\"19\">Windows-1255 (WinHebrew)</Value>"
    "<Value ID=\"20\">Windows-1256 (WinArabic)</Value>"
    "<Value ID=\"21\">Windows-1257 (WinBaltic)</Value><Value ID=\"22\">Big5 (ChineseTrad)</Value>"
    "<Value ID=\"23\">GB2312 (ChineseSimp)</Value><Value ID=\"24\">KOI8-R (Cyrillic)</Value>"
    "<Value ID=\"25\">KS-C-5601-1987 (Korean)</Value>";

} // namespace step_xml
