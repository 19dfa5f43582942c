// Writing movie metadata: the items each switch and element list sets, read back with ffprobe
// and exiftool; the copy checked stream for stream against the source; every way the call must
// leave the source and an existing destination as they were; and another user swapping the
// export's private folder, who neither gets the call to remove nor to install a file of the
// caller's.
#include "cocoabundle/services/MovieMetadataWriter.h"
#include "cocoabundle/services/MovieProperties.h"
#include "cocoabundle/services/RequestRouter.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/LogFiles.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/MovieFixtures.h"
#include "tests/support/MoviePeers.h"
#include "tests/support/OtherUsers.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/WholeFileWriter.h>
#include <Foundation/NSObject.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

NSRef<CFStringRef> text(const std::string &bytes) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, bytes.c_str(), kCFStringEncodingUTF8));
}

std::map<std::string, std::string> formatTags(const fs::path &movie) {
  const tbx_test::PeerResult probe =
      tbx_test::runPeer({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                         "default=nw=1", movie.string()});
  EXPECT_EQ(probe.exitCode, 0) << probe.errors;
  std::map<std::string, std::string> tags;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (line.rfind("TAG:", 0) == 0 && equals != std::string::npos)
      tags[line.substr(4, equals - 4)] = line.substr(equals + 1);
  }
  return tags;
}

// exiftool's "[Group] Tag: value" lines of every item in the file.
std::string exiftoolGroups(const fs::path &movie) {
  const tbx_test::PeerResult tool =
      tbx_test::runPeer({"exiftool", "-a", "-G1", "-s", "-UserData:all", "-Keys:all",
                         "-ItemList:all", movie.string()});
  EXPECT_EQ(tool.exitCode, 0) << tool.errors;
  std::string compact;
  std::istringstream lines(tool.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t group = line.find(']');
    const size_t colon = line.find(" : ");
    if (group == std::string::npos || colon == std::string::npos)
      continue;
    std::string tag = line.substr(group + 1, colon - group - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    compact += line.substr(0, group + 1) + " " + tag + "=" + line.substr(colon + 3) + "\n";
  }
  return compact;
}

std::string md5(const fs::path &path) {
  return tbx_test::runPeer({"md5sum", path.string()}).output.substr(0, 32);
}

std::string streamHashes(const fs::path &movie) {
  const tbx_test::PeerResult hashes =
      tbx_test::runPeer({"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-map", "0",
                         "-c", "copy", "-f", "streamhash", "-hash", "md5", "-"});
  EXPECT_EQ(hashes.exitCode, 0) << hashes.errors;
  return hashes.output;
}

// The top-level box types in file order.
std::vector<std::string> topLevelBoxes(const fs::path &movie) {
  std::ifstream file(movie, std::ios::binary);
  std::vector<std::string> types;
  uint64_t offset = 0;
  const uint64_t size = fs::file_size(movie);
  while (offset + 8 <= size) {
    unsigned char header[16];
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char *>(header), 16);
    uint64_t boxSize =
        (uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    if (boxSize == 1)
      for (int index = 8; index < 16; ++index)
        boxSize = (index == 8 ? 0 : boxSize << 8) | header[index];
    types.emplace_back(reinterpret_cast<char *>(header + 4), 4);
    if (boxSize < 8)
      break;
    offset += boxSize;
  }
  return types;
}

// Another user who may rename entries in the destination's folder (no sticky bit) moves the
// export's private folder away to "moved" and puts under its name the caller's folder "keep",
// which holds a file of the destination's name, or a link to that folder.
struct ExportFolderSwap {
  fs::path team;
  vn7::MovieExportStep step = vn7::MovieExportStep::folderMade;
  bool link = false;
  std::string exportName; // the private folder's name, which "keep" or the link now has
  int answer = -1;
  std::string message;
};
ExportFolderSwap *pendingExportFolderSwap = nullptr;
constexpr uid_t kOtherTeamMember = 65534;

void swapExportFolderAsAnotherUser(vn7::MovieExportStep step) {
  ExportFolderSwap *swap = pendingExportFolderSwap;
  if (swap == nullptr || step != swap->step)
    return;
  for (const fs::directory_entry &entry : fs::directory_iterator(swap->team))
    if (entry.path().filename().string().starts_with(".out.mov."))
      swap->exportName = entry.path().filename().string();
  const fs::path exported = swap->team / swap->exportName;
  swap->answer = tbx_test::runAsUser(
      kOtherTeamMember, {kOtherTeamMember},
      [&](std::string &message) {
        if (swap->exportName.empty() ||
            rename(exported.c_str(), (swap->team / "moved").c_str()) != 0) {
          message = "cannot move the private folder away: " + std::string(strerror(errno));
          return 1;
        }
        const int planted = swap->link ? symlink("keep", exported.c_str())
                                       : rename((swap->team / "keep").c_str(), exported.c_str());
        if (planted != 0) {
          message = "cannot put the caller's folder in its place: " + std::string(strerror(errno));
          return 2;
        }
        return 0;
      },
      &swap->message);
}

std::vector<std::string> systemLogLines;

void keepSystemLogLine(const char *message) {
  systemLogLines.push_back(message);
}

// Lowers the file-size limit to what the copy into a file has written once its first piece is in:
// the next piece fails, the file changed.
std::unique_ptr<tbx_test::FileSizeLimit> limitAfterFirstPiece;

void failTheCopyAfterItsFirstPiece(TBXReplacementStep step, uint64_t copied) {
  if (step == TBXReplacementStep::copiedIntoFile && copied > 0 && !limitAfterFirstPiece)
    limitAfterFirstPiece = std::make_unique<tbx_test::FileSizeLimit>(copied);
}

class MovieMetadataWriter : public tbx_test::MovieTestSuite {
protected:
  void SetUp() override {
    folder_ = scratch().root() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    source_ = folder_ / "source.mov";
    fs::copy_file(movies().titled(), source_, fs::copy_options::overwrite_existing);
  }

  // Asks through the router, as the plug-in does.
  static int32_t request(const char *switches, const fs::path &source, const fs::path &destination,
                         const char *value, int32_t code = 4320) {
    varnel::CocoaDispatchRequest record{};
    record.code = code;
    record.switches = switches;
    const NSRef<CFStringRef> sourceText = text(source.string());
    const NSRef<CFStringRef> destinationText = text(destination.string());
    const NSRef<CFStringRef> valueText = value == nullptr ? nullptr : text(value);
    record.sourcePath = sourceText.get();
    record.destinationPath = destinationText.get();
    record.value = valueText.get();
    return vn7::dispatchCocoaRequest(&record);
  }

  // No file other than the expected ones is left in the folder.
  void expectOnlyFiles(const fs::path &folder, std::vector<std::string> expected) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }

  fs::path folder_;
  fs::path source_;
};

