// What the file-contents tests share: HFS paths of scratch files, calls that go straight to the
// dispatcher, host values, and a file's bytes and extended attributes.
#pragma once

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/operations/contents/DefaultFile.h"
#include "fileplugin/operations/contents/ReadContents.h"
#include "fileplugin/operations/contents/WriteContents.h"
#include "fileplugin/operations/items/CreateItems.h"
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"
#include "tests/fileplugin/support/ScratchFiles.h"
#include "tests/support/PeerProcess.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace contents_test {

namespace fs = std::filesystem;
using tbx_host::CalculationValue;
using tbx_test::attribute;
using tbx_test::hfsOf;

// Calls the dispatcher with text parameters, below the host's own parameter-count check.
inline std::string dispatchTexts(int16_t id, const std::vector<std::string> &values) {
  tbx::ExprEnvUniquePtr environment;
  tbx::DataVectUniquePtr parameters;
  tbx::LocaleUniquePtr locale;
  for (const std::string &value : values) {
    tbx::DataUniquePtr data;
    tbx::TextUniquePtr text;
    text->Assign(value.c_str(), tbx::kEncodingUTF8);
    data->SetAsText(*text, *locale);
    parameters->PushBack(*data);
  }
  tbx::DataUniquePtr result;
  tbx::TextUniquePtr untouched;
  untouched->Assign("untouched", tbx::kEncodingUTF8);
  result->SetAsText(*untouched, *locale);
  EXPECT_EQ(varnel::dispatchExternalCall(id, *environment, *parameters, *result), 0);
  return tbx_test::utf8OfText(result->GetAsText());
}

inline void setAttribute(const fs::path &path, const char *name, const std::string &value) {
  ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path;
}

// Finder information holding a type and a creator.
inline std::string finderInfo(const char type[5], const char creator[5]) {
  std::string info(32, '\0');
  info.replace(0, 4, type, 4);
  info.replace(4, 4, creator, 4);
  return info;
}

// The Python codec of each plug-in encoding name that Python knows.
struct NamedEncoding {
  const char *name;
  const char *codec;
  // glibc's Big5 tables put Cyrillic and kana in the private use area; Python follows Unicode's.
  const char *skipped = "";
};
inline constexpr const char *kBig5Skipped =
    "\u041f\u0440\u0438\u0432\u0435\u0442\u30c6\u30ad\u30b9\u30c8";
inline const std::vector<NamedEncoding> &namedEncodings() {
  static const std::vector<NamedEncoding> table = {
      {"native", "mac_roman"},
      {"utf8", "utf-8"},
      {"utf-8", "utf-8"},
      {"ascii_dos", "cp850"},
      {"ASCII_Windows", "cp1252"},
      {"ascii_mac", "mac_roman"},
      {"iso_8859_15", "iso8859_15"},
      {"iso_8859_1", "latin-1"},
      {"shiftjis_mac", "shift_jis"},
      {"shiftjis_win", "cp932"},
      {"korean_mac", "euc_kr"},
      {"korean_win", "cp949"},
      {"korean_johab", "johab"},
      {"ChineseTrad_Mac", "big5", kBig5Skipped},
      {"ChineseTrad_Win", "cp950", kBig5Skipped},
      {"ChineseSimp_Mac", "gb2312"},
      {"ChineseSimp_Win", "gbk"},
      {"cyrillic_mac", "mac_cyrillic"},
      {"cyrillic_win", "cp1251"},
      {"iso_8859_5", "iso8859_5"},
      {"CentralEurope_Mac", "mac_latin2"},
      {"EasternEurope_Win", "cp1250"},
      {"iso_8859_2", "iso8859_2"},
      {"turkish_mac", "mac_turkish"},
      {"turkish_win", "cp1254"},
      {"iso_8859_3", "iso8859_3"},
      {"iso_8859_9", "iso8859_9"},
      {"baltic_win", "cp1257"},
      {"iso_8859_4", "iso8859_4"},
      {"arabic_mac", "mac_arabic"},
      {"arabic_win", "cp1256"},
      {"iso_8859_6", "iso8859_6"},
      {"greek_mac", "mac_greek"},
      {"greek_win", "cp1253"},
      {"iso_8859_7", "iso8859_7"},
      {"hebrew_win", "cp1255"},
      {"iso_8859_8", "iso8859_8"},
  };
  return table;
}

// A sample text of every script the encodings serve, cut by Python to what the codec can
// encode: the text as UTF-8 and its bytes in the codec.
struct CodecSample {
  std::string utf8;
  std::string encoded;
};
// A character that two bytes decode to is left out (which byte it becomes is the encoder's
// choice), and so are the characters the encoding's entry skips.
inline CodecSample codecSample(const std::string &codec, const std::string &skipped = "") {
  const tbx_test::PeerResult peer = tbx_test::runPython(
      "import sys\n"
      "codec, skipped = sys.stdin.readline().rstrip('\\n').split(' ', 1)\n"
      "pool = ('Hello, World 0123 caf\\u00e9 na\\u00efve \\u00dcber stra\\u00dfe \\u00e0\\u00f1 '"
      "        '\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442 \\u039a\\u03b1\\u03bb\\u03b7 '"
      "        '\\u05e9\\u05dc\\u05d5\\u05dd \\u0645\\u0631\\u062d\\u0628\\u0627 '"
      "        '\\u0141\\u00f3d\\u017a \\u017b\\u00f3\\u0142\\u0107 "
      "\\u0105\\u010d\\u0119\\u0117\\u012f\\u0161\\u0173\\u016b\\u017e '"
      "        '\\u65e5\\u672c\\u8a9e\\u30c6\\u30ad\\u30b9\\u30c8 \\ud55c\\uad6d\\uc5b4 '"
      "        '\\u4e2d\\u6587 \\u7e41\\u9ad4 \\u7b80\\u4f53 \\u011f\\u0131\\u015f \\u20ac')\n"
      "sources = {}\n"
      "for byte in range(256):\n"
      "    try:\n"
      "        decoded = bytes([byte]).decode(codec)\n"
      "    except UnicodeDecodeError:\n"
      "        continue\n"
      "    sources[decoded] = sources.get(decoded, 0) + 1\n"
      "kept = ''.join(c for c in pool if c.encode(codec, 'ignore').decode(codec) == c\n"
      "               and sources.get(c, 0) < 2 and c not in skipped)\n"
      "sys.stdout.buffer.write(kept.encode('utf-8').hex().encode() + b' ' + "
      "kept.encode(codec).hex().encode())\n",
      codec + " " + skipped + "\n");
  EXPECT_EQ(peer.exitCode, 0) << peer.errors;
  const std::size_t blank = peer.output.find(' ');
  auto unhex = [](const std::string &hex) {
    std::string bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2)
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16)));
    return bytes;
  };
  return {unhex(peer.output.substr(0, blank)), unhex(peer.output.substr(blank + 1))};
}

} // namespace contents_test
