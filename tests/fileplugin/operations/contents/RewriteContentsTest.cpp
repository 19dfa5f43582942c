// VnFile_InsertContents and VnFile_Substitute with their steps: the edge cases, seeded random
// tables against Python, rewrites in place (on 10.15 and 10.12 alike) that keep the file's name,
// rights, Finder information, resource fork and creation date, writes that fail at the first, a
// middle and the last write and kills in the middle of a rewrite leaving everything as it was,
// hard-linked files that keep their identity, and new destinations in a folder another user may
// change that no swap of names can hand to that user or turn against the caller's files.
#include "tests/fileplugin/operations/contents/ContentsTestSupport.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/operations/contents/RewriteContents.h"
#include "fileplugin/operations/contents/SearchReplaceStream.h"
#include "tests/fileplugin/support/KilledWrite.h"
#include "tests/support/OtherUsers.h"

#include <CoreFoundation/CFFileCreationDate.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <utility>

namespace {

using namespace contents_test;

const char *const kSystemVersions[] = {"10.15", "10.12"};

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

// Everything a rewrite in place must keep of a file.
struct FileState {
  std::string contents;
  std::optional<std::string> finderInfo, resourceFork;
  mode_t mode = 0;
  CFAbsoluteTime created = 0;
  bool operator==(const FileState &) const = default;
};

FileState stateOf(const fs::path &path) {
  FileState state;
  state.contents = tbx_test::readFile(path);
  state.finderInfo = attribute(path, kTBXFinderInfoAttributeName);
  state.resourceFork = attribute(path, kTBXResourceForkAttributeName);
  struct stat status {};
  stat(path.c_str(), &status);
  state.mode = status.st_mode;
  CFFileGetCreationDate(AT_FDCWD, path.c_str(), false, &state.created);
  return state;
}

// 20,000 numbered lines, about 450 KB: many writes of the rewrite's buffers.
std::string numberedLines() {
  std::string contents;
  for (int line = 0; line < 20000; ++line)
    contents += "line " + std::to_string(line) + " of the file\r";
  return contents;
}

class RewriteContentsTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  void TearDown() override {
    varnel::failDataWrite(0);
    varnel::observeDataWrites(nullptr);
  }

  std::string call(const std::string &name, const std::vector<std::string> &parameters) {
    return plugin->call(name, parameters);
  }
  std::string step(const std::string &name, const std::vector<CalculationValue> &parameters) {
    return plugin->harness().performStep(name, parameters).value.asText();
  }
  // A file with contents, rights, Finder information, a resource fork and a creation date.
  fs::path richFile(const std::string &name, const std::string &contents) {
    const fs::path path = root / name;
    tbx_test::writeFile(path, contents);
    chmod(path.c_str(), 0640);
    setAttribute(path, kTBXFinderInfoAttributeName, finderInfo("TEXT", "R*ch"));
    setAttribute(path, kTBXResourceForkAttributeName, "resource fork bytes");
    CFFileSetCreationDate(AT_FDCWD, path.c_str(), false, 100000000.0);
    return path;
  }
  // Names a rewrite may leave behind: its temporary files and private folders.
  std::vector<std::string> leftovers() {
    std::vector<std::string> found;
    // The linked plug-in's scratch environment, made last, sets the temporary folder.
    for (const fs::path &folder : {root, fs::path(plugin->scratch().temporary())})
      for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("_VARNELTMP", 0) == 0 || name.rfind(".TemporaryItems", 0) == 0)
          found.push_back(entry.path().string());
      }
    return found;
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.root()) / "files";
  std::unique_ptr<tbx_test::LinkedVarnelPlugin> plugin =
      std::make_unique<tbx_test::LinkedVarnelPlugin>();
};

