// Container data: typed streams, the files the SDK puts into containers, the file reference
// stream in the host's compact text form, and references.
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sdk_test::fromHex;
using sdk_test::hex;
using sdk_test::setUnits;
using sdk_test::unitsOf;

tbx::TextUniquePtr textOf(std::u16string_view units) {
  tbx::TextUniquePtr text;
  setUnits(*text, units);
  return text;
}

// Joins the stream types in index order, as in "FILE,FNAM", so one comparison checks the number,
// the kinds and the order of the streams.
std::string typesOf(const tbx::BinaryData &container) {
  std::string types;
  tbx::QuadCharUniquePtr type;
  for (int32_t index = 0; index < container.GetCount(); ++index) {
    container.GetType(index, *type);
    if (!types.empty())
      types += ',';
    for (int32_t character = 0; character < 4; ++character)
      types += static_cast<char>((*type)[character]);
  }
  return types;
}

// The array of five holds four letters and the closing zero, so a code of another length does not
// compile. With several streams of a type the one GetIndex finds is read, and a missing type gives
// "(none)", which a failed comparison then shows.
std::string streamBytes(const tbx::BinaryData &container, const char (&type)[5]) {
  tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
  int32_t index = container.GetIndex(*code);
  if (index < 0)
    return "(none)";
  std::string bytes(container.GetSize(index), '\0');
  EXPECT_EQ(container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data()), 0);
  return bytes;
}

std::u16string fileReference(const tbx::BinaryData &container) {
  tbx::TextUniquePtr path;
  EXPECT_EQ(container.GetFNAMData(*path), tbx::kErrorNone);
  return unitsOf(*path);
}

// Just enough of each image format for its kind and pixel size: 300 wide, 200 high.
const std::string pngHeader = fromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"
                                      " 00 00 01 2C 00 00 00 C8 08 06 00 00 00");
// JPEG stores the height before the width, so 00 C8 (200) precedes 01 2C (300) in the frame
// header.
const std::string jpegHeader = fromHex("FF D8 FF E0 00 10 4A 46 49 46 00 01 01 00 00 01 00 01 00 00"
                                       " FF C0 00 11 08 00 C8 01 2C 03 01 22 00 02 11 01 03 11 01"
                                       " FF D9");
// GIF stores the low byte first, so 300 is 2C 01 and 200 is C8 00.
const std::string gifHeader = fromHex("47 49 46 38 39 61 2C 01 C8 00 00 00 00 3B");

TEST(Container, AFileBecomesFileAndFileReferenceStreams) {
  auto name = textOf(u"report 2024.pdf");
  const std::string bytes = "%PDF-1.4 not really";
  tbx::BinaryDataUniquePtr container(*name, static_cast<uint32_t>(bytes.size()), bytes.data());
  // The bytes match no image format the SDK looks for, so they go into a FILE stream and the
  // container gets no SIZE.
  EXPECT_EQ(typesOf(*container), "FILE,FNAM");
  EXPECT_EQ(streamBytes(*container, "FILE"), bytes);
  EXPECT_EQ(fileReference(*container), u"file:/report 2024.pdf");

  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  EXPECT_EQ(value->GetNativeType(), tbx::Data::kTypeContainer);
  EXPECT_FALSE(value->IsEmpty());
  // As text the container reads as the bare file name, without the "file:/" of its reference.
  EXPECT_EQ(unitsOf(value->GetAsText()), u"report 2024.pdf");
  EXPECT_TRUE(value->GetBinaryData() == *container);
}

TEST(Container, ImagesGetTheirImageStreamAndPixelSize) {
  const struct {
    const std::string &bytes;
    const char *types;
  } cases[] = {
      {pngHeader, "PNGf,SIZE,FNAM"}, {jpegHeader, "JPEG,SIZE,FNAM"}, {gifHeader, "GIFf,SIZE,FNAM"}};
  for (const auto &testCase : cases) {
    // The name has no extension, so the image kind can come from the bytes alone.
    auto name = textOf(u"picture");
    tbx::BinaryDataUniquePtr container(*name, static_cast<uint32_t>(testCase.bytes.size()),
                                       testCase.bytes.data());
    EXPECT_EQ(typesOf(*container), testCase.types);
    int16_t width = 0, height = 0;
    EXPECT_EQ(container->GetSIZEData(width, height), tbx::kErrorNone);
    EXPECT_EQ(width, 300) << testCase.types;
    EXPECT_EQ(height, 200) << testCase.types;
    // The stream holds width, then height, two bytes each with the high byte first: 01 2C is 300
    // and 00 C8 is 200.
    EXPECT_EQ(hex(streamBytes(*container, "SIZE")), "01 2C 00 C8");
    // A recognised image changes the prefix of the reference from "file:" to "image:".
    EXPECT_EQ(fileReference(*container), u"image:/picture");
  }
}

