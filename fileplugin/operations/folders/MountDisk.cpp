// Mounting a server volume: afp:// and smb:// servers as URLs of the host texts, http:// and
// https:// servers as URLs of the Mac OS Roman strings, any other server name through an
// AppleShare mount record.
#include "fileplugin/operations/folders/MountDisk.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreServices/CoreServices.h>
#include <Foundation/NSObject.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <strings.h>

namespace varnel {

namespace {

// Reads six parameters into buffers that wipe themselves, refuses a call with too few of them or
// without a server, and picks a route by the server's prefix. Both URL routes end in the same
// synchronous mount call, with user name and password passed beside the URL. The third route
// checks the length of each string first, because the record is filled without bounds checks, then
// mounts and wipes the record. Status codes travel back as return values, and mountDiskImpl places
// the final one in the result while itself returning 0.
constexpr int32_t kAfpParameterError = -5019; // afpParmErr: a string too long for its field
constexpr uint32_t kParameterBufferSize = 2000;

// The record's layout: head fields, then the strings, each in a field of fixed size.
constexpr std::size_t kLengthOffset = 0;
constexpr std::size_t kMediaOffset = 4;
constexpr std::size_t kFlagsOffset = 8;
constexpr std::size_t kRetryIntervalOffset = 10;
constexpr std::size_t kRetryCountOffset = 11;
constexpr std::size_t kAuthenticationOffset = 12;
constexpr std::size_t kStringOffsetsOffset = 14;
// Each string field runs up to the next offset and starts with a length byte: the volume has 122 -
// 94 = 28 bytes, so at most 27 for the name. The zone begins where the six two-byte offsets end,
// 14 + 6 * 2 = 26. If a field moves, the length limits in mountServerByName must be worked out
// again.
constexpr int16_t kZoneOffset = 26;
constexpr int16_t kServerOffset = 60;
constexpr int16_t kVolumeOffset = 94;
constexpr int16_t kUserNameOffset = 122;
constexpr int16_t kPasswordOffset = 154;
constexpr int16_t kVolumePasswordOffset = 164;
constexpr int8_t kNameBindingRetryInterval = 7;
constexpr int8_t kNameBindingRetryCount = 5;

// The offsets are written by hand, so these stop the build if one of the four parts from the
// system's own record type.
static_assert(offsetof(AFPVolMountInfo, media) == kMediaOffset);
static_assert(offsetof(AFPVolMountInfo, flags) == kFlagsOffset);
static_assert(offsetof(AFPVolMountInfo, uamType) == kAuthenticationOffset);
static_assert(offsetof(AFPVolMountInfo, zoneNameOffset) == kStringOffsetsOffset);

// The parameters as the caller gave them, Mac OS Roman, wiped when done: they hold a password.
struct MountParameters {
  char switches[kParameterBufferSize] = {};
  char zone[kParameterBufferSize] = {};
  char server[kParameterBufferSize] = {};
  char disk[kParameterBufferSize] = {};
  char userName[kParameterBufferSize] = {};
  char password[kParameterBufferSize] = {};
  MountParameters() = default;
  // Copying is deleted so that passing this by value cannot leave a second password in memory.
  MountParameters(const MountParameters &) = delete;
  MountParameters &operator=(const MountParameters &) = delete;
  // An ordinary memset of an object about to die may be dropped by the optimiser, explicit_bzero
  // may not. It clears all 6 * 2000 bytes, on early returns too.
  ~MountParameters() { explicit_bzero(this, sizeof *this); }
};

bool startsWithIgnoringCase(const char *text, const char *prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// A string object of the text, or none when it is empty.
int32_t optionalString(const tbx::Text &text, NSRef<CFStringRef> &owner) {
  if (text.GetSize() == 0)
    return 0;
  CFStringRef string = nullptr;
  if (int32_t status = textToCFString(text, &string); status != 0)
    return status;
  owner = NSRef<CFStringRef>::adopt(string);
  return 0;
}

int32_t mountServerUrl(const tbx::DataVect &parameters) {
  tbx::TextUniquePtr url, disk, userName, password;
  // Starts at the server, past the switches (0) and the zone (1). The values are read again as
  // texts because mountDisk's copies are Mac OS Roman, which cannot hold every character.
  uint32_t cursor = 2;
  getParamAsText(parameters, *url, &cursor);
  getParamAsText(parameters, *disk, &cursor);
  getParamAsText(parameters, *userName, &cursor);
  getParamAsText(parameters, *password, &cursor);
  const uint32_t length = url->GetSize();
  uint16_t last = 0;
  if (length > 0)
    url->GetUnicode(&last, length - 1, 1);
  if (last != u'/')
    appendByteAsChar('/', *url, kEncodingMacRoman);
  if (disk->GetSize() == 0)
    return kParameterError;
  url->AppendText(*disk);
  CFStringRef string = nullptr;
  if (int32_t status = textToCFString(*url, &string); status != 0)
    return status;
  const auto urlText = NSRef<CFStringRef>::adopt(string);
  NSRef<CFStringRef> user, secret;
  if (int32_t status = optionalString(*userName, user); status != 0)
    return status;
  if (int32_t status = optionalString(*password, secret); status != 0)
    return status;
  // Escapes the caller already wrote are decoded before all are written anew: "My%20Disk" becomes
  // "My Disk" and then "My%20Disk" again. Encoding it straight away would turn its "%" into "%25".
  const auto unescaped =
      NSRef<CFStringRef>::adopt(CFURLCreateStringByReplacingPercentEscapesUsingEncoding(
          nullptr, urlText.get(), CFSTR(""), kCFStringEncodingUTF8));
  if (!unescaped)
    return kConversionEmptyError;
  const auto escaped = NSRef<CFStringRef>::adopt(CFURLCreateStringByAddingPercentEscapes(
      nullptr, unescaped.get(), nullptr, nullptr, kCFStringEncodingUTF8));
  if (!escaped)
    return kConversionEmptyError;
  const auto address =
      NSRef<CFURLRef>::adopt(CFURLCreateWithString(nullptr, escaped.get(), nullptr));
  if (!address)
    return kConversionEmptyError;
  return FSMountServerVolumeSync(address.get(), nullptr, user.get(), secret.get(), nullptr, 0);
}

CFStringRef newRomanString(const char *text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text),
                                 static_cast<CFIndex>(std::strlen(text)), kCFStringEncodingMacRoman,
                                 false);
}

int32_t mountHttpServer(const MountParameters &given) {
  std::string url = given.server;
  if (url.empty() || url.back() != '/')
    url += '/';
  // A server of 1000 bytes without a final slash and a disk of 998 give 1000 + 1 + 998 = 1999,
  // which still leaves room for a terminator; one byte more is refused below.
  url += given.disk;
  // The URL is built in a buffer of the parameters' size: what does not fit is refused.
  if (url.size() >= kParameterBufferSize)
    return kParameterError;
  const auto text = NSRef<CFStringRef>::adopt(newRomanString(url.c_str()));
  if (!text)
    return kConversionEmptyError;
  const auto escaped = NSRef<CFStringRef>::adopt(CFURLCreateStringByAddingPercentEscapes(
      nullptr, text.get(), nullptr, nullptr, kCFStringEncodingUTF8));
  if (!escaped)
    return kConversionEmptyError;
  const auto address =
      NSRef<CFURLRef>::adopt(CFURLCreateWithString(nullptr, escaped.get(), nullptr));
  if (!address)
    return kConversionEmptyError;
  NSRef<CFStringRef> user, secret;
  if (given.userName[0])
    user = NSRef<CFStringRef>::adopt(newRomanString(given.userName));
  if (given.password[0])
    secret = NSRef<CFStringRef>::adopt(newRomanString(given.password));
  return FSMountServerVolumeSync(address.get(), nullptr, user.get(), secret.get(), nullptr, 0);
}

int32_t mountServerByName(MountParameters &given) {
  // Tested ahead of the http branch, so a zone of 32 bytes or more is refused even for a URL,
  // which does not use it.
  if (std::strlen(given.zone) >= 32)
    return kAfpParameterError;
  if (startsWithIgnoringCase(given.server, "http://") ||
      startsWithIgnoringCase(given.server, "https://"))
    return mountHttpServer(given);
  if (std::strlen(given.server) > 27)
    return kAfpParameterError;
  std::size_t diskLength = std::strlen(given.disk);
  if (diskLength == 0)
    return kParameterError;
  // The colon goes before the length is tested, so a name of 27 bytes plus a colon is accepted.
  // This changes the caller's buffer, hence the parameter that is not const.
  if (given.disk[diskLength - 1] == ':')
    given.disk[--diskLength] = '\0';
  if (diskLength > 27)
    return kAfpParameterError;
  if (std::strlen(given.userName) >= 32 || std::strlen(given.password) > 8)
    return kAfpParameterError;
  // Two-way encryption stands unless a switch asks for another kind. The plain switch is looked at
  // first, so it wins when both are given.
  AfpPasswordKind kind = AfpPasswordKind::twoWayEncrypted;
  if (hasSwitch(given.switches, "PlainPassword"))
    kind = AfpPasswordKind::plain;
  else if (hasSwitch(given.switches, "OneWayEncryptPassword"))
    kind = AfpPasswordKind::oneWayEncrypted;
  unsigned char record[kAfpMountRecordSize];
  buildAfpMountRecord(given.zone, given.server, given.disk, given.userName, given.password, kind,
                      record);
  const OSErr status = FSVolumeMount(record, nullptr);
  // The record holds the password as well, so it is wiped whether or not the mount succeeded.
  explicit_bzero(record, sizeof record);
  // A volume that is already mounted counts as success.
  return status == afpAlreadyMounted ? 0 : status;
}

int32_t mountDisk(int16_t id, const tbx::DataVect &parameters) {
  if (parameters.Size() <= 3)
    return kParameterError;
  MountParameters given;
  uint32_t cursor = 0;
  for (char *buffer :
       {given.switches, given.zone, given.server, given.disk, given.userName, given.password})
    getParamAsCString(parameters, buffer, kParameterBufferSize, &cursor, kEncodingNative);
  // The drive-letter choice (a switch, or the step's last parameter) means nothing here.
  if (id == kMountDiskStepId)
    readParamInteger(parameters, &cursor);
  if (given.server[0] == '\0')
    return kParameterError;
  if (startsWithIgnoringCase(given.server, "afp://") ||
      startsWithIgnoringCase(given.server, "smb://"))
    return mountServerUrl(parameters);
  return mountServerByName(given);
}

void putNative16(unsigned char *at, int16_t value) {
  // The record is a byte array with no promised alignment, so the value is copied in rather than
  // stored through a pointer; it keeps the machine's own byte order.
  std::memcpy(at, &value, sizeof value);
}

void putLengthPrefixed(unsigned char *at, const char *text) {
  // The text must fit its field and its length one byte; neither is tested here. "disk" is written
  // as the byte 4 and four letters, with no terminator.
  const std::size_t length = std::strlen(text);
  at[0] = static_cast<unsigned char>(length);
  std::memcpy(at + 1, text, length);
}

} // namespace