TEST_F(MovieMetadataWriter, EachSwitchReplacesItsItemAndKeepsTheOthers) {
  const struct {
    const char *switches;
    const char *value;
    const char *tag; // ffprobe's name of the item written
    const char *written;
    const char *replaced; // the source's item that the switch removes, or ""
  } cases[] = {
      {"-SetTitle", "New Title", "com.apple.quicktime.title", "New Title", "title"},
      {"-SetDescription", "About <this> & that", "com.apple.quicktime.description",
       "About <this> & that", ""},
      {"-SetCreationDate", "2020-05-01T10:00:00+0200", "com.apple.quicktime.creationdate",
       "2020-05-01T10:00:00+0200", ""},
      {"-SetGPS", "52.3676, 4.9041", "com.apple.quicktime.location.ISO6709", "+52.3676+004.9041/",
       ""},
      {"-SetGPS", "+40.7128-074.0060/", "com.apple.quicktime.location.ISO6709",
       "+40.7128-074.0060/", ""},
      // The first switch in the fixed order wins: the creation date comes before the title.
      {"-SetTitle -SetCreationDate", "2021", "com.apple.quicktime.creationdate", "2021", ""},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(std::string(entry.switches) + " " + entry.value);
    const fs::path output = folder_ / "out.mov";
    fs::remove(output);
    ASSERT_EQ(request(entry.switches, source_, output, entry.value), 0);
    std::map<std::string, std::string> tags = formatTags(output);
    EXPECT_EQ(tags[entry.tag], entry.written);
    if (*entry.replaced != '\0')
      EXPECT_EQ(tags.count(entry.replaced), 0u);
    else
      EXPECT_EQ(tags["title"], "Old Title");
    EXPECT_EQ(tags["comment"], "Old Comment");
    EXPECT_EQ(tags["artist"], "Old Artist");
  }
  const std::string groups = exiftoolGroups(folder_ / "out.mov");
  EXPECT_NE(groups.find("[UserData] Title=Old Title"), std::string::npos) << groups;
}

