// Mounting server volumes and ejecting volumes through the desktop's mount service, run as an
// argument vector with the credentials on its standard input.
#include "FileManagerInternal.h"

#include <CoreFoundation/CFChildSignals.h>
#include <CoreFoundation/CFVolumes.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Turns mount and eject requests into runs of an external program and maps the way each run ended
// to a status code. Both mount entry points convert their input to UTF-8 and meet in mountUrl,
// which passes the URL as an argument and the user and password as two lines of input. Volume
// numbers are positions in the list from CFCopyVisibleVolumes, so a number stays meaningful only
// while that list keeps its order.
extern char **environ;

namespace {

// ran stays false until the child has been started and reaped; exitStatus is -1 when a signal
// ended it.
struct ServiceAnswer {
  bool ran = false;
  int exitStatus = -1;
  std::string errorOutput;
};

// Wipes a buffer that held a password before it is released.
struct SecretText {
  std::string bytes;
  SecretText() = default;
  // Copying is deleted because each copy would be another buffer holding the password.
  SecretText(const SecretText &) = delete;
  SecretText &operator=(const SecretText &) = delete;
  ~SecretText() {
    if (!bytes.empty())
      explicit_bzero(bytes.data(), bytes.size());
  }
};

std::string mountServiceProgram() {
  const char *setting = std::getenv("TBX_MOUNT_SERVICE");
  return setting && *setting ? setting : "gio";
}

// Owns one descriptor, with -1 for none. Two copies would both close the same number, so pass it
// by reference.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0)
      close(fd);
  }
  void reset() {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
};