void buildAfpMountRecord(const char *zone, const char *server, const char *volume,
                         const char *userName, const char *password, AfpPasswordKind kind,
                         unsigned char (&record)[kAfpMountRecordSize]) {
  // Bytes left unwritten must be 0: the volume password gets an offset below but no string, and
  // its zero length byte makes it empty.
  std::memset(record, 0, sizeof record);
  putNative16(record + kLengthOffset, static_cast<int16_t>(kAfpMountRecordSize));
  const OSType media = AppleShareMediaType;
  std::memcpy(record + kMediaOffset, &media, sizeof media);
  putNative16(record + kFlagsOffset, volMountNoLoginMsgFlag);
  record[kRetryIntervalOffset] = kNameBindingRetryInterval;
  record[kRetryCountOffset] = kNameBindingRetryCount;
  // Without a password no authentication is asked for, whatever the kind, even when a user name is
  // given.
  int16_t method = kNoUserAuthentication;
  if (password[0])
    method = kind == AfpPasswordKind::plain             ? kPassword
             : kind == AfpPasswordKind::oneWayEncrypted ? kEncryptPassword
                                                        : kTwoWayEncryptPassword;
  putNative16(record + kAuthenticationOffset, method);
  const int16_t offsets[] = {kZoneOffset,     kServerOffset,   kVolumeOffset,
                             kUserNameOffset, kPasswordOffset, kVolumePasswordOffset};
  for (std::size_t index = 0; index < 6; ++index)
    putNative16(record + kStringOffsetsOffset + 2 * index, offsets[index]);
  // An empty zone means the server's own.
  putLengthPrefixed(record + kZoneOffset, zone[0] ? zone : "*");
  putLengthPrefixed(record + kServerOffset, server);
  putLengthPrefixed(record + kVolumeOffset, volume);
  putLengthPrefixed(record + kUserNameOffset, userName);
  putLengthPrefixed(record + kPasswordOffset, password);
}

int32_t mountDiskImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                      tbx::Data &result) {
  setStatusInLocaleOfFirst(mountDisk(id, parameters), parameters, result);
  return 0;
}

} // namespace varnel