TEST(Container, AFileInPiecesGivesTheSameStreamsAsAFileAtOnce) {
  auto name = textOf(u"photo.png");
  // The header's 29 bytes and the 5000 after them make 5029, which the loop below sends as four
  // pieces of 1024 and one of 933. The image kind and size are in the first piece.
  std::string bytes = pngHeader + std::string(5000, '\x42');
  tbx::BinaryDataUniquePtr whole(*name, static_cast<uint32_t>(bytes.size()), bytes.data());

  uint64_t context = 0;
  // The constructor fills in the context, which ties the appends and the finish below to this
  // container.
  tbx::BinaryDataUniquePtr pieces(*name, context);
  // No stream exists until AddFinish, since the kind of the file decides which streams there will
  // be.
  EXPECT_EQ(pieces->GetCount(), 0);
  for (size_t offset = 0; offset < bytes.size(); offset += 1024) {
    size_t amount = std::min<size_t>(1024, bytes.size() - offset);
    EXPECT_EQ(pieces->AddAppend(context, static_cast<uint32_t>(amount), bytes.data() + offset), 0);
  }
  EXPECT_EQ(pieces->AddFinish(context), tbx::kErrorNone);
  EXPECT_TRUE(*pieces == *whole);
  // Finishing ends the context, so a further append or a second finish is refused.
  EXPECT_EQ(pieces->AddAppend(context, 1, "x"), tbx::kErrorRequestedDataMissing);
  EXPECT_EQ(pieces->AddFinish(context), tbx::kErrorRequestedDataMissing);
}

TEST(Container, TypedStreamsAreAddedReadAndRemoved) {
  tbx::BinaryDataUniquePtr container;
  tbx::QuadCharUniquePtr jpeg('J', 'P', 'E', 'G'), main('M', 'A', 'I', 'N');
  uint64_t context = 0;
  EXPECT_EQ(container->AddBegin(*jpeg, context), 0);
  container->AddAppend(context, 3, "abc");
  container->AddAppend(context, 2, "de");
  container->AddFinish(context);
  // The content spells a type name on purpose: it is data of the MAIN stream and must not be taken
  // for a type.
  EXPECT_EQ(container->Add(*main, 4, "JPEG"), 0);
  EXPECT_EQ(container->Add(*jpeg, 1, "z"), 0); // a second stream of one type is kept
  EXPECT_EQ(typesOf(*container), "JPEG,MAIN,JPEG");
  // A lookup by type finds the first of the two JPEG streams.
  EXPECT_EQ(streamBytes(*container, "JPEG"), "abcde");
  // Five bytes of "abcde", four of "JPEG" and one of "z".
  EXPECT_EQ(container->GetTotalSize(), 10u);

  char buffer[4] = {'-', '-', '-', '-'};
  // Three bytes from offset 1 of "abcde" are "bcd"; the fourth place of the buffer keeps its dash.
  EXPECT_EQ(container->GetData(0, 1, 3, buffer), 0);
  EXPECT_EQ(std::string(buffer, 4), "bcd-");
  // Offset 3 and three bytes would end at 6 in a stream of 5. The read is refused as a whole, so
  // the two bytes that do exist are not copied either.
  EXPECT_EQ(container->GetData(0, 3, 3, buffer), tbx::kErrorOutOfRange);
  EXPECT_EQ(std::string(buffer, 4), "bcd-");
  // The streams have the indices 0 to 2, so 3 is the first one past the end.
  EXPECT_THROW(container->GetSize(3), tbx::GeneralError);

  // Takes away the first stream of the type. The second moves to index 1 and is the one found from
  // then on.
  EXPECT_TRUE(container->Remove(*jpeg));
  EXPECT_EQ(typesOf(*container), "MAIN,JPEG");
  EXPECT_EQ(streamBytes(*container, "JPEG"), "z");
  tbx::QuadCharUniquePtr missing('P', 'D', 'F', ' ');
  EXPECT_FALSE(container->Remove(*missing));
  EXPECT_EQ(container->GetIndex(*missing), -1);
  container->RemoveAll();
  EXPECT_EQ(container->GetCount(), 0);
  int16_t width = 0, height = 0;
  EXPECT_EQ(container->GetSIZEData(width, height), tbx::kErrorRequestedDataMissing);
}

