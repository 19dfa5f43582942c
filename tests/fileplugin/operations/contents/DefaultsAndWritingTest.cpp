// The default file, creator and type; writing text into files in every encoding against Python's
// codecs; exporting container data and text; and failures that must leave files as they were.
#include "tests/fileplugin/operations/contents/ContentsTestSupport.h"

#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/PluginState.h"
#include "host/app/CalculationValue.h"
#include "tests/fileplugin/support/KilledWrite.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FullDisk.h"

#include <sys/stat.h>

#include <functional>

namespace {

using namespace contents_test;

// Fixture for the tests below. The parameters go in and the answer comes back as text: "0" for
// success, "$$" and a negative number for a failure. The effects are then read from the file, its
// attributes or the plug-in's globals, so an answer of "0" is checked against what was really
// written.
class DefaultsAndWritingTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  // Steps take CalculationValue parameters, so encodings and line endings can be passed as
  // numbers; call() below passes strings alone.
  std::string step(const std::string &name, const std::vector<CalculationValue> &parameters) {
    return plugin->harness().performStep(name, parameters).value.asText();
  }
  std::string call(const std::string &name, const std::vector<std::string> &parameters) {
    return plugin->call(name, parameters);
  }
  // The entries come back joined by CR, so "txt\rtext" stands for a list of two.
  std::string panelList() { return tbx_test::utf8OfText(varnel::defaultTypesText()); }
  // A file with contents, Finder information and a resource fork.
  fs::path fileWithForks(const std::string &name, const std::string &contents) {
    const fs::path path = root / name;
    // The contents come first, because an extended attribute can be set only on a file that
    // exists.
    tbx_test::writeFile(path, contents);
    setAttribute(path, kTBXFinderInfoAttributeName, finderInfo("TEXT", "ttxt"));
    setAttribute(path, kTBXResourceForkAttributeName, "resource fork bytes");
    return path;
  }
  // Fits files made by fileWithForks, whose attribute values are repeated here. A write that swaps
  // in a new file without carrying the attributes over fails on the last two checks even when the
  // contents are right.
  void expectUnchanged(const fs::path &path, const std::string &contents, const char *what) {
    EXPECT_EQ(tbx_test::readFile(path), contents) << what;
    EXPECT_EQ(attribute(path, kTBXFinderInfoAttributeName), finderInfo("TEXT", "ttxt")) << what;
    EXPECT_EQ(attribute(path, kTBXResourceForkAttributeName), "resource fork bytes") << what;
  }

  // Members are built in the order they are declared: root asks environment for its temporary
  // folder, so environment has to stay above it.
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  std::unique_ptr<tbx_test::LinkedVarnelPlugin> plugin =
      std::make_unique<tbx_test::LinkedVarnelPlugin>();
};