TEST_F(MovieMetadataWriter, ElementListsSetTheirItemsInBothQuickTimeKeySpaces) {
  const struct {
    const char *list;
    std::map<std::string, std::string> present; // ffprobe's names
    std::vector<std::string> absent;
  } cases[] = {
      {"<metadata><Title>A</Title><foo>B</foo><year>2020</year></metadata>",
       {{"com.apple.quicktime.title", "A"}, {"com.apple.quicktime.year", "2020"}},
       {"title", "foo"}},
      {"<METADATA><TITLE>x &amp; y</TITLE><GPSLocation>1.5;-2</GPSLocation></Metadata>",
       {{"com.apple.quicktime.title", "x &amp; y"},
        {"com.apple.quicktime.location.ISO6709", "+01.5-002.0/"}},
       {"title"}},
      // No list: the movie is copied with its items as they were.
      {"<title>Z</title>", {{"title", "Old Title"}, {"comment", "Old Comment"}}, {}},
      // The list ends at the element whose closing tag is missing.
      {"<metadata><author>Ann</author><title>Lost<album>Kept?</album></metadata>",
       {{"com.apple.quicktime.author", "Ann"}, {"title", "Old Title"}},
       {"com.apple.quicktime.album"}},
      // An empty value removes the key's items and adds none.
      {"<metadata><title></title></metadata>",
       {{"comment", "Old Comment"}},
       {"title", "com.apple.quicktime.title"}},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.list);
    const fs::path output = folder_ / "out.mov";
    fs::remove(output);
    ASSERT_EQ(request("-SetWithXML", source_, output, entry.list, 7320), 0);
    std::map<std::string, std::string> tags = formatTags(output);
    for (const auto &[name, value] : entry.present)
      EXPECT_EQ(tags[name], value) << name;
    for (const std::string &name : entry.absent)
      EXPECT_EQ(tags.count(name), 0u) << name;
  }

  const fs::path output = folder_ / "comment.mov";
  ASSERT_EQ(
      request("-SetWithXML", source_, output, "<metadata><comment>Said twice</comment></metadata>"),
      0);
  const std::string groups = exiftoolGroups(output);
  EXPECT_NE(groups.find("[Keys] Comment=Said twice"), std::string::npos) << groups;
  EXPECT_NE(groups.find("[UserData] Comment=Said twice"), std::string::npos) << groups;
  EXPECT_EQ(groups.find("Old Comment"), std::string::npos) << groups;
}

TEST_F(MovieMetadataWriter, TheCopyCarriesEveryStreamUnchangedInANetworkReadyQuickTimeMovie) {
  const fs::path output = folder_ / "copy.mov";
  ASSERT_EQ(request("-SetTitle", source_, output, "Copied"), 0);

  const std::vector<tbx_test::ProbedStream> before = tbx_test::probeStreams(source_);
  const std::vector<tbx_test::ProbedStream> after = tbx_test::probeStreams(output);
  ASSERT_EQ(after.size(), 4u);
  ASSERT_EQ(after.size(), before.size());
  for (size_t index = 0; index < before.size(); ++index) {
    EXPECT_EQ(after[index].codecType, before[index].codecType) << index;
    EXPECT_EQ(after[index].codecTag, before[index].codecTag) << index;
  }
  EXPECT_EQ(streamHashes(output), streamHashes(source_));
  std::string fileType(12, '\0');
  std::ifstream(output, std::ios::binary).read(fileType.data(), 12);
  EXPECT_EQ(fileType.substr(4), "ftypqt  ");

  const std::vector<std::string> boxes = topLevelBoxes(output);
  const auto movieBox = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mediaData = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(movieBox, boxes.end());
  ASSERT_NE(mediaData, boxes.end());
  EXPECT_LT(movieBox, mediaData);
  EXPECT_EQ(boxes.front(), "ftyp");

  auto properties = [](const fs::path &movie) {
    varnel::MoviePropertiesRecord record;
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(vn7::readMoviePropertiesAV(text(movie.string()).get(), &record), 0);
    return record;
  };
  const varnel::MoviePropertiesRecord original = properties(source_);
  const varnel::MoviePropertiesRecord copied = properties(output);
  EXPECT_STREQ(copied.beginTimecode, "10:00:00:00");
  EXPECT_STREQ(copied.beginTimecode, original.beginTimecode);
  EXPECT_STREQ(copied.endTimecode, original.endTimecode);
  EXPECT_EQ(copied.frameCount, original.frameCount);
  EXPECT_EQ(copied.trackCount, original.trackCount);
  EXPECT_EQ(copied.dataSize, original.dataSize);
}

