// One movie metadata request over the box walker, and the labelled movie properties that a test
// stand-in of the companion bundle's movie reader fills.
#include "tests/fileplugin/media/movies/MovieTestSupport.h"

#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/movies/MovieProperties.h"
#include "tests/fileplugin/support/DirectCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;
using namespace movie_test;

// What the stand-in of the bundle's movie reader received, and how it answers.
struct MovieReaderStandIn {
  std::string path;
  // The record as it arrived, copied before fill changes it, so tests can check what the walker
  // had already put in.
  MoviePropertiesRecord received{};
  int calls = 0;
  // The status to return. Any value but 0 also keeps fill from running, as a reader that fails
  // leaves the record alone.
  int32_t answer = 0;
  std::function<void(MoviePropertiesRecord &)> fill;
};
MovieReaderStandIn *gReader = nullptr;

// Stands in for the bundle's reader: it counts the call, keeps the path as UTF-8 and the incoming
// record, and then fills the record if the answer is success. A null path is kept as an empty
// string, because the buffer starts zeroed.
int32_t readMovieProperties(CFStringRef path, MoviePropertiesRecord *record) {
  ++gReader->calls;
  char buffer[4096] = {};
  if (path != nullptr)
    CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8);
  gReader->path = buffer;
  gReader->received = *record;
  if (gReader->answer == 0 && gReader->fill)
    gReader->fill(*record);
  return gReader->answer;
}

struct Answer {
  int32_t status;
  std::string text;
};

class MovieProperties : public MovieFixture {
protected:
  void SetUp() override {
    MovieFixture::SetUp();
    gReader = &reader_;
    gGetMoviePropertiesFn = readMovieProperties;
  }
  // The function pointer is global and outlives the fixture, so it must be cleared before reader_
  // is destroyed. Otherwise a later call would reach a dead object.
  void TearDown() override {
    gGetMoviePropertiesFn = nullptr;
    gReader = nullptr;
  }

  // The record is handed over without being opened, unlike in walk(), so the query has to open the
  // file itself and report a failure to do so. Kind and switches together choose the walk, unless
  // xmp asks for the packet.
  Answer query(const fs::path &file, int16_t kind, const char *switches, bool xmp = false) {
    media_test::RecordHolder record(file);
    MetaDataRequest request;
    request.kind = kind;
    request.switches = switches;
    request.wantXmp = xmp;
    tbx::TextUniquePtr text;
    const int32_t status = runMovieBoxQuery(request, record.get(), *text);
    return {status, tbx_host::textToUtf8(*text)};
  }

  // With description set, all lines are asked for and the tests pass kind 0. Without it, the kind
  // picks one value, which comes back bare.
  Answer properties(const fs::path &file, int16_t kind, bool description) {
    media_test::RecordHolder record(file);
    MetaDataRequest request;
    request.kind = kind;
    request.wantMovieDescription = description;
    tbx::TextUniquePtr text;
    const int32_t status = appendMovieProperties(request, record.get(), kEncodingUtf8, *text);
    return {status, tbx_host::textToUtf8(*text)};
  }

  fs::path movie() { return ffmpeg("movie.mov", {"-c:v", "mpeg4"}); }

  MovieReaderStandIn reader_;
};

// strncpy fills the rest of the field with zeros and copies at most 255 characters. The last byte
// is left as it was, so the text is terminated as long as the field was zeroed beforehand.
void copyText(char (&field)[256], const char *text) {
  std::strncpy(field, text, sizeof field - 1);
}

TEST_F(MovieProperties, KindsSelectTheirWalkerModes) {
  // The modes do not follow from the kinds by a formula: 600 and 601 map to 51 and 50, 711 jumps
  // to 120, and 706 has no mode between its neighbours. The rows with 0 probe the edges of each
  // range, where a kind must not be taken.
  const std::vector<std::pair<int16_t, uint32_t>> table = {
      {500, 3},   {510, 2},   {600, 51},  {601, 50},  {602, 52},  {700, 100}, {701, 101},
      {702, 102}, {703, 103}, {704, 104}, {705, 105}, {707, 107}, {708, 108}, {709, 109},
      {710, 110}, {711, 120}, {712, 121}, {713, 122}, {0, 0},     {1, 0},     {4, 0},
      {511, 0},   {603, 0},   {706, 0},   {714, 0},   {-1, 0}};
  for (const auto &[kind, mode] : table)
    EXPECT_EQ(movieBoxModeForKind(kind), mode) << kind;

  // A kind without a mode prints nothing; the others print what their walk prints.
  const fs::path file =
      ffmpeg("keys.mov", {"-c:v", "mpeg4", "-movflags", "use_metadata_tags", "-metadata",
                          "com.apple.quicktime.displayname=Hello", "-metadata",
                          "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/"});
  EXPECT_EQ(query(file, 706, "").text, "");
  // A query for one value prints it without label or CR, while kind 500 below prints the same
  // value as a labelled line.
  EXPECT_EQ(query(file, 602, "").text, "Hello");
  EXPECT_EQ(query(file, 600, "-Format=ISO6709").text, "+48.8577+002.2950+035.000/");
  EXPECT_EQ(query(file, 600, "-format=degminsecs").text,
            walk(file, kLocationMode, kDegreesLocation).text);
  const Answer all = query(file, 500, "");
  EXPECT_NE(all.text.find("Displayname: Hello\r"), std::string::npos) << all.text;
  // The request adds nothing of its own to what the walk prints for this mode.
  EXPECT_EQ(all.text, walk(file, kAllMetadataMode).text);
}