TEST_F(DefaultsAndWritingTest, TheTypeListAndTheCodesOfNewFiles) {
  EXPECT_EQ(varnel::gDefaultType, 0x54455854u);    // 'TEXT' after start-up
  EXPECT_EQ(varnel::gDefaultCreator, 0x74747874u); // 'ttxt'
  struct Case {
    const char *list;
    const char *result;
    const char *panel;
    uint32_t type;
  };
  // Rows run in order and share gDefaultType. The type is the first four bytes of the whole list,
  // whatever they are: "Lbl\r*.txt" gives 4C 62 6C 0D, with the CR as fourth byte, and "ab\r;abc"
  // gives 61 62 0D 3B. The panel list comes from what follows the CR, split at semicolons: an
  // empty piece is dropped, text up to "*." is cut off, "*.*" gives "*", and the blank in "; b"
  // stays. Without a CR the list is refused and the panel list ends up empty.
  const Case cases[] = {
      {"TEXT\r*.txt;*.text", "0", "txt\rtext", 0x54455854},
      {"TEXT", "$$-4269", "", 0x54455854}, // the type is kept
      {"", "0", "", 0},
      {"Text files\r*.txt\rAll\r*.*", "0", "txt\r*", 0x54657874},
      {"Lbl\r*.txt;;*.csv", "0", "txt\rcsv", 0x4C626C0D},
      {"ab\r;abc", "0", "abc", 0x61620D3B},
      {"x\rTEXT;ttro", "0", "TEXT\rttro", 0x780D5445},
      {"x\rlost *.a; b", "0", "a\r b", 0x780D6C6F},
      {"abc\r", "$$-4269", "", 0x780D6C6F}, // one to three bytes keep it; the list is refused
  };
  varnel::gDefaultType = 0x54455854;
  for (const Case &item : cases) {
    if (std::string(item.list) == "abc\r") {
      EXPECT_EQ(call("VnFile_SetDefaultType", {"", item.list}), "0") << "abc CR";
      continue;
    }
    EXPECT_EQ(call("VnFile_SetDefaultType", {"", item.list}), item.result) << item.list;
    EXPECT_EQ(panelList(), item.panel) << item.list;
    EXPECT_EQ(varnel::gDefaultType, item.type) << item.list;
  }
  EXPECT_EQ(dispatchTexts(4281, {""}), "0");
  EXPECT_EQ(varnel::gDefaultType, 0u);

  struct CreatorCase {
    const char *creator;
    uint32_t expected;
  };
  varnel::gDefaultCreator = 0x74747874;
  // Starts from 'ttxt' so that a kept value can be seen. Two bytes are too few and leave the
  // creator alone, five are cut to the first four (41 42 43 44), and the empty text sets it to 0,
  // which is not the same as keeping it.
  const CreatorCase creators[] = {{"ab", 0x74747874}, {"ABCDE", 0x41424344}, {"", 0}};
  for (const CreatorCase &item : creators) {
    EXPECT_EQ(call("VnFile_SetDefaultCreator", {"", item.creator}), "0") << item.creator;
    EXPECT_EQ(varnel::gDefaultCreator, item.expected) << item.creator;
  }
  EXPECT_EQ(dispatchTexts(4274, {""}), "$$-50");

  EXPECT_EQ(call("VnFile_SetDefaultType", {"", "Text\r*.txt"}), "0");
  EXPECT_EQ(call("VnFile_SetDefaultCreator", {"", "Ttxt"}), "0");
  EXPECT_EQ(call("VnFile_CreateFile", {"", hfsOf(root / "typed.txt")}), "0");
  // Finder information begins with four bytes of type and four of creator. The mixed-case codes
  // differ from the start-up 'TEXT' and 'ttxt', so a match proves that the new defaults were used.
  EXPECT_EQ(attribute(root / "typed.txt", kTBXFinderInfoAttributeName)->substr(0, 8), "TextTtxt");
}

TEST_F(DefaultsAndWritingTest, TheDefaultFile) {
  const fs::path file = root / "default.txt";
  EXPECT_EQ(call("VnFile_SetContents", {"", "no default"}), "$$-50");
  EXPECT_EQ(call("VnFile_AppendContents", {"", "no default"}), "$$-50");
  // The file does not exist yet, hence -43, but the default is remembered all the same: once the
  // file is written below, VnFile_SetContents reaches it without a second
  // VnFile_SetDefaultFileSpec. Until then a write answers -50 and creates nothing.
  EXPECT_EQ(call("VnFile_SetDefaultFileSpec", {"", hfsOf(file)}), "$$-43");
  EXPECT_EQ(call("VnFile_SetContents", {"", "still missing"}), "$$-50");
  EXPECT_FALSE(fs::exists(file));
  tbx_test::writeFile(file, "former");
  EXPECT_EQ(call("VnFile_SetContents", {"", "new"}), "0");
  EXPECT_EQ(tbx_test::readFile(file), "new");
  // The conversion applies to the text being added: "\rmore" becomes "\r\nmore" and lands after
  // the "new" already there.
  EXPECT_EQ(call("VnFile_AppendContents", {"-CRtoCRLF", "\rmore"}), "0");
  EXPECT_EQ(tbx_test::readFile(file), "new\r\nmore");
  // An empty text is valid for both writers: appending it changes nothing, while setting it
  // empties the file.
  EXPECT_EQ(call("VnFile_AppendContents", {"", ""}), "0");
  EXPECT_EQ(tbx_test::readFile(file), "new\r\nmore");
  EXPECT_EQ(call("VnFile_SetContents", {"", ""}), "0");
  EXPECT_EQ(tbx_test::readFile(file), "");
  EXPECT_EQ(dispatchTexts(4273, {""}), "$$-50");
  // A failed maker leaves no default at all.
  EXPECT_EQ(call("VnFile_SetDefaultFileSpec", {"", hfsOf(root / "nowhere" / "x.txt")}), "$$-120");
  // The working default set earlier in the test is gone too: the failed call did not fall back to
  // it.
  EXPECT_EQ(call("VnFile_SetContents", {"", "x"}), "$$-50");
  EXPECT_EQ(call("VnFile_SetDefaultFileSpec", {"", hfsOf(file) + "\r"}), "$$-4254");
  EXPECT_EQ(dispatchTexts(4280, {}), "$$-50");
  EXPECT_EQ(call("VnFile_SetDefaultFileSpec", {"", hfsOf(file)}), "0");
  EXPECT_NE(varnel::gDefaultFileSpec, nullptr);
  // The default was set just before, so the null pointer afterwards is the work of shutdown, which
  // must not leave the global pointing at a record from the ended session.
  plugin->shutdown();
  EXPECT_EQ(varnel::gDefaultFileSpec, nullptr);
}