TEST_F(MovieMetadataWriter, ArgumentsAndSystemsThatAreRefusedTouchNothing) {
  const fs::path output = folder_ / "out.mov";
  EXPECT_EQ(request("", source_, output, "T"), -50);
  EXPECT_EQ(request("-Title", source_, output, "T"), -50);
  EXPECT_EQ(request("-SetTitle", source_, output, nullptr), -50);
  varnel::CocoaDispatchRequest record{};
  record.code = 4320;
  EXPECT_EQ(vn7::dispatchCocoaRequest(&record), -50);
  scratch().set("TBX_SYSTEM_VERSION", "10.9");
  EXPECT_EQ(request("-SetTitle", source_, output, "T"), -4221);
  EXPECT_EQ(request("-SetTitle", source_, source_, "T"), -4221);
  scratch().set("TBX_SYSTEM_VERSION", "10.10");
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(MovieMetadataWriter, TheSourceIsNeverLost) {
  const std::string sourceSum = md5(source_);
  fs::create_symlink(source_, folder_ / "link.mov");
  fs::create_directories(folder_ / "empty");
  fs::create_directories(folder_ / "full");
  tbx_test::writeFile(folder_ / "full" / "inside.txt", "keep me");
  const fs::path existing = folder_ / "existing.mov";
  tbx_test::writeFile(existing, "an earlier destination");
  tbx_test::writeFile(folder_ / "notes.mov", "not a movie at all");

  const struct {
    fs::path source;
    fs::path destination;
    int32_t result;
  } cases[] = {
      {source_, source_, -50},
      {source_, folder_ / "link.mov", -50},
      {source_, folder_ / "." / "source.mov", -50},
      {folder_ / "link.mov", source_, -50},
      {source_, folder_ / "empty", -1302},
      {source_, folder_ / "full", -1302},
      {source_, folder_, -1302},
      {folder_ / "notes.mov", existing, -11828},
      {folder_ / "missing.mov", existing, -43},
  };
  for (const auto &entry : cases) {
    SCOPED_TRACE(entry.source.string() + " -> " + entry.destination.string());
    EXPECT_EQ(request("-SetTitle", entry.source, entry.destination, "T"), entry.result);
    EXPECT_EQ(md5(source_), sourceSum);
    EXPECT_EQ(tbx_test::readFile(existing), "an earlier destination");
    EXPECT_EQ(tbx_test::readFile(folder_ / "full" / "inside.txt"), "keep me");
    EXPECT_TRUE(fs::is_empty(folder_ / "empty"));
    expectOnlyFiles(folder_,
                    {"source.mov", "link.mov", "empty", "full", "existing.mov", "notes.mov"});
  }
}

TEST_F(MovieMetadataWriter, AFailingExportLeavesTheOldDestinationAndNoTemporaryFile) {
  const fs::path existing = folder_ / "existing.mov";
  tbx_test::writeFile(existing, "an earlier destination");
  {
    // Writes stop a few kilobytes in, as on a full disk.
    tbx_test::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    EXPECT_LT(request("-SetTitle", source_, existing, "T"), 0);
  }
  EXPECT_EQ(tbx_test::readFile(existing), "an earlier destination");
  expectOnlyFiles(folder_, {"source.mov", "existing.mov"});

  // The same request with room to write replaces the destination whole.
  ASSERT_EQ(request("-SetTitle", source_, existing, "T"), 0);
  EXPECT_EQ(formatTags(existing)["com.apple.quicktime.title"], "T");
  expectOnlyFiles(folder_, {"source.mov", "existing.mov"});
}

// At once when the private folder is made, or once the export in it is complete, another team
// member swaps it for the caller's folder "keep" holding an "out.mov", or for a link to it: the
// export goes on in the folder it made wherever it was moved, the destination gets the new movie,
// "keep" is left whole, and nothing of the export remains.
TEST_F(MovieMetadataWriter,
       AnotherUserSwappingTheExportFolderGetsNoFileOfTheCallersMovedOrRemoved) {
  if (const std::string why = tbx_test::whyNoOtherUser(scratch().root()); !why.empty())
    GTEST_SKIP() << why;
  chmod(scratch().root().c_str(), 0755);
  chmod(folder_.c_str(), 0755);
  const struct {
    const char *what;
    vn7::MovieExportStep step;
    bool link;
  } rows[] = {
      {"the caller's folder, when the folder is made", vn7::MovieExportStep::folderMade, false},
      {"a link to it, when the folder is made", vn7::MovieExportStep::folderMade, true},
      {"the caller's folder, once the export is complete", vn7::MovieExportStep::exported, false},
      {"a link to it, once the export is complete", vn7::MovieExportStep::exported, true},
  };
  int number = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path team = folder_ / ("team " + std::to_string(++number));
    const fs::path keep = team / "keep";
    tbx_test::writeFile(keep / "out.mov", "the caller's other movie");
    ASSERT_EQ(chmod(keep.c_str(), 0755), 0);
    ASSERT_EQ(chmod(team.c_str(), 0777), 0);

    ExportFolderSwap swap;
    swap.team = team;
    swap.step = row.step;
    swap.link = row.link;
    pendingExportFolderSwap = &swap;
    vn7::observeMovieExports(swapExportFolderAsAnotherUser);
    const int32_t answer = request("-SetTitle", source_, team / "out.mov", "Swapped");
    vn7::observeMovieExports(nullptr);
    pendingExportFolderSwap = nullptr;
    ASSERT_EQ(swap.answer, 0) << swap.message;

    EXPECT_EQ(answer, 0);
    EXPECT_EQ(formatTags(team / "out.mov")["com.apple.quicktime.title"], "Swapped");
    const fs::path keptAt = row.link ? keep : team / swap.exportName;
    // Checked without throwing, so that every row shows what a failing call did.
    const bool callersFileLeft = fs::is_regular_file(keptAt / "out.mov");
    EXPECT_TRUE(callersFileLeft) << "the caller's other out.mov is gone";
    if (callersFileLeft) {
      EXPECT_EQ(tbx_test::readFile(keptAt / "out.mov"), "the caller's other movie");
      expectOnlyFiles(keptAt, {"out.mov"});
    }
    // The private folder went from where it was moved.
    if (row.link)
      expectOnlyFiles(team, {"out.mov", "keep", swap.exportName});
    else
      expectOnlyFiles(team, {"out.mov", swap.exportName});
  }
}