// Runs the service with the arguments after its name. The input goes through a socket rather
// than a pipe, so that a service that exits without reading it cannot raise SIGPIPE here.
ServiceAnswer runMountService(const std::vector<std::string> &arguments, const std::string &input) {
  ServiceAnswer answer;
  int inputPair[2];
  // Close-on-exec keeps our ends out of the child, which receives just the duplicates made below.
  // If it inherited our end of the socket, it would never see the end of its input.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
    return answer;
  Descriptor ourInput{inputPair[0]}, theirInput{inputPair[1]};
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0)
    return answer;
  Descriptor ourErrors{errorPipe[0]}, theirErrors{errorPipe[1]};

  const std::string program = mountServiceProgram();
  // The vector borrows the characters of program and arguments, so both must stay unchanged until
  // the spawn returns.
  std::vector<char *> vector{const_cast<char *>(program.c_str())};
  for (const std::string &argument : arguments)
    vector.push_back(const_cast<char *>(argument.c_str()));
  vector.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirInput.fd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, theirErrors.fd, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  CFSpawnAttributesSetDefaultSignals(&attributes);
  pid_t child = 0;
  // The program is looked up in PATH when its name has no slash. The error is the return value,
  // not errno.
  const int spawnError =
      posix_spawnp(&child, program.c_str(), &actions, &attributes, vector.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held theirErrors open, the read loop below
  // would never reach the end of the pipe.
  theirInput.reset();
  theirErrors.reset();
  if (spawnError != 0)
    return answer;

  // One send may take only part of the input, so the loop goes on from the bytes accepted. A
  // service that stops reading ends the loop without an error; its exit status decides the
  // outcome.
  for (size_t sent = 0; sent < input.size();) {
    const ssize_t count = send(ourInput.fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    sent += static_cast<size_t>(count);
  }
  // Closing our end marks the end of the input. A service that reads until then would otherwise
  // wait for us while we wait for its error output.
  ourInput.reset();

  char buffer[4096];
  for (;;) {
    const ssize_t count = read(ourErrors.fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    // Output past the limit is still read but dropped, so that the child does not block on a full
    // pipe. The size is tested before appending, so the text can reach 65535 + 4096 bytes.
    if (answer.errorOutput.size() < 65536)
      answer.errorOutput.append(buffer, static_cast<size_t>(count));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return answer;
  }
  answer.ran = true;
  answer.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return answer;
}

// The phrase must be given in lower case, since only the text is lowered.
bool mentions(const std::string &text, const char *phrase) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(phrase) != std::string::npos;
}

// Exit status 0 is success whatever was printed. Otherwise the error text is searched, and "busy"
// wins when both phrases occur.
OSStatus statusOfAnswer(const ServiceAnswer &answer) {
  if (!answer.ran)
    return ioErr;
  if (answer.exitStatus == 0)
    return noErr;
  if (mentions(answer.errorOutput, "busy"))
    return fBsyErr;
  if (mentions(answer.errorOutput, "already mounted"))
    return afpAlreadyMounted;
  return ioErr;
}

std::string utf8Of(CFStringRef string) {
  if (!string)
    return {};
  // Room for the longest UTF-8 form of the string and its terminator; the unused tail is cut off
  // when the result is built.
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  SecretText buffer;
  buffer.bytes.assign(static_cast<size_t>(capacity), '\0');
  if (!CFStringGetCString(string, buffer.bytes.data(), capacity, kCFStringEncodingUTF8))
    return {};
  return std::string(buffer.bytes.c_str());
}

// A line of the credentials may not hold a line break of its own.
bool isOneLine(const std::string &text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

OSStatus mountUrl(const std::string &url, const std::string &user, const std::string &password,
                  FSVolumeRefNum *mountedVolumeRefNum) {
  // Cleared before any check, so a failed mount, or a volume not found in the list, leaves 0.
  if (mountedVolumeRefNum)
    *mountedVolumeRefNum = 0;
  if (url.empty() || !isOneLine(user) || !isOneLine(password))
    return paramErr;
  SecretText input;
  // Without credentials nothing is sent and the service meets the end of its input at once. A user
  // "ann" without a password sends "ann" and then an empty line.
  if (!user.empty() || !password.empty())
    input.bytes = user + "\n" + password + "\n";
  const OSStatus status = statusOfAnswer(runMountService({"mount", url}, input.bytes));
  if (status == noErr && mountedVolumeRefNum) {
    // The service chooses the mount point; a volume named after the URL's last component that
    // shows in the list is taken to be it.
    const std::string last = url.substr(url.find_last_of('/') + 1);
    const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
    // Entry 0 is not considered, and the last match wins. The number is -100 minus the index, so
    // index 2 becomes -102; FSEjectVolumeSync reverses this.
    for (size_t index = 1; index < volumes.size(); ++index)
      if (!last.empty() && volumes[index].name == last)
        *mountedVolumeRefNum = static_cast<FSVolumeRefNum>(-100 - static_cast<int>(index));
  }
  return status;
}

// A length-prefixed string at an offset of the record, or false when it lies outside.
bool recordString(const UInt8 *record, SInt16 length, SInt16 offset, std::string *out) {
  if (offset <= 0 || offset >= length)
    return false;
  const UInt8 count = record[offset];
  // The sum is computed as int, so it cannot overflow SInt16. With length 60 and offset 50, a
  // count of 9 just fits and 10 does not.
  if (offset + 1 + count > length)
    return false;
  out->assign(reinterpret_cast<const char *>(record + offset + 1), count);
  return true;
}

// Escapes everything of a URL part but the unreserved characters.
std::string escapedUrlPart(const std::string &text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : text) {
    if (std::isalnum(byte) || std::strchr("-._~", byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      // The high four bits come first: a space (0x20) becomes "%20". A slash becomes "%2F", so a
      // name cannot add a path component.
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    }
  }
  return out;
}

} // namespace

OSStatus FSMountServerVolumeSync(CFURLRef url, CFURLRef mountDirectory, CFStringRef user,
                                 CFStringRef password, FSVolumeRefNum *mountedVolumeRefNum,
                                 OptionBits) {
  // A chosen mount directory is refused because the service picks the mount point itself.
  if (!url || mountDirectory)
    return paramErr;
  SecretText secret;
  secret.bytes = utf8Of(password);
  return mountUrl(utf8Of(CFURLGetString(url)), utf8Of(user), secret.bytes, mountedVolumeRefNum);
}

OSErr FSVolumeMount(const void *volumeMountInfo, FSVolumeRefNum *mountedVolumeRefNum) {
  if (!volumeMountInfo)
    return paramErr;
  const auto *head = static_cast<const AFPVolMountInfo *>(volumeMountInfo);
  const auto *record = static_cast<const UInt8 *>(volumeMountInfo);
  // The cast keeps the comparison signed, so a negative length is refused instead of turning into
  // a huge unsigned value. The offsets are bounded by length, so the caller must supply that many
  // readable bytes.
  if (head->media != AppleShareMediaType ||
      head->length < static_cast<SInt16>(sizeof(AFPVolMountInfo)))
    return paramErr;
  std::string server, volume, user;
  SecretText password;
  // User and password may be empty strings, but their offsets must still lie inside the record.
  if (!recordString(record, head->length, head->serverNameOffset, &server) ||
      !recordString(record, head->length, head->volNameOffset, &volume) ||
      !recordString(record, head->length, head->userNameOffset, &user) ||
      !recordString(record, head->length, head->userPasswordOffset, &password.bytes) ||
      server.empty() || volume.empty())
    return paramErr;
  // The strings are Mac OS Roman; a URL wants UTF-8.
  auto utf8OfRoman = [](const std::string &roman) {
    CFStringRef string = CFStringCreateWithBytes(
        nullptr, reinterpret_cast<const UInt8 *>(roman.data()), static_cast<CFIndex>(roman.size()),
        kCFStringEncodingMacRoman, false);
    std::string utf8 = utf8Of(string);
    // A failed conversion gives an empty string; the test is needed because CFRelease does not
    // accept null.
    if (string)
      CFRelease(string);
    return utf8;
  };
  SecretText passwordUtf8;
  passwordUtf8.bytes = utf8OfRoman(password.bytes);
  const std::string url =
      "afp://" + escapedUrlPart(utf8OfRoman(server)) + "/" + escapedUrlPart(utf8OfRoman(volume));
  return static_cast<OSErr>(
      mountUrl(url, utf8OfRoman(user), passwordUtf8.bytes, mountedVolumeRefNum));
}

OSStatus FSEjectVolumeSync(FSVolumeRefNum volume, OptionBits, pid_t *dissenter) {
  if (dissenter)
    *dissenter = 0;
  const std::vector<CFVisibleVolume> volumes = CFCopyVisibleVolumes();
  // Volume -102 gives index 2. Numbers above -100 give a negative index and are refused with those
  // past the end of the list.
  const int index = -100 - static_cast<int>(volume);
  if (index < 0 || static_cast<size_t>(index) >= volumes.size())
    return nsvErr;
  return statusOfAnswer(runMountService({"mount", "-u", volumes[index].mountPoint}, {}));
}