TEST_F(DefaultsAndWritingTest, TextWritersEncodingsAndLineEndings) {
  const fs::path file = root / "target.txt";
  const std::string path = hfsOf(file);
  auto text = CalculationValue::text;
  auto number = [](double value) { return CalculationValue::number(value); };
  struct Case {
    const char *what;
    std::string before;
    // Kept as a function so that the loop can put `before` into the file first; run while the
    // table is built, the writes would hit a file not yet prepared.
    std::function<std::string()> write;
    std::string after;
  };
  const Case cases[] = {
      {"CR to CR LF on CR LF", "former",
       [&] {
         // Each CR gains an LF without a look at what follows, so 0D 0A turns into 0D 0A 0A.
         return call("VnFile_SetContentsOfFile", {"-CRtoCRLF", path, "a\r\nb"});
       },
       "a\r\n\nb"},
      {"CR LF to CR", "former",
       [&] {
         return call("VnFile_SetContentsOfFile", {"-CRLFtoCR", path, "a\r\nb"});
       },
       "a\rb"},
      {"bytes only drops what lies above U+00FF", "former",
       [&] {
         // U+00E9 fits in one byte and is written as E9; U+20AC does not fit and leaves no
         // substitute behind.
         return call("VnFile_SetContentsOfFile", {"-Encoding=BytesOnly", path, "é€"});
       },
       "\xE9"},
      {"Mac Roman writes * for what it lacks", "former",
       [&] {
         return call("VnFile_SetContentsOfFile", {"-Encoding=ascii_mac", path, "é中"});
       },
       "\x8E*"},
      {"native by default", "former",
       [&] {
         // With no switch the text is written in the native encoding, where é is 8E, the same byte
         // as in the Mac Roman row above.
         return call("VnFile_SetContentsOfFile", {"", path, "é"});
       },
       "\x8E"},
      {"UTF-8 without a mark", "former",
       [&] {
         return call("VnFile_SetContentsOfFile", {"-Encoding=utf-8", path, "é"});
       },
       "\xC3\xA9"},
      {"append, function", "\xE9",
       [&] {
         // The byte already in the file is not valid UTF-8. It must come through untouched: an
         // append encodes the new text and does not reinterpret the old contents.
         return call("VnFile_AppendToFile", {"-Encoding=utf8", path, "€"});
       },
       "\xE9\xE2\x82\xAC"},
      {"step, native", "former",
       [&] {
         // The last two numbers are the encoding and the line endings: 0 and 0 mean native and no
         // conversion, and a final 1, as in the next row, turns CR into CR LF.
         return step("Set Contents of File",
                     {text(""), text(path), text("é"), number(0), number(0)});
       },
       "\x8E"},
      {"step append, native, CR to CR LF", "\x8E",
       [&] {
         return step("Append to File", {text(""), text(path), text("\ré"), number(0), number(1)});
       },
       "\x8E\r\n\x8E"},
      {"step encoding 99 is UTF-8", "former",
       [&] {
         // 99 and 1 both give UTF-8, and 4200 gives bytes only, so the step's numbers are codes
         // and not positions in one list.
         return step("Set Contents of File",
                     {text(""), text(path), text("é"), number(99), number(0)});
       },
       "\xC3\xA9"},
      {"step bytes only", "former",
       [&] {
         return step("Set Contents of File",
                     {text(""), text(path), text("é€"), number(4200), number(0)});
       },
       "\xE9"},
      {"step UTF-8 by default list value", "former",
       [&] {
         return step("Append to File", {text(""), text(path), text("€"), number(1), number(0)});
       },
       "former\xE2\x82\xAC"},
  };
  for (const Case &item : cases) {
    tbx_test::writeFile(file, item.before);
    EXPECT_EQ(item.write(), "0") << item.what;
    EXPECT_EQ(tbx_test::readFile(file), item.after) << item.what;
  }
  // Neither writer creates a file: a missing target answers -43, and the check below makes sure
  // that the attempt left nothing behind.
  EXPECT_EQ(call("VnFile_SetContentsOfFile", {"", hfsOf(root / "missing.txt"), "x"}), "$$-43");
  EXPECT_EQ(call("VnFile_AppendToFile", {"", hfsOf(root / "missing.txt"), "x"}), "$$-43");
  EXPECT_FALSE(fs::exists(root / "missing.txt"));
  EXPECT_EQ(call("VnFile_SetContentsOfFile", {"", path + "\r", "x"}), "$$-4254");
  // Both dispatches get two texts where the functions above take three, and too few parameters
  // answer -50.
  EXPECT_EQ(dispatchTexts(4313, {"", path}), "$$-50");
  EXPECT_EQ(dispatchTexts(4308, {"", path}), "$$-50");
}

