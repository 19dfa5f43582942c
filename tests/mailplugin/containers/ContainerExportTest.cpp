// Exporting container values into a folder: embedded streams, text values and references, and
// exports in a folder that another user may change.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mailplugin/containers/ContainerExport.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/ContainerTestStreams.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/ScratchEnvironment.h"
#include <CoreServices/FolderWalk.h>

namespace {

using tbx_test::addFileName;
using tbx_test::addStream;

// Builds container values in memory, exports them into a scratch folder and checks the returned
// message, the name handed back and the bytes on disk; an empty message means success. The simpler
// tests cover naming, types and refusals. The later ones make the write fail, or use a hook that
// runs when a new file is made to swap another file into its place, and check that no foreign file
// is harmed. Limits and hooks affect more than one call, so they are lifted as soon as the export
// returns.
std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

void setText(tbx::Data &value, const std::string &content) {
  tbx::TextUniquePtr text;
  ucstringToTBXText(text16(content), *text);
  tbx::LocaleUniquePtr locale;
  value.SetAsText(*text, *locale);
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty "out" folder
// and no names taken by another.
class ContainerExportTest : public ::testing::Test {
protected:
  ContainerExportTest() : scratch("UTC") {
    std::filesystem::create_directories(scratch.root() / "out");
  }
  HLXFileRef folder() { return HLXFileRef(text16((scratch.root() / "out").string())); }
  std::string read(const std::string &name) {
    return tbx_test::readFile(scratch.root() / "out" / name);
  }
  tbx_test::ScratchEnvironment scratch;
};

} // namespace

TEST_F(ContainerExportTest, EmbeddedStreamsGetTheirExtensionAndUniqueNames) {
  tbx::BinaryDataUniquePtr container;
  std::string jpeg(10000, '\0');
  // Multiplying by an odd number runs through all 256 byte values before repeating: 0, 31, 62 and
  // so on, with index 9 giving 279 - 256 = 23. Zero bytes and line ends are therefore included,
  // and any truncation or translation would show.
  for (size_t index = 0; index < jpeg.size(); ++index)
    jpeg[index] = static_cast<char>(index * 31);
  addStream(*container, "JPEG", jpeg);
  addFileName(*container, "photo");
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);

  // An empty name lets the container's own name count, here "photo", and the extension comes from
  // the stream type.
  ucstring name;
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)), "");
  EXPECT_EQ(text8(name), "photo.jpg");
  EXPECT_EQ(read("photo.jpg"), jpeg);
  // Without this the next export would take "photo.jpg" as a name asked for by the caller and not
  // use the one in the container.
  name.clear();
  // With the flag true a taken name gets a number before its extension; with false, as below, the
  // export is refused.
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)), "");
  EXPECT_EQ(text8(name), "photo1.jpg");
  EXPECT_EQ(read("photo1.jpg"), jpeg);

  name.clear();
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, false, nullptr)),
            "A File with the specified File Name already exists in the Folder: " +
                (scratch.root() / "out" / "photo.jpg").string());
  EXPECT_TRUE(name.empty());

  // Passing a type asks for that stream alone, with no falling back to the JPEG stream that is
  // there.
  std::string gif = "GIFf";
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, &gif)),
            "The Requested Container Type was not found in the container.");
}

TEST_F(ContainerExportTest, PictureStreamsGetAZeroHeader) {
  tbx::BinaryDataUniquePtr container;
  addStream(*container, "PICT", "picture bytes");
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  // This container has no name stream, so the caller's name is used.
  ucstring name = text16("old");
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, false, nullptr)), "");
  // PICT files start with a 512-byte header that the stream lacks, so the file is 512 + 13 = 525
  // bytes long.
  EXPECT_EQ(read("old.pct"), std::string(512, '\0') + "picture bytes");
}

TEST_F(ContainerExportTest, TextValuesAreSavedAsTextFiles) {
  tbx::DataUniquePtr value;
  setText(*value, "first line\rsecond \xC3\xA9");
  ucstring name;
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)), "");
  EXPECT_EQ(text8(name), "Untitled.txt");
  // The carriage return stays as it is, and the accented letter is written as two UTF-8 bytes.
  EXPECT_EQ(read("Untitled.txt"), "first line\rsecond \xC3\xA9");

  tbx::DataUniquePtr empty;
  EXPECT_EQ(text8(exportContainer(*empty, folder(), &name, true, nullptr)), "Container is Empty.");
  HLXFileRef missing(text16((scratch.root() / "nowhere").string()));
  EXPECT_EQ(text8(exportContainer(*value, missing, &name, true, nullptr)),
            "Output Folder does not exist.");
}

