// The Apple Event Manager stand-in: descriptors and coercions, events built from AEBuild format
// strings, object specifiers, and the in-process Finder's comment events on real files.
#include "tests/support/ScratchEnvironment.h"

#include <CoreServices/CoreServices.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/xattr.h>

namespace {

namespace fs = std::filesystem;

constexpr OSType kFinder = TBXFourCharCode("MACS");

// Owns one descriptor and disposes of it when it goes out of scope. It starts as a null
// descriptor, so one that was never filled can be disposed of too. The overloaded & lets it be
// passed directly as an output argument. Fill each object once and do not copy it: a copy would
// dispose of the same data a second time.
struct Desc {
  AEDesc desc{typeNull, nullptr};
  ~Desc() { AEDisposeDesc(&desc); }
  AEDesc *operator&() { return &desc; }
};

// The descriptor's size is in bytes, so it is halved for UTF-16 units and doubled again for the
// copy. The text carries no terminator.
std::u16string unitsOf(const AEDesc &desc) {
  std::u16string units(static_cast<size_t>(AEGetDescDataSize(&desc)) / 2, u'\0');
  AEGetDescData(&desc, units.data(), static_cast<Size>(units.size() * 2));
  return units;
}

// Reads a four-byte code from a record. The wildcard type takes the item as it is stored, so the
// same helper serves type codes and enumerated ones.
FourCharCode codeOf(const AEDesc &record, AEKeyword key) {
  Desc item;
  FourCharCode code = 0;
  EXPECT_EQ(AEGetKeyDesc(&record, key, typeWildCard, &item), noErr);
  AEGetDescData(&item.desc, &code, sizeof code);
  return code;
}

// The path's leading slash becomes the colon after the volume name: "/tmp/note.txt" gives
// "Macintosh HD:tmp:note.txt". No colon is added at the end, so callers append the one that a
// folder's path needs.
std::string hfsOf(const fs::path &path) {
  std::string hfs = "Macintosh HD";
  for (char byte : path.string())
    hfs.push_back(byte == '/' ? ':' : byte);
  return hfs;
}

// A Finder item specifier of that class and HFS path.
void itemSpecifier(DescType itemClass, const std::string &hfsPath, AEDesc *specifier) {
  CFStringRef path = CFStringCreateWithCString(nullptr, hfsPath.c_str(), kCFStringEncodingUTF8);
  std::u16string units(static_cast<size_t>(CFStringGetLength(path)), u'\0');
  CFStringGetCharacters(path, CFRangeMake(0, CFStringGetLength(path)),
                        reinterpret_cast<UniChar *>(units.data()));
  CFRelease(path);
  // The container stays a null descriptor, which stands for the application itself as the
  // outermost container.
  Desc name, container;
  ASSERT_EQ(AECreateDesc(typeUnicodeText, units.data(), static_cast<Size>(units.size() * 2), &name),
            noErr);
  // The false argument leaves the input descriptors to the caller. With true, they would be
  // disposed of here and again by their destructors.
  ASSERT_EQ(CreateObjSpecifier(itemClass, &container.desc, formName, &name.desc, false, specifier),
            noErr);
}

// Sends a comment event to the Finder: the send status and the reply's error number.
std::pair<OSErr, SInt16> sendComment(AEEventID id, const AEDesc &item, const std::u16string *text,
                                     std::u16string *answer = nullptr) {
  Desc event, reply, comment;
  OSStatus built = 0;
  // With a text this builds a set event, without one a get event. Each @ in the format takes the
  // next descriptor pointer from the arguments, so their order must match: the item for from, then
  // the comment for data.
  if (text) {
    AECreateDesc(typeUnicodeText, text->data(), static_cast<Size>(text->size() * 2), &comment);
    built = AEBuildAppleEvent(
        kAECoreSuite, id, typeApplSignature, &kFinder, sizeof kFinder, kAutoGenerateReturnID,
        kAnyTransactionID, &event, nullptr,
        "'----':obj {form:prop,want:type(prop),seld:type(comt),from:(@)},data:(@)", &item,
        &comment.desc);
  } else {
    built =
        AEBuildAppleEvent(kAECoreSuite, id, typeApplSignature, &kFinder, sizeof kFinder,
                          kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr,
                          "'----':obj {form:prop,want:type(prop),seld:type(comt),from:(@)}", &item);
  }
  EXPECT_EQ(built, noErr);
  const OSErr sent = AESend(&event.desc, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout,
                            nullptr, nullptr);
  // Starts at 0 so that a reply without an error number reads as success. The send status is
  // returned separately, because an event can be delivered and still be refused in its reply.
  SInt16 number = 0;
  AEGetParamPtr(&reply.desc, keyErrorNumber, typeSInt16, nullptr, &number, sizeof number, nullptr);
  // The answer is assigned only when the reply has a direct object, so a caller can preset it to
  // tell an empty comment from no comment at all.
  if (answer) {
    Desc direct;
    if (AEGetParamDesc(&reply.desc, keyDirectObject, typeUnicodeText, &direct) == noErr)
      *answer = unitsOf(direct.desc);
  }
  return {sent, number};
}

class AppleEventsTest : public ::testing::Test {
protected:
  // The Finder's state outlives a single test, so each one starts with it running, no recorded
  // events and no store failure left armed.
  void SetUp() override {
    TBXFinderSetRunning(true);
    TBXClearFinderEvents();
    TBXFinderFailNextCommentStore(noErr);
  }
  // A test that stops the Finder may return early from a failed assertion, so it is started again
  // here.
  void TearDown() override { TBXFinderSetRunning(true); }
  tbx_test::ScratchEnvironment environment{"UTC"};
  // Must stay below environment, since members are initialized in the order they are declared. The
  // folder has to exist already, or canonical throws.
  fs::path root = fs::canonical(environment.temporary());
};

TEST_F(AppleEventsTest, DescriptorsCopyTheirDataAndCoerceTextAndIntegers) {
  const std::u16string text = u"Grüße 日本";
  Desc units, utf8, back, number, wide;
  ASSERT_EQ(AECreateDesc(typeUnicodeText, text.data(), static_cast<Size>(text.size() * 2), &units),
            noErr);
  ASSERT_EQ(AECoerceDesc(&units.desc, typeUTF8Text, &utf8), noErr);
  std::string bytes(static_cast<size_t>(AEGetDescDataSize(&utf8.desc)), '\0');
  AEGetDescData(&utf8.desc, bytes.data(), static_cast<Size>(bytes.size()));
  EXPECT_EQ(bytes, "Grüße 日本");
  ASSERT_EQ(AECoerceDesc(&utf8.desc, typeUnicodeText, &back), noErr);
  EXPECT_EQ(unitsOf(back.desc), text);

  // A negative value shows that widening keeps the sign: read as unsigned, the same 16 bits would
  // give 63808.
  const SInt16 small = -1728;
  ASSERT_EQ(AECreateDesc(typeSInt16, &small, sizeof small, &number), noErr);
  ASSERT_EQ(AECoerceDesc(&number.desc, typeSInt32, &wide), noErr);
  SInt32 value = 0;
  AEGetDescData(&wide.desc, &value, sizeof value);
  EXPECT_EQ(value, -1728);
  Desc refused;
  EXPECT_EQ(AECoerceDesc(&number.desc, typeUnicodeText, &refused), errAECoercionFail);
  EXPECT_EQ(refused.desc.descriptorType, typeNull);
}

TEST_F(AppleEventsTest, TheBuilderReadsTheFormatIntoNestedRecords) {
  Desc item, event, direct, from;
  itemSpecifier(cFolder, "Disk:Folder:", &item.desc);
  // The specifier passed for (@) must arrive whole as the nested container. 70000 does not fit in
  // 16 bits, so a builder that stored short integers would lose it, and the spacing after colons
  // and commas varies on purpose.
  ASSERT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &kFinder, sizeof kFinder,
                              kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr,
                              "'----':obj {form:prop,want:type(prop),seld:type(comt),from:(@)}, "
                              "numb: 70000, shrt:-3",
                              &item.desc),
            noErr);
  ASSERT_EQ(AEGetParamDesc(&event.desc, keyDirectObject, typeWildCard, &direct), noErr);
  EXPECT_EQ(direct.desc.descriptorType, typeObjectSpecifier);
  EXPECT_EQ(codeOf(direct.desc, keyAEKeyForm), formPropertyID);
  EXPECT_EQ(codeOf(direct.desc, keyAEDesiredClass), cProperty);
  EXPECT_EQ(codeOf(direct.desc, keyAEKeyData), pComment);
  ASSERT_EQ(AEGetKeyDesc(&direct.desc, keyAEContainer, typeWildCard, &from), noErr);
  EXPECT_EQ(codeOf(from.desc, keyAEDesiredClass), cFolder);
  EXPECT_EQ(codeOf(from.desc, keyAEKeyForm), formName);
  SInt32 number = 0;
  DescType type = 0;
  EXPECT_EQ(AEGetParamPtr(&event.desc, TBXFourCharCode("numb"), typeSInt32, &type, &number,
                          sizeof number, nullptr),
            noErr);
  EXPECT_EQ(number, 70000);
  SInt16 shortNumber = 0;
  EXPECT_EQ(AEGetParamPtr(&event.desc, TBXFourCharCode("shrt"), typeSInt16, &type, &shortNumber,
                          sizeof shortNumber, nullptr),
            noErr);
  EXPECT_EQ(shortNumber, -3);
  AEEventClass eventClass = 0;
  AEGetAttributePtr(&event.desc, keyEventClassAttr, typeType, nullptr, &eventClass,
                    sizeof eventClass, nullptr);
  EXPECT_EQ(eventClass, kAECoreSuite);

  // In order: a keyword without its colon, a record left open, a keyword of more than four
  // characters, a comma with nothing after it, and a second value without a comma. Each must leave
  // the output a null descriptor.
  for (const char *broken : {"'----' obj {}", "key:{a:1", "toolong:1", "a:1,", "a:1 b"}) {
    Desc failed;
    AEBuildError error{};
    EXPECT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &kFinder,
                                sizeof kFinder, kAutoGenerateReturnID, kAnyTransactionID, &failed,
                                &error, broken),
              errAEBuildSyntaxError)
        << broken;
    EXPECT_EQ(failed.desc.descriptorType, typeNull) << broken;
  }
}