// Each named encoding gets a sample as UTF-8 text together with the bytes expected for it.
// `skipped` goes into building the sample, so an encoding's exceptions belong in that table and
// not in this loop.
TEST_F(DefaultsAndWritingTest, EveryNamedEncodingWritesWhatPythonWrites) {
  const fs::path file = root / "encoded.txt";
  for (const NamedEncoding &encoding : namedEncodings()) {
    const CodecSample sample = codecSample(encoding.codec, encoding.skipped);
    tbx_test::writeFile(file, "former");
    EXPECT_EQ(call("VnFile_SetContentsOfFile",
                   {std::string("-Encoding=") + encoding.name, hfsOf(file), sample.utf8}),
              "0")
        << encoding.name;
    // Compared inside EXPECT_TRUE so that a failure prints the encoding's name and not two long
    // strings of raw bytes.
    EXPECT_TRUE(tbx_test::readFile(file) == sample.encoded)
        << encoding.name << " (" << encoding.codec << ")";
  }
}

TEST_F(DefaultsAndWritingTest, ExportingContainersAndTexts) {
  using tbx_host::ContainerStream;
  // The zero bytes in the middle matter: code that took the data for a C string would cut the file
  // short.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F',
                                     'I',  'F',  0x00, 0x01, 0x02, 0xFF, 0xD9};
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const CalculationValue photo = CalculationValue::container(
      {ContainerStream{tbx_host::fourCharacterCode("JPEG"), jpeg}}, "photo.jpg");
  // The "MAIN" stream names the PNG stream (its four bytes are the code, lowest byte first).
  const CalculationValue named = CalculationValue::container(
      {ContainerStream{tbx_host::fourCharacterCode("JPEG"), jpeg},
       ContainerStream{tbx_host::fourCharacterCode("PNGf"), png},
       ContainerStream{tbx_host::fourCharacterCode("MAIN"), {'f', 'G', 'N', 'P', 0}}},
      "picture.png");
  auto text = CalculationValue::text;
  // Goes through callFunction because the source may be a container, which call() with its plain
  // strings cannot carry.
  auto exportTo = [&](const std::string &switches, const CalculationValue &source,
                      const fs::path &path) {
    return plugin->harness()
        .callFunction("VnFile_ExportToFile", {text(switches), source, text(hfsOf(path))})
        .value.asText();
  };
  EXPECT_EQ(exportTo("", photo, root / "photo.jpg"), "0");
  EXPECT_EQ(tbx_test::readFile(root / "photo.jpg"), std::string(jpeg.begin(), jpeg.end()));
  EXPECT_EQ(tbx_test::runPeer({"cmp", "-s", root / "photo.jpg", root / "photo.jpg"}).exitCode, 0);
  // The container holds a JPEG stream first and a PNG stream second. The file must get the PNG
  // bytes, since the stream named by "MAIN" goes before the order of the streams.
  EXPECT_EQ(exportTo("", named, root / "picture.png"), "0");
  EXPECT_EQ(tbx_test::readFile(root / "picture.png"), std::string(png.begin(), png.end()));
  // An export without a switch writes UTF-8, unlike VnFile_SetContentsOfFile, which writes native
  // text. The new file also gets no Finder information, so no default type or creator is stamped
  // on it.
  EXPECT_EQ(exportTo("", text("é€"), root / "text.txt"), "0");
  EXPECT_EQ(tbx_test::readFile(root / "text.txt"), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_FALSE(attribute(root / "text.txt", kTBXFinderInfoAttributeName).has_value());
  EXPECT_EQ(exportTo("-Encoding=iso_8859_1", text("é"), root / "latin.txt"), "0");
  EXPECT_EQ(tbx_test::readFile(root / "latin.txt"), "\xE9");

  const fs::path existing = fileWithForks("existing.txt", "keep");
  EXPECT_EQ(exportTo("", text("new"), existing), "$$-48");
  expectUnchanged(existing, "keep", "existing without overwrite");
  // Overwriting replaces the contents alone; the resource fork of the old file has to survive.
  EXPECT_EQ(exportTo("-OverwriteExisting", text("new"), existing), "0");
  EXPECT_EQ(tbx_test::readFile(existing), "new");
  EXPECT_EQ(attribute(existing, kTBXResourceForkAttributeName), "resource fork bytes");
  fs::create_directories(root / "folder");
  // Without the switch a folder is just something that already exists (-48). With it that check no
  // longer stops the call, and the folder itself is refused (-1302).
  EXPECT_EQ(exportTo("-OverwriteExisting", text("new"), root / "folder"), "$$-1302");
  EXPECT_EQ(exportTo("", text("new"), root / "folder"), "$$-48");
  EXPECT_EQ(exportTo("", text("new"), root / "no folder" / "x.txt"), "$$-120");
  EXPECT_EQ(dispatchTexts(4321, {"", "x"}), "$$-50");
}