// The compact text form against the examples of the SCSU standard (German in the default
// window, Russian in window 2 chosen with SC2), with the host's 0x5A mask.
TEST(Container, FileReferenceStreamsInTheHostsCompactTextForm) {
  // Takes the compact text as readable hex and applies the mask, so the bytes in the tests can be
  // compared with the standard's examples.
  auto masked = [](std::string_view scsu) {
    std::string bytes;
    for (char byte : fromHex(scsu))
      bytes += static_cast<char>(byte ^ 0x5A);
    return bytes;
  };
  // After four fixed bytes come three parts, the kind, the folder and the name, each led by its
  // length in UTF-16 units. Inside a part U+E000 stands for a path slash. In the name, 12 selects
  // window 2 at U+0400, so 9C gives 0x400 + 0x1C = U+041C.
  std::string stream = fromHex("00 00 00 01") + fromHex("04") + masked("66 69 6C 65") + // file
                       fromHex("02") + masked("0E E0 00 2F") +         // U+E000 "/"
                       fromHex("06") + masked("12 9C BE C1 BA B2 B0"); // Москва
  tbx::BinaryDataUniquePtr container;
  tbx::QuadCharUniquePtr fnam('F', 'N', 'A', 'M');
  container->Add(*fnam, static_cast<uint32_t>(stream.size()), stream.data());
  // The folder part holds U+E000 and a real slash, and both read as "/", hence the two slashes
  // after the colon.
  EXPECT_EQ(fileReference(*container), u"file://\u041C\u043E\u0441\u043A\u0432\u0430");

  // Written by the SDK: the German example is the standard's byte for byte.
  tbx::BinaryDataUniquePtr written;
  // Splits into "file", the folder "/data/" with both slashes as U+E000, and a name of 9 units.
  // The folder's 6 units take 13 bytes, as each U+E000 needs a switch to Unicode mode and a quote.
  written->AddFNAMData(*textOf(u"file:/data/\u00D6l flie\u00DFt"));
  EXPECT_EQ(hex(streamBytes(*written, "FNAM")),
            hex(fromHex("00 00 00 01 04") + masked("66 69 6C 65") + fromHex("06") +
                masked("0F F0 E0 00 E0 64 61 74 61 0F F0 E0 00") + fromHex("09") +
                masked("D6 6C 20 66 6C 69 65 DF 74")));
}

// File references written by other SCSU encoders: window definitions, quotes and Unicode mode.
TEST(Container, FileReferenceNamesUseEveryScsuTag) {
  // The units column is the length written before the name. It counts UTF-16 units, so the two
  // supplementary characters of the SDX row make 4. In the SD0 row, 08 puts the window at 8 * 0x80
  // = 0x400 and 9C becomes U+041C. In the SD4 row, 68 gives 0x3400 + 0xAC00 = U+E000.
  const struct {
    const char *scsu;
    size_t units;
    std::u16string name;
  } cases[] = {
      {"1B F9 80 81", 2, u"\u00C0\u00C1"},                        // SD3 with a special offset
      {"18 08 9C 41", 2, u"\u041CA"},                             // SD0 to U+0400
      {"1C 68 80", 1, u"\uE000"},                                 // SD4 in the 0xAC00 band
      {"02 85 06 41", 2, u"\u00C5\u20C1"},                        // SQ1 dynamic, SQ5 static
      {"0B 00 00 80 81", 4, u"\U00010000\U00010001"},             // SDX: supplementary window
      {"0F 4E 2D E8 08 9C", 2, u"\u4E2D\u041C"},                  // SCU, then UD0 back
      {"0F F0 E1 23 E0 41", 2, u"\uE123A"},                       // UQU quotes a tag byte
      {"0F D8 3D DE 00 F1 00 00 80", 3, u"\U0001F600\U00010000"}, // UDX
      {"0E 00 41 13 80", 2, u"A\u0600"},                          // SQU, SC3
  };
  for (const auto &testCase : cases) {
    std::string name;
    name += static_cast<char>(testCase.units);
    for (char byte : fromHex(testCase.scsu))
      name += static_cast<char>(byte ^ 0x5A);
    // The four escaped bytes are "file" under the mask: 3C ^ 5A is 66, the letter f. The length 00
    // after them is an empty folder part, so the name follows the colon directly.
    std::string stream =
        fromHex("00 00 00 01 04") + std::string("\x3C\x33\x36\x3F", 4) + fromHex("00") + name;
    tbx::BinaryDataUniquePtr container;
    tbx::QuadCharUniquePtr fnam('F', 'N', 'A', 'M');
    container->Add(*fnam, static_cast<uint32_t>(stream.size()), stream.data());
    EXPECT_EQ(fileReference(*container), u"file:" + testCase.name) << testCase.scsu;
  }

  // A stream that ends inside a name is refused, not read past its end.
  std::string truncated =
      fromHex("00 00 00 01 04") + std::string("\x3C\x33\x36\x3F", 4) + fromHex("00 05 1B");
  tbx::BinaryDataUniquePtr container;
  tbx::QuadCharUniquePtr fnam('F', 'N', 'A', 'M');
  container->Add(*fnam, static_cast<uint32_t>(truncated.size()), truncated.data());
  tbx::TextUniquePtr path;
  // The name claims 5 units but one byte follows, which unmasks to a single "A".
  EXPECT_THROW(container->GetFNAMData(*path), tbx::GeneralError);
}