TEST_F(ContainerExportTest, ContainersWithoutAKnownStream) {
  tbx::BinaryDataUniquePtr container;
  // This stream holds no file content, so a container with nothing else but a name has nothing to
  // export.
  addStream(*container, "SIZE", "1234");
  addFileName(*container, "thing");
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  ucstring name;
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)),
            "No known Container Type existed in the container.");

  tbx::BinaryDataUniquePtr damaged;
  // The explicit length keeps all four zero bytes; a plain literal would end at the first and give
  // an empty stream.
  addStream(*damaged, "FNAM", std::string("\0\0\0\0", 4));
  addStream(*damaged, "PDF ", "%PDF");
  value->SetBinaryData(*damaged);
  // An unreadable name stream stops the export even though a usable PDF stream follows it.
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)),
            "There was an error getting the file info from the container: The File Name Stream "
            "did not contain any File References.");
}

TEST_F(ContainerExportTest, ContainerNamesStayInsideTheFolder) {
  // A slash would lead into a subfolder, so it becomes a colon, and "." and ".." give way to the
  // default name. "..jpg" is an ordinary file name and stays, as do backslashes and percent signs.
  struct Case {
    const char *stored;
    const char *written;
  } cases[] = {{"a/b.jpg", "a:b.jpg"},
               {"..", "Untitled.jpg"},
               {".", "Untitled.jpg"},
               {"..jpg", "..jpg"},
               {"x\\y%z.jpg", "x\\y%z.jpg"}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.stored);
    tbx::BinaryDataUniquePtr container;
    addStream(*container, "JPEG", "jpeg");
    addFileName(*container, test.stored);
    tbx::DataUniquePtr value;
    value->SetBinaryData(*container);
    ucstring name;
    EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)), "");
    EXPECT_EQ(read(test.written), "jpeg");
    // Two cases in a row write "Untitled.jpg". Without the removal the second would be numbered
    // and the read would see the first one's file.
    std::filesystem::remove(scratch.root() / "out" / test.written);
  }
}