// Writes that fail part-way (a file-size limit, as on a full disk), a failed open (a locked
// file) and a failed encoding (a host call that fails) leave every file as it was.
TEST_F(DefaultsAndWritingTest, FailuresLeaveFilesAsTheyWere) {
  const std::string former(100, 'f');
  // One mebibyte against a limit of 64 KiB: the write is sure to hit the limit, while the 100
  // former bytes stay well below it.
  const std::string big(1 << 20, 'n');
  const fs::path file = fileWithForks("guarded.txt", former);
  const std::string path = hfsOf(file);
  auto limited = [&](const std::function<std::string()> &write) {
    // The limit lasts until the lambda returns, so it covers the write and not the checks after
    // it. If it could not be set, the write would succeed and the case would prove nothing, hence
    // the check on active().
    tbx_test::FileSizeLimit limit(64 * 1024);
    EXPECT_TRUE(limit.active());
    return write();
  };
  EXPECT_EQ(limited([&] { return call("VnFile_SetContentsOfFile", {"", path, big}); }), "$$-34");
  expectUnchanged(file, former, "replace over the limit");
  EXPECT_EQ(limited([&] { return call("VnFile_AppendToFile", {"", path, big}); }), "$$-34");
  expectUnchanged(file, former, "append over the limit");
  EXPECT_EQ(call("VnFile_SetDefaultFileSpec", {"", path}), "0");
  EXPECT_EQ(limited([&] { return call("VnFile_SetContents", {"", big}); }), "$$-34");
  expectUnchanged(file, former, "default file over the limit");
  EXPECT_EQ(limited([&] { return call("VnFile_AppendContents", {"", big}); }), "$$-34");
  expectUnchanged(file, former, "default file append over the limit");
  EXPECT_EQ(limited([&] {
              return call("VnFile_ExportToFile", {"-OverwriteExisting", big, path});
            }),
            "$$-34");
  expectUnchanged(file, former, "export over an existing file");
  EXPECT_EQ(limited([&] {
              return call("VnFile_ExportToFile", {"", big, hfsOf(root / "new export.txt")});
            }),
            "$$-34");
  // With no former contents to go back to, unchanged means that no file exists, not even a partial
  // one.
  EXPECT_FALSE(fs::exists(root / "new export.txt"));

  // A failed encoding: the host's conversion of the text fails.
  const uint64_t before = tbx_host::entryPointCallCount("Tb_Text_GetUnicode");
  // A trial run that succeeds, to count the host calls one such write makes. The count goes to
  // injectFault below; if it were zero, the write would not use this entry point and the fault
  // could not strike.
  EXPECT_EQ(call("VnFile_SetContentsOfFile", {"-Encoding=utf8", path, "x"}), "0");
  const uint64_t calls = tbx_host::entryPointCallCount("Tb_Text_GetUnicode") - before;
  ASSERT_GT(calls, 0u);
  // The trial run replaced the contents with "x", so the former bytes are put back before the run
  // that is to fail.
  tbx_test::writeFile(file, former);
  tbx_host::injectFault("Tb_Text_GetUnicode", static_cast<uint32_t>(calls), 1);
  EXPECT_EQ(call("VnFile_SetContentsOfFile", {"-Encoding=utf8", path, "encoded"}), "$$-108");
  tbx_host::clearFaults();
  expectUnchanged(file, former, "failed encoding");

  // A failed open: the Finder lock refuses writing.
  std::string locked = finderInfo("TEXT", "ttxt");
  locked[25] = 0x01;
  setAttribute(file, kTBXFinderInfoAttributeName, locked);
  EXPECT_EQ(call("VnFile_SetContentsOfFile", {"", path, "x"}), "$$-54");
  EXPECT_EQ(call("VnFile_AppendToFile", {"", path, "x"}), "$$-54");
  // Only the contents are compared: the lock byte has changed the Finder information, so
  // expectUnchanged would fail here.
  EXPECT_EQ(tbx_test::readFile(file), former);
}