TEST(Container, CompactTextsRoundTripWhateverTheyHold) {
  // Longer than 255 units, the most a single length byte can express. The ending adds characters
  // that need different modes, and U+0001, which is itself a tag in the compact form and has to be
  // quoted.
  std::u16string longName(300, u'x');
  longName += u"\u4E2D\u6587\U0001F600\u0001\u00E9\u0416 end";
  // Covers the empty name, plain ASCII, a script without a window, a surrogate pair and a tab,
  // which is a control character but not a tag.
  const std::u16string names[] = {
      u"", u"plain.txt", u"\u65E5\u672C\u8A9E.txt", u"\U0001F600 smile", u"tab\there", longName};
  for (const std::u16string &name : names) {
    tbx::BinaryDataUniquePtr container;
    container->AddFNAMData(*textOf(u"imagemac:/Volumes/Disk/folder/" + name));
    EXPECT_EQ(fileReference(*container), u"imagemac:/Volumes/Disk/folder/" + name);
  }
  tbx::BinaryDataUniquePtr bare;
  // Without a kind or a folder the text is taken as a file name, and reading it back supplies
  // "file:/".
  bare->AddFNAMData(*textOf(u"name.txt"));
  EXPECT_EQ(fileReference(*bare), u"file:/name.txt");
}

TEST(Container, AReferenceIsAContainerWithoutStreamsThatReadsAsPathLines) {
  tbx::DataUniquePtr value;
  // The capital letters of the extension still make this an image, while "/srv/notes" below has no
  // extension and becomes a file.
  tbx_host::setContainerReference(*value, "/data/photos/holiday.JPG");
  EXPECT_EQ(value->GetNativeType(), tbx::Data::kTypeContainer);
  // A reference counts as content although it brings no stream, so emptiness cannot be judged by
  // the stream count.
  EXPECT_FALSE(value->IsEmpty());
  EXPECT_EQ(value->GetBinaryData().GetCount(), 0);
  // The first line holds the bare name and the second the full path, its kind marked with "mac". A
  // return separates them.
  EXPECT_EQ(unitsOf(value->GetAsText()), u"image:holiday.JPG\rimagemac:/data/photos/holiday.JPG");
  tbx_host::setContainerReference(*value, "/srv/notes");
  EXPECT_EQ(unitsOf(value->GetAsText()), u"file:notes\rfilemac:/srv/notes");
  // Converting to text keeps the lines that the reference showed before.
  EXPECT_EQ(value->ConvertData(tbx::Data::kTypeText), tbx::kErrorNone);
  EXPECT_EQ(unitsOf(value->GetAsText()), u"file:notes\rfilemac:/srv/notes");
}

TEST(Container, ANonContainerValueHasAnEmptyContainer) {
  tbx::DataUniquePtr value;
  value->SetAsText(*textOf(u"text"), *tbx::LocaleUniquePtr());
  // Asking a text for its container is allowed and gives one without streams instead of an error.
  EXPECT_EQ(value->GetBinaryData().GetCount(), 0);
}

} // namespace