// A write that fails part-way (the file-size limit stands in for a full disk) leaves no file, and
// a name already taken, even by a link, is never written through.
TEST_F(ContainerExportTest, FailedOrRefusedWritesLeaveNothingBehind) {
  tbx::BinaryDataUniquePtr container;
  addStream(*container, "PDF ", std::string(200000, 'd'));
  addFileName(*container, "report");
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  const std::filesystem::path out = scratch.root() / "out";
  {
    // 50000 of the 200000 bytes fit, so the write fails after it has begun. The inner scope lifts
    // the limit before the test writes files of its own.
    tbx_test::FileSizeLimit limit(50000);
    ASSERT_TRUE(limit.active());
    ucstring name;
    EXPECT_EQ(text8(exportContainer(*value, folder(), &name, true, nullptr)),
              "Error Writing Data to File.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(out));
  {
    tbx::DataUniquePtr notes;
    setText(*notes, std::string(200000, 'n'));
    tbx_test::FileSizeLimit limit(50000);
    ASSERT_TRUE(limit.active());
    ucstring name = text16("notes");
    EXPECT_NE(text8(exportContainer(*notes, folder(), &name, false, nullptr)), "");
  }
  // The partly written files must be gone, not just reported.
  EXPECT_TRUE(std::filesystem::is_empty(out));

  const std::filesystem::path elsewhere = scratch.root() / "elsewhere.pdf";
  tbx_test::writeFile(elsewhere, "keep");
  // The link occupies the name that the export will choose. Opening it for writing would follow it
  // and overwrite the file outside the folder.
  std::filesystem::create_symlink(elsewhere, out / "report.pdf");
  ucstring name;
  EXPECT_EQ(text8(exportContainer(*value, folder(), &name, false, nullptr)),
            "A File with the specified File Name already exists in the Folder: " +
                (out / "report.pdf").string());
  EXPECT_EQ(tbx_test::readFile(elsewhere), "keep");
}

// Renamed away as it is made, with a file of the caller's put under its name, an export that
// then writes everything is no export at its name: the call says so, the caller's file stays, and
// the export is emptied where it was put, whichever way the value is written.
TEST_F(ContainerExportTest, AnExportRenamedAwayAsItIsMadeSaysSoAndHoldsNothing) {
  const std::filesystem::path out = scratch.root() / "out";
  const std::filesystem::path keep = out / "keep.txt", moved = out / "moved away";
  tbx::BinaryDataUniquePtr container;
  addStream(*container, "PDF ", std::string(200000, 'd'));
  addFileName(*container, "report");
  tbx::DataUniquePtr stream, text;
  stream->SetBinaryData(*container);
  setText(*text, std::string(200000, 'n'));
  const struct {
    const char *what;
    // A reference, so both values must outlive the table; they are owned by the pointers declared
    // above it.
    const tbx::Data &value;
    const char *name;
  } rows[] = {{"an embedded stream", *stream, "report.pdf"}, {"a text", *text, "notes.txt"}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const std::filesystem::path exported = out / row.name;
    tbx_test::writeFile(keep, "the caller's file");
    bool swapped = false;
    TBXSetNewItemHook([&](int, const char *made) {
      // Reacts only to the export's own file and only once: a second run would find the caller's
      // file already moved and the rename would throw.
      if (swapped || std::string(made) != exported.string())
        return;
      swapped = true;
      // The order matters, as a rename replaces what is at its target: moving the caller's file
      // first would destroy the new export.
      std::filesystem::rename(exported, moved);
      std::filesystem::rename(keep, exported);
    });
    // Only the stem is passed, "report" for "report.pdf", because the export adds the extension
    // itself.
    ucstring name = text16(std::filesystem::path(row.name).stem().string());
    const std::string answer = text8(exportContainer(row.value, folder(), &name, false, nullptr));
    // The hook refers to variables of this loop round, so it must be cleared before they go out of
    // scope.
    TBXSetNewItemHook(nullptr);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(answer, "The file was moved away while it was written: " + exported.string());
    EXPECT_EQ(tbx_test::readFile(exported), "the caller's file");
    // The export still holds its open file after the rename, so it can empty it there. The
    // caller's file, now under the old name, must not be the one emptied.
    EXPECT_EQ(std::filesystem::file_size(moved), 0u) << "the export renamed away kept its bytes";
    std::filesystem::remove(exported);
    std::filesystem::remove(moved);
  }
}

// Another member of a team renames a new export away in their shared folder (no sticky bit) as it
// is made, and puts a file of the caller's under its name; the export's write then fails (the
// file-size limit stands in for a full disk). The caller's file stays, whichever way the value is
// written: an embedded stream or a text.
TEST_F(ContainerExportTest, AFailedExportNeverRemovesAFileSwappedInItsPlace) {
  // Acting as a second user takes rights that a normal test run may lack, so the test is skipped
  // with the reason.
  if (const std::string why = tbx_test::whyNoOtherUser(scratch.root()); !why.empty())
    GTEST_SKIP() << why;
  constexpr uid_t kOtherUser = 65534;
  const std::filesystem::path out = scratch.root() / "out";
  // The other user needs to pass through the scratch folder and to write in "out". Renaming a file
  // takes write permission on its folder, not on the file, unless the sticky bit is set.
  chmod(scratch.root().c_str(), 0755);
  chmod(out.c_str(), 0777);
  const std::filesystem::path keep = out / "keep.txt", moved = out / "moved away";
  tbx::BinaryDataUniquePtr container;
  addStream(*container, "PDF ", std::string(200000, 'd'));
  addFileName(*container, "report");
  tbx::DataUniquePtr stream, text;
  stream->SetBinaryData(*container);
  setText(*text, std::string(200000, 'n'));
  const struct {
    const char *what;
    const tbx::Data &value;
    const char *name;
  } rows[] = {{"an embedded stream", *stream, "report.pdf"}, {"a text", *text, "notes.txt"}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const std::filesystem::path exported = out / row.name;
    tbx_test::writeFile(keep, "the caller's file");
    bool swapped = false;
    TBXSetNewItemHook([&](int, const char *made) {
      const std::string path = made;
      if (path != exported.string())
        return;
      swapped = true;
      // The answer is 0 only if both renames succeeded, so a swap refused by the system shows up
      // as a failure here and not as a misleading pass below.
      const int answer = tbx_test::runAsUser(kOtherUser, {kOtherUser}, [&](std::string &) {
        return rename(exported.c_str(), moved.c_str()) == 0 &&
                       rename(keep.c_str(), exported.c_str()) == 0
                   ? 0
                   : 1;
      });
      EXPECT_EQ(answer, 0) << "the other user's swap";
    });
    ucstring name = text16(std::filesystem::path(row.name).stem().string());
    {
      // The limit also applies while the hook runs, but renames write no file data and are not
      // stopped by it.
      tbx_test::FileSizeLimit limit(50000);
      ASSERT_TRUE(limit.active());
      EXPECT_NE(text8(exportContainer(row.value, folder(), &name, false, nullptr)), "");
    }
    TBXSetNewItemHook(nullptr);
    EXPECT_TRUE(swapped);
    // Cleaning up after the failed write by path alone would have deleted this file, since it now
    // has the export's name.
    EXPECT_EQ(tbx_test::readFile(exported), "the caller's file");
    // The next row uses the same "moved away" path, so both files are removed first.
    std::filesystem::remove(exported);
    std::filesystem::remove(moved);
  }
}