TEST_F(MovieProperties, ListingFormsFollowTheSwitches) {
  const fs::path file = ffmpeg("listed.mp4", {"-c:v", "mpeg4", "-metadata", "title=Hello"});
  struct Case {
    const char *switches;
    int32_t form;
    bool verbose;
  };
  // Each row gives the switches and the form and verbose flag that a direct walk needs to print
  // the same. The second row is in lower case, because switch names and values are matched without
  // regard to case.
  const Case cases[] = {
      {"-GetMovieBoxes", kPlainListing, false},
      {"-getmovieboxes -format=xml", kXmlListing, false},
      {"-GetMovieBoxes -Verbose", kPlainListing, true},
      {"-GetMovieBoxes -Format=XML -Verbose", kXmlListing, true},
      // A location format replaces the listing form.
      {"-GetMovieBoxes -Format=XML -Format=Decimal", kDecimalLocation, false},
      {"-GetMovieBoxes -Format=ISO6709", kIso6709Location, false},
      {"-GetMovieBoxes -Format=DegMinSecs -Verbose", kDegreesLocation, true},
  };
  for (const Case &listing : cases) {
    SCOPED_TRACE(listing.switches);
    const Answer answer = query(file, kMovieBoxesKind, listing.switches);
    const WalkResult expected = walk(file, kBoxListingMode, listing.form, listing.verbose);
    EXPECT_EQ(answer.status, expected.status);
    EXPECT_EQ(answer.text, expected.text);
    // Two empty texts would also compare equal, so this makes sure that a listing was really
    // produced.
    EXPECT_FALSE(answer.text.empty());
  }
  // A location format drops the lines that only the verbose plain form prints.
  EXPECT_NE(query(file, kMovieBoxesKind, "-GetMovieBoxes -Verbose").text.find("Handler type: "),
            std::string::npos);
  EXPECT_EQ(query(file, kMovieBoxesKind, "-GetMovieBoxes -Format=Decimal -Verbose")
                .text.find("Handler type: "),
            std::string::npos);
}

TEST_F(MovieProperties, FileStructureNeedsItsSwitchAndBothParameters) {
  // The movie is a real one, so the last refusal comes from the missing -GetMovieBoxes and not
  // from the file.
  const fs::path file = movie();
  // The three calls lack the file, both parameters and the switch in turn. Each returns the
  // parameter error -50 as text behind "$$".
  EXPECT_EQ(tbx_test::callDirectly(getFileStructureImpl, 4319, {"-GetMovieBoxes"}), "$$-50");
  EXPECT_EQ(tbx_test::callDirectly(getFileStructureImpl, 4319, {}), "$$-50");
  EXPECT_EQ(tbx_test::callDirectly(getFileStructureImpl, 4319, {"-Verbose", file.string()}),
            "$$-50");
}