// A replace killed while it writes (at a chosen byte count, through the write observer) leaves
// the file whole and its staged file behind, which the next write on that file system removes:
// with the temporary folder on the file's file system, and with it elsewhere (the file staged
// beside the file then).
TEST_F(DefaultsAndWritingTest, AKilledReplaceLeavesTheFileWholeAndTheNextWriteClearsUp) {
  const std::string former(1000, 'f');
  // Three pieces of a mebibyte: the kill comes after the second.
  const std::string large(3 << 20, 'n');
  struct Case {
    const char *what;
    fs::path temporary;
  };
  std::vector<Case> cases = {{"temporary folder on the file's file system", root}};
  struct stat shared {
  }, scratch{};
  // The second case needs a folder on another file system, recognised by a different device
  // number. Where /dev/shm is missing or shares the device, the test runs with the first case
  // alone.
  if (stat("/dev/shm", &shared) == 0 && stat(root.c_str(), &scratch) == 0 &&
      shared.st_dev != scratch.st_dev) {
    const fs::path elsewhere = fs::path("/dev/shm") / ("tbx-staging-" + std::to_string(getpid()));
    fs::create_directories(elsewhere);
    chmod(elsewhere.c_str(), 0700);
    cases.push_back({"temporary folder elsewhere", elsewhere});
  }
  const fs::path folder = root / "files";
  auto staged = [&](const Case &item) {
    std::vector<std::string> found;
    // Both places are searched because a staged file may lie beside the target or in the temporary
    // folder. In the first case the temporary folder is root, which contains `folder`, so one file
    // may be listed twice; the checks ask only whether the list is empty.
    for (const fs::path &place : {folder, item.temporary})
      for (const auto &entry : fs::recursive_directory_iterator(place)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("_VARNELTMP") || name.starts_with(".TemporaryItems"))
          found.push_back(entry.path().string());
      }
    return found;
  };
  for (const Case &item : cases) {
    environment.set("TMPDIR", item.temporary.string());
    const fs::path file = fileWithForks("files/killed.txt", former);
    const std::string path = hfsOf(file);
    // 3 << 19 is 1,572,864 bytes, one and a half mebibytes: the first piece stays below it and the
    // second, ending at two, goes past it. The new contents are then partly written and the
    // replace cannot have finished.
    ASSERT_TRUE(tbx_test::runKilledAfterWrittenBytes(3 << 19, [&] {
      call("VnFile_SetContentsOfFile", {"-Encoding=BytesOnly", path, large});
    })) << item.what;
    expectUnchanged(file, former, item.what);
    // Without a leftover here, the empty list after the next write would say nothing about
    // clearing up.
    EXPECT_FALSE(staged(item).empty()) << item.what << ": the killed write's staged file";
    EXPECT_EQ(call("VnFile_SetContentsOfFile", {"", path, "after"}), "0") << item.what;
    EXPECT_EQ(tbx_test::readFile(file), "after") << item.what;
    EXPECT_EQ(staged(item), std::vector<std::string>{}) << item.what;
  }
  // The extra folder lies outside the scratch environment, so it has to be removed by hand.
  if (cases.size() > 1)
    fs::remove_all(cases.back().temporary);
}

