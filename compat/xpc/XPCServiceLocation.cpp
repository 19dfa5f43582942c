// Finding services: the private socket folder, the start lock and the services folder.
#include "XPCServiceLocation.h"

#include <CoreFoundation/CFBundle.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/UserPrivateFolder.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tbx_xpc {
namespace {

// An empty result stands for no value: a null string gives it, and so does one whose UTF-8 form,
// terminator included, does not fit the 4096 bytes of the buffer. privateServiceFolder turns it
// into an error, and serviceExecutable simply finds no match with the name it looks for.
std::string stringOf(CFStringRef string) {
  if (!string)
    return {};
  char buffer[4096];
  return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

} // namespace

// The socket and lock paths are both built on this folder, and the choice depends on the
// environment, so a service and its clients need the same XDG_RUNTIME_DIR and temporary folder to
// meet.
std::optional<std::string> privateServiceFolder(std::string &error) {
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string ignored;
    // A runtime folder that is not private is no error, only a reason to try the temporary folder,
    // so its explanation is dropped. Once the runtime folder qualifies, the answer is final: a
    // failure inside it is returned to the caller and the temporary folder is not tried.
    if (TBXIsUserPrivateFolder(runtime, ignored))
      return TBXUserPrivateFolder(runtime, "tbx-xpc", error);
  }
  NSRef<CFStringRef> temporary = NSTemporaryDirectory();
  std::string base = stringOf(temporary.get());
  if (base.empty()) {
    error = "no private temporary folder for this user";
    return std::nullopt;
  }
  // $TMPDIR may be shared with other users: the name carries the user's id.
  return TBXUserPrivateFolder(base, "tbx-xpc-" + std::to_string(geteuid()), error);
}

// The name goes in unchanged: folder /run/user/1000/tbx-xpc and name org.example.convert give
// /run/user/1000/tbx-xpc/org.example.convert.socket. The whole path must fit a Unix socket
// address, which addressOf checks.
std::string serviceSocketPath(const std::string &folder, const std::string &name) {
  return folder + "/" + name + ".socket";
}

// A file apart from the socket, because the socket is unlinked and bound anew while the lock is
// held, and flock excludes only processes that opened the same file.
std::string serviceLockPath(const std::string &folder, const std::string &name) {
  return folder + "/" + name + ".lock";
}

std::string servicesFolder() {
  if (const char *override = std::getenv("TBX_XPC_SERVICES_DIR"); override && *override)
    return override;
  // Asking for the address of a function in this library yields the file that contains it,
  // whichever program has loaded it.
  Dl_info library{};
  if (dladdr(reinterpret_cast<void *>(&servicesFolder), &library) == 0 || !library.dli_fname)
    return {};
  // The loader may report a relative path, and two parents can be taken reliably only from an
  // absolute one. For /opt/build/lib/libxpc.so the first parent is /opt/build/lib, the second
  // /opt/build, and the result /opt/build/libexec.
  std::filesystem::path path = std::filesystem::absolute(library.dli_fname);
  return (path.parent_path().parent_path() / "libexec").string();
}

std::optional<std::string> serviceExecutable(const std::string &name, std::string &error) {
  std::string folder = servicesFolder();
  std::error_code failure;
  // With an error code the iterator reports a missing or unreadable folder here instead of
  // throwing, so the caller gets a reason in error.
  std::filesystem::directory_iterator entries(folder, failure);
  if (failure) {
    error = "cannot read the services folder " + folder + ": " + failure.message();
    return std::nullopt;
  }
  for (const auto &entry : entries) {
    // An entry whose kind cannot be determined counts as no directory and is passed over; it does
    // not end the search.
    if (entry.path().extension() != ".xpc" || !entry.is_directory(failure))
      continue;
    std::string path = entry.path().string();
    auto url = NSRef<CFURLRef>::adopt(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(path.data()), static_cast<CFIndex>(path.size()),
        true));
    auto bundle = NSRef<CFBundleRef>::adopt(url ? CFBundleCreate(nullptr, url.get()) : nullptr);
    // The identifier inside the bundle decides, not its file name. The first match in directory
    // order wins, and that order is unspecified, so identifiers should be unique within the
    // folder.
    if (!bundle || stringOf(CFBundleGetIdentifier(bundle.get())) != name)
      continue;
    auto executable = NSRef<CFURLRef>::adopt(CFBundleCopyExecutableURL(bundle.get()));
    UInt8 buffer[4096];
    // A matching bundle without a usable executable does not end the search: the loop goes on, and
    // if nothing else matches the caller gets the same error as for an unknown name.
    if (executable &&
        CFURLGetFileSystemRepresentation(executable.get(), true, buffer, sizeof buffer))
      return std::string(reinterpret_cast<const char *>(buffer));
  }
  error = "no service named " + name + " in " + folder;
  return std::nullopt;
}

// Blocks until any other holder lets go. When the file cannot be opened or locked, descriptor_
// stays or becomes -1, which is what held() reports and what makes the destructor do nothing.
// O_NOFOLLOW makes a symbolic link in the lock's place fail to open, and O_CLOEXEC keeps the lock
// from passing to a program started by exec.
ServiceLock::ServiceLock(const std::string &folder, const std::string &name) {
  descriptor_ =
      open(serviceLockPath(folder, name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor_ >= 0 && flock(descriptor_, LOCK_EX) != 0) {
    close(descriptor_);
    descriptor_ = -1;
  }
}

ServiceLock::~ServiceLock() {
  if (descriptor_ < 0)
    return;
  // The lock belongs to the open file, which a child forked meanwhile (a converter's interpreter
  // does not exec) shares: closing our descriptor alone would leave the lock held while it runs.
  flock(descriptor_, LOCK_UN);
  close(descriptor_);
}

} // namespace tbx_xpc