TEST_F(MovieProperties, QueriesAnswerMissingDataAndOpenErrors) {
  const fs::path file = ffmpeg("plain.mp4", {"-c:v", "mpeg4"});
  // No creation date key: nothing appended, the walker's end of file becomes -2026.
  EXPECT_EQ(query(file, 601, "").status, kMetadataAbsentError);
  EXPECT_EQ(query(file, 601, "").text, "");
  // With the XMP flag the packet is looked for whatever the kind.
  const Answer noPacket = query(file, kMovieBoxesKind, "-GetMovieBoxes", true);
  // The same kind and switches without the flag would list the boxes of this file. The absent
  // status shows that the flag replaces the listing rather than adding to it.
  EXPECT_EQ(noPacket.status, kMetadataAbsentError);
  EXPECT_EQ(noPacket.text, "");
  const std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                             "xmlns:x=\"adobe:ns:meta/\"/><?xpacket end=\"w\"?>";
  // The packet lies at moov, udta, XMP_, the path that walk() sets as its search path, so both
  // ways of asking can be compared.
  const fs::path withXmp = write("xmp.mov", box("ftyp", "qt  " + std::string(4, '\0') + "qt  ") +
                                                box("moov", box("udta", box("XMP_", packet))));
  // Kind 601 asks for a creation date, which this file does not have. Status 0 is therefore
  // possible only if the packet was looked for instead.
  const Answer found = query(withXmp, 601, "", true);
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.text, walk(withXmp, kXmpSearchMode).text);
  EXPECT_NE(found.text.find("x:xmpmeta"), std::string::npos);

  // The walker's own errors pass through: a JPEG is no movie.
  const fs::path jpeg = ffmpeg("picture.jpg", {"-frames:v", "1"});
  EXPECT_EQ(query(jpeg, kMovieBoxesKind, "-GetMovieBoxes").status, -4290);
  // An open error comes back unchanged.
  const fs::path gone = scratch_.root() / "gone.mp4";
  tbx_test::writeFile(gone, "x");
  media_test::RecordHolder record(gone);
  // The file exists while its record is made and is gone before the query, so it is the opening
  // that fails, with the file-not-found code -43.
  fs::remove(gone);
  MetaDataRequest request;
  request.kind = kMovieBoxesKind;
  tbx::TextUniquePtr text;
  EXPECT_EQ(runMovieBoxQuery(request, record.get(), *text), -43);
}

TEST_F(MovieProperties, DescriptionLinesFromTheFilledRecord) {
  const fs::path file = movie();
  // The numbers are chosen to give round results: 3000 / 600 = 5 seconds, 625000 bytes * 8 / 5 s =
  // 1000000 bits/s, and 98304 / 65536 = 1.5, as the rate is a 16.16 fixed-point number.
  reader_.fill = [](MoviePropertiesRecord &record) {
    record.width = 640;
    record.height = 480;
    record.timeScale = 600;
    record.duration = 3000;
    record.currentTime = 0;
    record.trackCount = 2;
    record.frameCount = 125;
    record.frameRate = 25;
    record.preferredRate = 98304;
    record.dataSize = 625000;           // 5 seconds
    record.videoCodecType = 0x6D703476; // mp4v
    copyText(record.videoCodecName, "MPEG-4 Video");
    record.audioCodecType = 0x61616320; // "aac "
    copyText(record.audioCodecName, "AAC");
  };
  Answer answer = properties(file, 0, true);
  EXPECT_EQ(answer.status, 0);
  // The order of the lines is part of the check. CRs stand between lines and not after the last
  // one, and the codec type keeps its trailing space.
  EXPECT_EQ(answer.text, "Height: 480\rWidth: 640\rDuration (seconds): 5\r"
                         "Current time (seconds): 0\rTrack count: 2\rFrame count: 125\r"
                         "Frames per second: 25\rPreferred playback rate: 1.5\r"
                         "Data rate (bits/s): 1000000\rCodec name: MPEG-4 Video\r"
                         "Codec type: mp4v\rAudio codec name: AAC\rAudio codec type: aac ");
  // No timecode track: no timecode lines, and kind 1 appends nothing.
  EXPECT_EQ(answer.text.find("Timecode"), std::string::npos);
  EXPECT_EQ(properties(file, kTimecodeBeginKind, false).text, "");

  // Rate 1.0; ten seconds of 1,250,000 bytes; no codecs, no frame data; timecodes in order.
  reader_.fill = [](MoviePropertiesRecord &record) {
    record.timeScale = 1000;
    record.duration = 10000;
    record.currentTime = 2500;
    record.preferredRate = 65536;
    record.dataSize = 1250000;
    copyText(record.beginTimecode, "00:00:00:00");
    copyText(record.currentTimecode, "00:00:02:12");
    copyText(record.endTimecode, "00:00:10:00");
  };
  answer = properties(file, 0, true);
  // The two frame lines and all codec lines disappear when their fields are empty, while size and
  // track count are printed even as 0. A whole rate keeps its decimal, 1.0, but a whole duration
  // does not. The data rate is 1250000 * 8 / 10 = 1000000.
  EXPECT_EQ(answer.text, "Height: 0\rWidth: 0\rDuration (seconds): 10\r"
                         "Current time (seconds): 2.5\rTrack count: 0\r"
                         "Timecode begin: 00:00:00:00\rTimecode current: 00:00:02:12\r"
                         "Timecode end: 00:00:10:00\rPreferred playback rate: 1.0\r"
                         "Data rate (bits/s): 1000000");
  // Each kind gives its value alone, without the label of the description. Kind 500 belongs to the
  // box walker, so nothing is appended for it here.
  const std::vector<std::pair<int16_t, std::string>> singles = {
      {kTimecodeBeginKind, "00:00:00:00"},
      {kTimecodeEndKind, "00:00:10:00"},
      {kTimecodeCurrentKind, "00:00:02:12"},
      {kMovieDurationKind, "10"},
      {500, ""}};
  for (const auto &[kind, value] : singles)
    EXPECT_EQ(properties(file, kind, false).text, value) << kind;

  // Without a time scale: no duration lines, no data rate, no duration value.
  reader_.fill = [](MoviePropertiesRecord &record) {
    record.timeScale = 0;
    record.duration = 10;
    record.dataSize = 100;
  };
  // Duration, current time and data rate all need a division by the time scale, so with 0 they are
  // left out altogether, although duration and data size are set.
  EXPECT_EQ(properties(file, 0, true).text, "Height: 0\rWidth: 0\rTrack count: 0");
  EXPECT_EQ(properties(file, kMovieDurationKind, false).text, "");
}