TEST_F(RewriteContentsTest, InsertingInPlaceOnOldAndNewSystems) {
  struct Case {
    const char *text;
    double position;
    const char *expected;
  };
  const Case cases[] = {
      {"XY", 3, "ABCXYDEF"}, {"XY", 0, "XYABCDEF"},   {"XY", -5, "XYABCDEF"},
      {"XY", 6, "ABCDEFXY"}, {"XY", 100, "ABCDEFXY"}, {"", 2, "ABCDEF"},
  };
  for (const char *version : kSystemVersions) {
    environment.set("TBX_SYSTEM_VERSION", version);
    for (const Case &item : cases) {
      const fs::path file = richFile("insert.txt", "ABCDEF");
      FileState expected = stateOf(file);
      expected.contents = item.expected;
      for (const std::string &destination : {std::string(), hfsOf(file)}) {
        tbx_test::writeFile(file, "ABCDEF");
        const tbx_host::CalculationOutcome outcome = plugin->harness().callFunction(
            "VnFile_InsertContents",
            {CalculationValue::text(""), CalculationValue::text(hfsOf(file)),
             CalculationValue::text(destination), CalculationValue::text(item.text),
             CalculationValue::number(item.position)});
        EXPECT_EQ(outcome.value.asText(), "0") << version << " " << item.position;
        EXPECT_EQ(stateOf(file), expected) << version << " " << item.position;
      }
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << version;
  }
}

TEST_F(RewriteContentsTest, InsertingIntoANewFileAndTheSwitches) {
  const fs::path source = richFile("source.txt", "ABCDEF");
  const FileState before = stateOf(source);
  struct Case {
    const char *name;
    std::string switches;
    std::string text;
    const char *expected;
    std::optional<std::string> typeAndCreator;
  };
  const Case cases[] = {
      {"copy.txt", "", "é",
       "ABC\x8E"
       "DEF",
       std::string("TEXTR*ch")},
      {"no creator.txt", "-NoCreator", "", "ABCDEF", std::string("TEXT\0\0\0\0", 8)},
      {"no type.txt", "-NoFileType", "", "ABCDEF", std::string("\0\0\0\0R*ch", 8)},
      {"neither.txt", "-NoFileType -NoCreator", "", "ABCDEF", std::nullopt},
      {"utf8.txt", "-Encoding=iso_8859_1 -UTF8Charset", "é",
       "ABC\xC3\xA9"
       "DEF",
       std::string("TEXTR*ch")},
      {"crlf.txt", "-CRtoCRLF", "\r", "ABC\r\nDEF", std::string("TEXTR*ch")},
  };
  for (const Case &item : cases) {
    EXPECT_EQ(call("VnFile_InsertContents",
                   {item.switches, hfsOf(source), hfsOf(root / item.name), item.text, "3"}),
              "0")
        << item.name;
    EXPECT_EQ(tbx_test::readFile(root / item.name), item.expected) << item.name;
    const std::optional<std::string> info =
        attribute(root / item.name, kTBXFinderInfoAttributeName);
    EXPECT_EQ(info ? std::optional(info->substr(0, 8)) : std::nullopt, item.typeAndCreator)
        << item.name;
    // The resource fork comes along.
    EXPECT_EQ(attribute(root / item.name, kTBXResourceForkAttributeName), "resource fork bytes")
        << item.name;
  }
  EXPECT_EQ(stateOf(source), before);
  tbx_test::writeFile(root / "taken.txt", "taken");
  EXPECT_EQ(call("VnFile_InsertContents", {"", hfsOf(source), hfsOf(root / "taken.txt"), "x", "1"}),
            "$$-48");
  EXPECT_EQ(tbx_test::readFile(root / "taken.txt"), "taken");
  auto text = CalculationValue::text;
  auto number = [](double value) { return CalculationValue::number(value); };
  EXPECT_EQ(step("Insert in File", {text(""), text(hfsOf(source)), text(hfsOf(root / "s1.txt")),
                                    text("\r"), number(3), number(1), number(1)}),
            "0");
  EXPECT_EQ(tbx_test::readFile(root / "s1.txt"), "ABC\r\nDEF");
  EXPECT_EQ(step("Insert in File", {text(""), text(hfsOf(source)), text(hfsOf(root / "s2.txt")),
                                    text("é€"), number(3), number(4200), number(0)}),
            "0");
  EXPECT_EQ(tbx_test::readFile(root / "s2.txt"), "ABC\xE9"
                                                 "DEF");
  EXPECT_EQ(dispatchTexts(4302, {"", hfsOf(source), ""}), "$$-50");
  EXPECT_EQ(call("VnFile_InsertContents", {"", "", "", "x"}), "$$-50");
  EXPECT_EQ(call("VnFile_InsertContents", {"", hfsOf(root / "missing.txt"), "", "x"}), "$$-43");
  EXPECT_EQ(stateOf(source), before);
}

TEST_F(RewriteContentsTest, InsertingEqualsPythonOnARandomTable) {
  std::mt19937 random(20261214);
  std::ostringstream manifest;
  struct Case {
    fs::path file;
    std::string destination;
  };
  std::vector<Case> cases;
  for (int index = 0; index < 40; ++index) {
    std::string data(std::uniform_int_distribution<int>(0, 70000)(random), '\0');
    for (char &byte : data)
      byte = static_cast<char>(random());
    std::string text(std::uniform_int_distribution<int>(0, 3000)(random), '\0');
    for (char &character : text)
      character = static_cast<char>('a' + random() % 26);
    const int position = std::uniform_int_distribution<int>(-10, 75000)(random);
    const fs::path file = root / ("random" + std::to_string(index) + ".bin");
    tbx_test::writeFile(file, data);
    environment.set("TBX_SYSTEM_VERSION", kSystemVersions[index % 2]);
    const std::string destination =
        index % 3 == 0 ? hfsOf(root / ("random" + std::to_string(index) + ".out")) : "";
    EXPECT_EQ(call("VnFile_InsertContents",
                   {"", hfsOf(file), destination, text, std::to_string(position)}),
              "0")
        << index;
    manifest << hexOf(data) << ' ' << position << ' ' << hexOf(text) << '\n';
    cases.push_back(
        {destination.empty() ? file : root / ("random" + std::to_string(index) + ".out"),
         destination});
  }
  // The table goes through a file: a pipe each way could fill up on both sides at once.
  tbx_test::writeFile(root / "manifest.txt", manifest.str());
  const tbx_test::PeerResult oracle =
      tbx_test::runPython("import sys\n"
                          "for line in open(sys.stdin.readline().strip()):\n"
                          "    data, position, text = line.split()\n"
                          "    data, text = bytes.fromhex(data), bytes.fromhex(text)\n"
                          "    at = max(int(position), 0)\n"
                          "    print((data[:at] + text + data[at:]).hex())\n",
                          (root / "manifest.txt").string() + "\n");
  ASSERT_EQ(oracle.exitCode, 0) << oracle.errors;
  std::istringstream expected(oracle.output);
  for (const Case &item : cases) {
    std::string hex;
    expected >> hex;
    EXPECT_TRUE(hexOf(tbx_test::readFile(item.file)) == hex) << item.file;
  }
}

TEST_F(RewriteContentsTest, SubstitutingEdgeCasesOnOldAndNewSystems) {
  const std::string boundary = std::string(63998, 'x') + "abcd" + std::string(10, 'y');
  struct Case {
    const char *what;
    std::string contents;
    std::string switches;
    std::string search;
    std::string replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"non-overlapping", "aaaa", "", "aa", "b", "bb"},
      {"re-scan after a failed candidate", "aaab", "", "aab", "X", "aX"},
      {"across the read boundary", boundary, "", "abcd", "Z",
       std::string(63998, 'x') + "Z" + std::string(10, 'y')},
      {"empty replacement deletes", "a-b-c-", "", "-", "", "abc"},
      {"ignoring case", "xABCx aBc", "IgnoreCase", "abc", "R", "xRx R"},
      {"unmatched bytes keep their case", "ABd AbC", "-ignorecase", "abc", "r", "ABd r"},
      {"no folding beyond ASCII", "\xC3\x89t\xC3\xA9", "IgnoreCase", "é", "e", "\xC3\x89te"},
      {"ends inside a partial match", "xxab", "", "abc", "Q", "xxab"},
      {"no occurrence", "nothing here", "", "zzz", "Q", "nothing here"},
      {"bytes only", "caf\xE9!", "-Encoding=BytesOnly", "é", "e", "cafe!"},
      {"Mac Roman", "caf\x8E!", "-Encoding=ascii_mac", "é", "\xE2\x82\xAC", "caf\xDB!"},
  };
  for (const char *version : kSystemVersions) {
    environment.set("TBX_SYSTEM_VERSION", version);
    for (const Case &item : cases) {
      const fs::path file = richFile("substitute.txt", item.contents);
      FileState expected = stateOf(file);
      expected.contents = item.expected;
      EXPECT_EQ(call("VnFile_Substitute",
                     {item.switches, hfsOf(file), "", item.search, item.replacement}),
                "0")
          << version << " " << item.what;
      EXPECT_EQ(stateOf(file), expected) << version << " " << item.what;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << version;
  }
}

TEST_F(RewriteContentsTest, SubstitutingIntoANewFileAndTheFailureTable) {
  const fs::path source = richFile("source.txt", "one two one");
  const FileState before = stateOf(source);
  EXPECT_EQ(call("VnFile_Substitute", {"", hfsOf(source), hfsOf(root / "out.txt"), "one", "1"}),
            "0");
  EXPECT_EQ(tbx_test::readFile(root / "out.txt"), "1 two 1");
  EXPECT_EQ(attribute(root / "out.txt", kTBXFinderInfoAttributeName)->substr(0, 8), "TEXTR*ch");
  EXPECT_FALSE(attribute(root / "out.txt", kTBXResourceForkAttributeName).has_value());
  EXPECT_EQ(stateOf(source), before);
  auto text = CalculationValue::text;
  auto number = [](double value) { return CalculationValue::number(value); };
  EXPECT_EQ(
      step("Substitute in File", {text(""), text(hfsOf(source)), text(hfsOf(root / "step.txt")),
                                  text("ONE"), text("1"), number(1), number(1)}),
      "0");
  EXPECT_EQ(tbx_test::readFile(root / "step.txt"), "1 two 1");
  EXPECT_EQ(
      step("Substitute in File", {text(""), text(hfsOf(source)), text(hfsOf(root / "step2.txt")),
                                  text("ONE"), text("1"), number(0), number(99)}),
      "0");
  EXPECT_EQ(tbx_test::readFile(root / "step2.txt"), "one two one");
  fs::create_directories(root / "folder");
  tbx_test::writeFile(root / "taken.txt", "taken");
  const std::string longSearch(2002, 's');
  struct Case {
    std::vector<std::string> parameters;
    const char *expected;
  };
  const Case cases[] = {
      {{"", hfsOf(source), "", "", "x"}, "$$-50"},
      {{"", "", "", "one", "x"}, "$$-50"},
      {{"-Encoding=BytesOnly", hfsOf(source), "", "€", "x"}, "$$-50"},
      {{"", hfsOf(root / "missing.txt"), "", "one", "x"}, "$$-43"},
      {{"", hfsOf(root / "folder"), "", "one", "x"}, "$$-43"},
      {{"", hfsOf(source), hfsOf(root / "taken.txt"), "one", "x"}, "$$-48"},
      {{"", hfsOf(source), "", longSearch, "x"}, "$$-92"},
      {{"", hfsOf(source), hfsOf(root / "long.txt"), longSearch, "x"}, "$$-92"},
      {{"", hfsOf(source), "", std::string(2001, 's'), "x"}, "0"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(call("VnFile_Substitute", item.parameters), item.expected)
        << item.parameters[1] << " " << item.parameters[3].size();
  EXPECT_EQ(dispatchTexts(4283, {"", hfsOf(source), "", "one"}), "$$-50");
  EXPECT_EQ(tbx_test::readFile(root / "taken.txt"), "taken");
  EXPECT_FALSE(fs::exists(root / "long.txt"));
  EXPECT_EQ(stateOf(source), before);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Seeded files of two letters around the 64,000-byte reads, searches up to the longest one,
// against Python's bytes.replace and, ignoring case, a regular expression that folds A to Z only.
TEST_F(RewriteContentsTest, SubstitutingEqualsPythonOnRandomTables) {
  std::mt19937 random(1214);
  std::ostringstream manifest;
  std::vector<fs::path> files;
  for (int index = 0; index < 48; ++index) {
    const bool longSearch = index % 4 == 3;
    const int size = longSearch ? std::uniform_int_distribution<int>(2100, 9000)(random)
                                : std::uniform_int_distribution<int>(60000, 140000)(random);
    const char *alphabet = index % 2 ? "aAb" : "ab";
    const int letters = static_cast<int>(std::strlen(alphabet));
    std::string data(static_cast<std::size_t>(size), 'a');
    for (char &byte : data)
      byte = alphabet[random() % letters];
    const int searchLength = longSearch ? std::uniform_int_distribution<int>(1800, 2001)(random)
                                        : std::uniform_int_distribution<int>(1, 6)(random);
    std::string search = data.substr(
        std::uniform_int_distribution<int>(0, size - searchLength)(random), searchLength);
    for (char &byte : search)
      if (random() % 5 == 0)
        byte = byte == 'a' ? 'b' : 'a';
    if (index % 2)
      for (char &byte : search)
        byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
    std::string replacement(std::uniform_int_distribution<int>(0, 5)(random), 'R');
    const fs::path file = root / ("random" + std::to_string(index) + ".txt");
    tbx_test::writeFile(file, data);
    environment.set("TBX_SYSTEM_VERSION", kSystemVersions[index % 2]);
    const std::string switches = index % 2 ? "IgnoreCase" : "";
    EXPECT_EQ(call("VnFile_Substitute", {switches, hfsOf(file), "", search, replacement}), "0")
        << index;
    manifest << (index % 2) << ' ' << hexOf(data) << ' ' << hexOf(search) << ' '
             << (replacement.empty() ? "-" : hexOf(replacement)) << '\n';
    files.push_back(file);
  }
  tbx_test::writeFile(root / "manifest.txt", manifest.str());
  const tbx_test::PeerResult oracle = tbx_test::runPython(
      "import re, sys\n"
      "for line in open(sys.stdin.readline().strip()):\n"
      "    fold, data, search, replacement = line.split()\n"
      "    data, search = bytes.fromhex(data), bytes.fromhex(search)\n"
      "    replacement = b'' if replacement == '-' else bytes.fromhex(replacement)\n"
      "    if fold == '1':\n"
      "        out = re.sub(re.escape(search), lambda m: replacement, data, flags=re.IGNORECASE)\n"
      "    else:\n"
      "        out = data.replace(search, replacement)\n"
      "    print(out.hex())\n",
      (root / "manifest.txt").string() + "\n");
  ASSERT_EQ(oracle.exitCode, 0) << oracle.errors;
  std::istringstream expected(oracle.output);
  for (const fs::path &file : files) {
    std::string hex;
    expected >> hex;
    EXPECT_TRUE(hexOf(tbx_test::readFile(file)) == hex) << file;
  }
}

// A write that fails at the first, a middle or the last write leaves the file being rewritten
// byte for byte as it was, on every system, and leaves no temporary file; a run into a separate
// destination that fails leaves no destination.
TEST_F(RewriteContentsTest, WritesThatFailLeaveEverythingAsItWas) {
  const std::string contents = numberedLines();
  struct Operation {
    const char *name;
    std::function<std::string(const fs::path &, const std::string &)> run;
  };
  const Operation operations[] = {
      {"insert",
       [&](const fs::path &file, const std::string &destination) {
         return call("VnFile_InsertContents", {"", hfsOf(file), destination, "INSERTED", "150000"});
       }},
      {"substitute",
       [&](const fs::path &file, const std::string &destination) {
         return call("VnFile_Substitute", {"", hfsOf(file), destination, "of the", "in this"});
       }},
  };
  for (const char *version : kSystemVersions) {
    environment.set("TBX_SYSTEM_VERSION", version);
    for (const Operation &operation : operations) {
      const fs::path file = richFile("guarded.txt", contents);
      const FileState before = stateOf(file);
      const uint64_t first = varnel::dataWriteCount();
      ASSERT_EQ(operation.run(file, ""), "0") << operation.name;
      const uint64_t writes = varnel::dataWriteCount() - first;
      ASSERT_GE(writes, 3u) << operation.name;
      for (uint64_t failing : {uint64_t{1}, writes / 2, writes}) {
        const std::string what =
            std::string(version) + " " + operation.name + " write " + std::to_string(failing);
        tbx_test::writeFile(file, contents);
        ASSERT_EQ(stateOf(file), before);
        varnel::failDataWrite(failing);
        EXPECT_EQ(operation.run(file, ""), "$$-36") << what;
        EXPECT_EQ(stateOf(file), before) << what;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << what;
        varnel::failDataWrite(failing);
        EXPECT_EQ(operation.run(file, hfsOf(root / "destination.txt")), "$$-36") << what;
        EXPECT_FALSE(fs::exists(root / "destination.txt")) << what;
        EXPECT_EQ(stateOf(file), before) << what;
      }
      varnel::failDataWrite(0);
    }
  }
}

// What another member of a team does to a rewrite's new destination in their shared folder (no
// sticky bit), at the run's first write: the new contents never reach a file of theirs, a run never
// answers 0 with their file at the destination, and a failing run never removes the caller's file
// that they renamed to the destination's name.
namespace swapped_destination {
std::function<void()> gSwap;
void swapAtFirstWrite(uint64_t) {
  if (gSwap)
    std::exchange(gSwap, nullptr)();
}
} // namespace swapped_destination

TEST_F(RewriteContentsTest, ASwappedDestinationNeverTurnsAgainstTheCaller) {
  if (const std::string why = tbx_test::whyNoOtherUser(environment.root()); !why.empty())
    GTEST_SKIP() << why;
  constexpr uid_t kOtherUser = 65534;
  const fs::path team = root / "team";
  fs::create_directories(team);
  for (const fs::path &folder : {environment.root(), root})
    chmod(folder.c_str(), 0755);
  chmod(team.c_str(), 0777);
  const fs::path source = richFile("source.txt", numberedLines());
  const fs::path destination = team / "destination.txt", moved = team / "moved away.txt",
                 keep = team / "keep.txt";
  // As the other user: the destination, when there is one, goes out of the way, and what the row
  // puts in its place comes in.
  const auto swapAsOtherUser = [&](bool putTheirOwn) {
    const int answer = tbx_test::runAsUser(kOtherUser, {kOtherUser}, [&](std::string &) {
      if (rename(destination.c_str(), moved.c_str()) != 0 && errno != ENOENT)
        return 1;
      if (!putTheirOwn)
        return rename(keep.c_str(), destination.c_str()) == 0 ? 0 : 2;
      const int file = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      const bool written = file >= 0 && fchmod(file, 0666) == 0 && write(file, "theirs", 6) == 6;
      return file >= 0 && close(file) == 0 && written ? 0 : 3;
    });
    ASSERT_EQ(answer, 0) << "the other user's swap";
  };
  struct Row {
    const char *what;
    std::vector<std::string> parameters;
  };
  const Row rows[] = {
      {"VnFile_InsertContents", {"", hfsOf(source), hfsOf(destination), "INSERTED", "150000"}},
      {"VnFile_Substitute", {"", hfsOf(source), hfsOf(destination), "of the", "in this"}},
  };
  varnel::observeDataWrites(swapped_destination::swapAtFirstWrite);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Their own file in the destination's place: the run answers that the name is taken, and
    // their file holds what they wrote.
    fs::remove(moved);
    swapped_destination::gSwap = [&] { swapAsOtherUser(true); };
    EXPECT_EQ(call(row.what, row.parameters), "$$-48");
    EXPECT_EQ(tbx_test::readFile(destination), "theirs");
    if (fs::exists(moved)) {
      EXPECT_EQ(fs::file_size(moved), 0u) << "the new contents went into the file they moved away";
    }
    fs::remove(destination);
    fs::remove(moved);

    // The caller's own file renamed to the destination's name, and the run failing after: the
    // caller's file stays, with its contents.
    tbx_test::writeFile(keep, "the caller's file");
    swapped_destination::gSwap = [&] { swapAsOtherUser(false); };
    varnel::failDataWrite(2);
    EXPECT_EQ(call(row.what, row.parameters), "$$-36");
    varnel::failDataWrite(0);
    EXPECT_EQ(tbx_test::readFile(destination), "the caller's file");
    fs::remove(destination);
    fs::remove(moved);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  varnel::observeDataWrites(nullptr);
}

// A kill in the middle of a rewrite in place (at a chosen byte count, through the write
// observer) leaves the file with its former contents and information: only the temporary file
// was being written. The next rewrite removes what the killed one left behind.
TEST_F(RewriteContentsTest, AKillDuringARewriteLeavesTheFileWhole) {
  const std::string contents = numberedLines();
  struct Operation {
    const char *name;
    std::vector<std::string> parameters;
    std::string expected;
  };
  std::string substituted = contents;
  for (std::size_t at = 0; (at = substituted.find("of the", at)) != std::string::npos; at += 7)
    substituted.replace(at, 6, "in this");
  const Operation operations[] = {
      {"VnFile_InsertContents",
       {"", "", "", "INSERTED", "150000"},
       contents.substr(0, 150000) + "INSERTED" + contents.substr(150000)},
      {"VnFile_Substitute", {"", "", "", "of the", "in this"}, substituted},
  };
  for (const Operation &operation : operations) {
    for (const std::size_t killAt : {std::size_t{1}, contents.size() / 2, contents.size() - 1}) {
      const std::string what = std::string(operation.name) + " killed at " + std::to_string(killAt);
      const fs::path file = richFile("killed.txt", contents);
      const FileState before = stateOf(file);
      std::vector<std::string> parameters = operation.parameters;
      parameters[1] = hfsOf(file);
      ASSERT_TRUE(tbx_test::runKilledAfterWrittenBytes(killAt, [&] {
        call(operation.name, parameters);
      })) << what;
      EXPECT_EQ(stateOf(file), before) << what;
      EXPECT_EQ(leftovers().size(), 1u) << what << ": the killed rewrite's temporary file";
      ASSERT_EQ(call(operation.name, parameters), "0") << what;
      FileState after = before;
      after.contents = operation.expected;
      EXPECT_EQ(stateOf(file), after) << what;
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << what;
    }
  }
}

// A file with a second hard link keeps its identity, so that both names show the new contents.
// Only a kill while they are copied into it can cut it; they are then kept whole beside it as
// "_VARNELKEEP...", which later rewrites leave alone.
TEST_F(RewriteContentsTest, AHardLinkedFileKeepsItsIdentity) {
  const std::string contents(100000, 'a');
  const fs::path file = richFile("linked.txt", contents);
  const fs::path second = root / "second name.txt";
  fs::create_hard_link(file, second);
  struct stat before {};
  stat(file.c_str(), &before);
  ASSERT_EQ(call("VnFile_Substitute", {"", hfsOf(file), "", "a", "bb"}), "0");
  const std::string doubled(200000, 'b');
  EXPECT_EQ(tbx_test::readFile(second), doubled);
  struct stat after {};
  stat(file.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(attribute(file, kTBXResourceForkAttributeName), "resource fork bytes");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // The temporary file gets 400,000 bytes; the kill comes half-way through the copy into the file.
  ASSERT_TRUE(tbx_test::runKilledAfterWrittenBytes(600000, [&] {
    call("VnFile_Substitute", {"", hfsOf(file), "", "b", "cc"});
  }));
  std::vector<fs::path> kept;
  for (const auto &entry : fs::recursive_directory_iterator(plugin->scratch().temporary()))
    if (entry.path().filename().string().starts_with("_VARNELKEEP"))
      kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(tbx_test::readFile(kept[0]) == std::string(400000, 'c'));
  EXPECT_EQ(call("VnFile_Substitute", {"", hfsOf(file), "", "x", "y"}), "0");
  EXPECT_TRUE(fs::exists(kept[0]));
}

// With the per-user temporary folder on another file system than the file, the temporary file
// goes to a private folder beside the file, and the rewrite still succeeds in both ways.
TEST_F(RewriteContentsTest, ATemporaryFolderOnAnotherFileSystem) {
  const fs::path shared = "/dev/shm";
  struct stat sharedStatus {
  }, rootStatus{};
  fs::create_directories(root);
  if (stat(shared.c_str(), &sharedStatus) != 0 || stat(root.c_str(), &rootStatus) != 0 ||
      sharedStatus.st_dev == rootStatus.st_dev)
    GTEST_SKIP() << "/dev/shm is no other file system here";
  const fs::path temporary = shared / ("tbx-rewrite-" + std::to_string(getpid()));
  fs::create_directories(temporary);
  chmod(temporary.c_str(), 0700);
  environment.set("TMPDIR", temporary.string());
  for (const char *version : kSystemVersions) {
    environment.set("TBX_SYSTEM_VERSION", version);
    const fs::path file = richFile("elsewhere.txt", "one two");
    FileState expected = stateOf(file);
    expected.contents = "1 two";
    EXPECT_EQ(call("VnFile_Substitute", {"", hfsOf(file), "", "one", "1"}), "0") << version;
    EXPECT_EQ(stateOf(file), expected) << version;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << version;
    EXPECT_TRUE(fs::is_empty(temporary)) << version;
  }
  fs::remove_all(temporary);
}

TEST(PushBack, TheReaderReturnsPushedBytesInOrder) {
  varnel::SearchReplaceStream *state = nullptr;
  uint8_t *input = nullptr, *output = nullptr;
  ASSERT_EQ(varnel::allocStreamBuffers(&input, 8, &output, 8, 16, nullptr), -50);
  ASSERT_EQ(varnel::allocStreamBuffers(&input, 8, &output, 8, 16, &state), 0);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(varnel::pushBackStreamBytes(state, bytes, 3, 2), -92);
  EXPECT_EQ(varnel::pushBackStreamBytes(state, bytes, 3, 3), 0);
  EXPECT_EQ(varnel::readNextStreamByte(state, nullptr, input, 8, output), -50);
  varnel::freeStreamBuffers(&state, &input, &output);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(input, nullptr);
}

// Another user who may rename entries of the file's folder (a team folder without the sticky bit)
// renames the rewrite's staging folder away once the staged file is made, and puts a folder of
// theirs in its place holding a file open to all under the staged file's name.
fs::path gSwappedFolder;

void SwapTheStagingFolder(TBXReplacementStep step, uint64_t) {
  if (step != TBXReplacementStep::staged)
    return;
  const fs::path staging = gSwappedFolder / (".TemporaryItems." + std::to_string(geteuid()));
  const fs::path planted = gSwappedFolder / "planted";
  fs::create_directories(planted);
  chmod(planted.c_str(), 0777);
  for (const auto &entry : fs::directory_iterator(staging)) {
    tbx_test::writeFile(planted / entry.path().filename(), "");
    chmod((planted / entry.path().filename()).c_str(), 0666);
  }
  fs::rename(staging, gSwappedFolder / "moved away");
  fs::rename(planted, staging);
}

TEST_F(RewriteContentsTest, AStagingFolderSwappedByAnotherUserGetsNothing) {
  // The temporary folder is neither private nor guarded by the sticky bit: the rewrite stages
  // beside the file.
  const fs::path shared = root / "shared temporary";
  fs::create_directories(shared);
  chmod(shared.c_str(), 0777);
  environment.set("TMPDIR", shared.string());
  for (const bool secondLink : {false, true}) {
    SCOPED_TRACE(secondLink ? "written into" : "renamed");
    gSwappedFolder = root / (secondLink ? "team written into" : "team renamed");
    fs::create_directories(gSwappedFolder);
    const fs::path file = gSwappedFolder / "notes.txt";
    tbx_test::writeFile(file, "one two one");
    chmod(file.c_str(), 0600);
    if (secondLink)
      fs::create_hard_link(file, gSwappedFolder / "second name.txt");
    TBXObserveFileReplacements(SwapTheStagingFolder);
    const std::string answer = call("VnFile_Substitute", {"", hfsOf(file), "", "one", "1"});
    TBXObserveFileReplacements(nullptr);
    EXPECT_EQ(answer, "0");
    EXPECT_EQ(tbx_test::readFile(file), "1 two 1");
    const fs::path planted = gSwappedFolder / (".TemporaryItems." + std::to_string(geteuid()));
    ASSERT_TRUE(fs::is_directory(planted));
    for (const auto &entry : fs::directory_iterator(planted))
      EXPECT_EQ(tbx_test::readFile(entry.path()), "") << entry.path();
    EXPECT_TRUE(fs::is_directory(gSwappedFolder / "moved away"));
  }
}

} // namespace