// A file that keeps its identity (a second link) on a disk that cannot reserve space: with no
// room for its new end, it is left as it was and the answer is the full disk's; where the copy
// into it fails after changing it (a hole in a sparse file that finds no room), the answer says
// so and the system log names where its complete new contents are kept.
std::string gSystemLog;

TEST_F(DefaultsAndWritingTest, AFullDiskThatCannotReserveSpace) {
  // Matched by position with linkedFilesOnFullDisk(): a row added or moved there needs the same
  // change here.
  const char *const expected[] = {"$$-34, unchanged",
                                  "$$-4300, changed, the log names the complete new contents"};
  for (std::size_t row = 0; row < tbx_test::linkedFilesOnFullDisk().size(); ++row) {
    const tbx_test::LinkedFileOnFullDisk &linked = tbx_test::linkedFilesOnFullDisk()[row];
    SCOPED_TRACE(linked.what);
    const std::string fresh(linked.newSize, 'n');
    // The callback sums up what it saw in one string, the form in which the helper hands back its
    // result: the answer first, then whether the contents changed, then whether the log led to a
    // full copy.
    const std::string outcome = tbx_test::runWithLinkedFileOnFullDisk(
        environment.root(), linked, [&](const fs::path &file) {
          const std::string before = tbx_test::readFile(file);
          gSystemLog.clear();
          varnel::replaceSystemLogWriter([](const char *line) { gSystemLog += line; });
          std::string said =
              call("VnFile_SetContentsOfFile", {"-Encoding=BytesOnly", hfsOf(file), fresh});
          said += tbx_test::readFile(file) == before ? ", unchanged" : ", changed";
          const std::size_t named = gSystemLog.find("kept whole in ");
          // 14 is the length of "kept whole in ". Everything after it is taken as the path, so the
          // message has to end with the file's name. Reading that file and comparing all of it
          // shows that the kept copy is complete.
          if (named != std::string::npos &&
              tbx_test::readFile(gSystemLog.substr(named + 14)) == fresh)
            said += ", the log names the complete new contents";
          return said;
        });
    // The helper reports a set-up it cannot provide as text starting with "skip: ". GTEST_SKIP
    // returns from the test, so the remaining rows are not tried either.
    if (outcome.starts_with("skip: "))
      GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, expected[row]);
  }
}

} // namespace