TEST_F(AppleEventsTest, TheFinderKeepsCommentsInTheUserAttribute) {
  tbx_test::writeFile(root / "note.txt", "x");
  fs::create_directories(root / "a folder");
  Desc file, folder, folderAsFile, missing;
  itemSpecifier(cFile, hfsOf(root / "note.txt"), &file.desc);
  itemSpecifier(cFolder, hfsOf(root / "a folder") + ":", &folder.desc);
  // Names an existing folder, but as a file and without the closing colon. The item's class has to
  // match what is on disk, so this gets the same error as a missing item.
  itemSpecifier(cFile, hfsOf(root / "a folder"), &folderAsFile.desc);
  itemSpecifier(cFile, hfsOf(root / "missing.txt"), &missing.desc);

  const std::u16string comment = u"Ça va? 日本語";
  EXPECT_EQ(sendComment(kAESetData, file.desc, &comment), std::make_pair(noErr, SInt16{0}));
  // getxattr adds no terminator. The zeroed buffer supplies it, as the comment takes 17 bytes in
  // UTF-8.
  char stored[64] = {};
  ASSERT_GT(getxattr((root / "note.txt").c_str(), "user.xdg.comment", stored, sizeof stored), 0);
  EXPECT_STREQ(stored, "Ça va? 日本語");
  std::u16string answer;
  EXPECT_EQ(sendComment(kAEGetData, file.desc, nullptr, &answer), std::make_pair(noErr, SInt16{0}));
  EXPECT_EQ(answer, comment);

  EXPECT_EQ(sendComment(kAESetData, folder.desc, &comment), std::make_pair(noErr, SInt16{0}));
  EXPECT_EQ(sendComment(kAEGetData, folderAsFile.desc, nullptr).second, errAENoSuchObject);
  EXPECT_EQ(sendComment(kAESetData, missing.desc, &comment).second, errAENoSuchObject);

  // An empty comment removes the attribute; reading it then answers an empty text.
  const std::u16string empty;
  EXPECT_EQ(sendComment(kAESetData, file.desc, &empty), std::make_pair(noErr, SInt16{0}));
  EXPECT_LT(getxattr((root / "note.txt").c_str(), "user.xdg.comment", nullptr, 0), 0);
  // Preset so that the check below fails if the reply carries no text at all, rather than an empty
  // one.
  answer = u"unchanged";
  EXPECT_EQ(sendComment(kAEGetData, file.desc, nullptr, &answer).second, 0);
  EXPECT_EQ(answer, u"");

  // A failed store answers its error in the reply and leaves the comment as it was.
  const std::u16string first = u"first", second = u"second";
  sendComment(kAESetData, file.desc, &first);
  TBXFinderFailNextCommentStore(dskFulErr);
  EXPECT_EQ(sendComment(kAESetData, file.desc, &second).second, dskFulErr);
  sendComment(kAEGetData, file.desc, nullptr, &answer);
  EXPECT_EQ(answer, first);

  // The events are recorded in sending order: 0 sets the file's comment, 1 reads it back and 2
  // sets the folder's. Adding a send before these shifts the indexes below.
  const auto events = TBXCopyFinderEvents();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].eventID, kAESetData);
  EXPECT_EQ(events[0].itemClass, cFile);
  EXPECT_EQ(events[0].comment, "Ça va? 日本語");
  EXPECT_EQ(events[2].itemClass, cFolder);
  EXPECT_EQ(events[2].itemPath, hfsOf(root / "a folder") + ":");
}

TEST_F(AppleEventsTest, NoFinderNoDelivery) {
  tbx_test::writeFile(root / "note.txt", "x");
  Desc file;
  itemSpecifier(cFile, hfsOf(root / "note.txt"), &file.desc);
  TBXFinderSetRunning(false);
  const std::u16string comment = u"lost";
  // With no Finder running the send itself fails, so the status is checked instead of the reply's
  // number. The event must leave neither an attribute nor a record behind.
  EXPECT_EQ(sendComment(kAESetData, file.desc, &comment).first, procNotFound);
  EXPECT_LT(getxattr((root / "note.txt").c_str(), "user.xdg.comment", nullptr, 0), 0);
  EXPECT_TRUE(TBXCopyFinderEvents().empty());

  // Another signature is no application here.
  Desc event, reply;
  const OSType other = TBXFourCharCode("ttxt");
  ASSERT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &other, sizeof other,
                              kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr, ""),
            noErr);
  // The Finder runs again before this send, so procNotFound can only come from the other
  // signature.
  TBXFinderSetRunning(true);
  EXPECT_EQ(AESend(&event.desc, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                   nullptr),
            procNotFound);
}

} // namespace