TEST_F(MovieProperties, TheReaderReceivesTheMovieHeaderAndItsFailuresAppendNothing) {
  // The current time patched to 1.5 s, as exiftool reads it back.
  const fs::path plain = movie();
  std::string bytes = tbx_test::readFile(plain);
  const std::size_t mvhd = bytes.find("mvhd");
  ASSERT_NE(mvhd, std::string::npos);
  const int32_t scale = walk(plain, kMovieHeaderMode).properties.timeScale;
  ASSERT_GT(scale, 0);
  // The current time lies at payload offset 92, and the payload starts 4 bytes after the found
  // type. Three halves of the scale are 1.5 seconds, whatever scale ffmpeg chose.
  bytes.replace(mvhd + 4 + 92, 4, bigEndian(static_cast<uint32_t>(scale) * 3 / 2));
  const fs::path file = write("current.mov", bytes);

  EXPECT_EQ(properties(file, kMovieDurationKind, false).status, 0);
  EXPECT_EQ(reader_.calls, 1);
  EXPECT_EQ(reader_.path, file.string());
  EXPECT_EQ(reader_.received.timeScale,
            std::stoi(media_test::runTool({"exiftool", "-s3", "-n", "-TimeScale", file.string()})));
  EXPECT_DOUBLE_EQ(
      static_cast<double>(reader_.received.currentTime) / reader_.received.timeScale,
      std::stod(media_test::runTool({"exiftool", "-s3", "-n", "-CurrentTime", file.string()})));
  EXPECT_EQ(reader_.received.computeCurrentTimecode, 1);
  // The time scale, current time and timecode mark come from the movie header. The duration is not
  // taken over from it, so the reader gets 0 and has to supply it.
  EXPECT_EQ(reader_.received.duration, 0);

  // A file that is no movie still reaches the reader, with a zero record.
  const fs::path text = write("notes.txt", "no movie here");
  reader_.answer = -50;
  EXPECT_EQ(properties(text, 0, true).status, -50);
  // The call before this one left a time scale above 0 in received. Reading 0 now proves that a
  // fresh record was passed and not values kept from another file.
  EXPECT_EQ(reader_.received.timeScale, 0);
  for (int32_t failure : {-50, -43}) {
    reader_.answer = failure;
    const Answer answer = properties(file, 0, true);
    EXPECT_EQ(answer.status, failure);
    EXPECT_EQ(answer.text, "");
  }
  // Without a bound reader: -4235, nothing appended, nothing called.
  gGetMoviePropertiesFn = nullptr;
  // The count still holds the calls from the steps above, so it is reset before checking that an
  // unbound reader is not called.
  reader_.calls = 0;
  const Answer unbound = properties(file, 0, true);
  EXPECT_EQ(unbound.status, kExportNotBoundError);
  EXPECT_EQ(unbound.text, "");
  EXPECT_EQ(reader_.calls, 0);
}

TEST_F(MovieProperties, TextsTheReaderLeavesUnterminatedEndInTheirFields) {
  const fs::path file = movie();
  reader_.fill = [](MoviePropertiesRecord &record) {
    // Both fields are filled to their last byte, so no zero ends either text. The Bs would give
    // away a read that ran on from the first text into the second.
    std::memset(record.beginTimecode, 'A', sizeof record.beginTimecode);
    std::memset(record.currentTimecode, 'B', sizeof record.currentTimecode);
  };
  const Answer answer = properties(file, kTimecodeBeginKind, false);
  // The field has 256 bytes, and the last one is given up to end the text, which leaves 255
  // characters.
  EXPECT_EQ(answer.text, std::string(255, 'A'));
}

} // namespace