// A destination with a second link keeps its identity: the movie is copied into it. When that copy
// fails after changing it, the answer says so (-4300) and a system-log line names where the whole
// movie is kept, in the private folder, which stays.
TEST_F(MovieMetadataWriter, ACopyIntoTheDestinationThatFailsAfterChangingItKeepsTheWholeMovie) {
  // About a megabyte of uncompressed video: the copy takes more than one piece.
  const fs::path large = folder_ / "large.mov";
  const tbx_test::PeerResult made =
      tbx_test::runPeer({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc=size=160x120:rate=25:duration=1", "-c:v", "rawvideo", "-pix_fmt",
                         "uyvy422", large.string()});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  const fs::path destination = folder_ / "linked.mov";
  tbx_test::writeFile(destination, "the old destination");
  fs::create_hard_link(destination, folder_ / "second name.mov");

  systemLogLines.clear();
  const varnel::SystemLogWriter previous = varnel::replaceSystemLogWriter(keepSystemLogLine);
  TBXObserveFileReplacements(failTheCopyAfterItsFirstPiece);
  const int32_t answer = request("-SetTitle", large, destination, "Kept whole");
  TBXObserveFileReplacements(nullptr);
  limitAfterFirstPiece.reset();
  varnel::replaceSystemLogWriter(previous);

  EXPECT_EQ(answer, varnel::kFileChangedCopyFailedError);
  EXPECT_NE(tbx_test::readFile(destination), "the old destination");
  ASSERT_EQ(systemLogLines.size(), 1u);
  const std::string &line = systemLogLines.front();
  EXPECT_NE(line.find(destination.string()), std::string::npos) << line;
  std::vector<fs::path> kept;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder_))
    if (entry.path().filename().string().starts_with("_VARNELKEEP"))
      kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(line.find(kept.front().string()), std::string::npos) << line;
  EXPECT_TRUE(kept.front().parent_path().filename().string().starts_with(".linked.mov."));
  EXPECT_EQ(formatTags(kept.front())["com.apple.quicktime.title"], "Kept whole");
  EXPECT_EQ(streamHashes(kept.front()), streamHashes(large));
  fs::remove_all(kept.front().parent_path());
}

} // namespace
