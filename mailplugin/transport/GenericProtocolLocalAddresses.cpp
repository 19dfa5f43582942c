// GenericProtocol: the machine's IPv4 addresses from the configuration store and its host names
// from the resolver, cached until the store reports a change.
#include "mailplugin/transport/GenericProtocol.h"

#include <CoreFoundation/CFErrno.h>
#include <Foundation/NSObject.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// This address means "no particular interface", so it is treated as not knowing an address at all.
constexpr char kUnspecifiedAddress[] = "0.0.0.0";

bool isRealAddress(const std::string &address) {
  return !address.empty() && address != kUnspecifiedAddress;
}

void logLine(const std::string &line) {
  if (debugMode())
    debugOutput(__FILE__, __LINE__, line);
}

// The caller owns the returned string. The operation is appended to the bundle identifier, giving
// the reading session and the watching session different names.
CFStringRef createStoreName(const char *operation) {
  std::string name = std::string(kPluginBundleIdentifier) + "." + operation;
  return CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
}

// Address texts are ASCII; each UTF-16 unit is reduced to its low byte.
std::string eightBitText(CFStringRef text) {
  CFIndex length = CFStringGetLength(text);
  std::vector<UniChar> units(static_cast<size_t>(length));
  CFStringGetCharacters(text, CFRangeMake(0, length), units.data());
  std::string bytes;
  for (UniChar unit : units)
    bytes.push_back(static_cast<char>(unit & 0xFF));
  return bytes;
}

// Runs on the run loop that holds the store's source; info is the client, passed unretained when
// the watch was set up.
void addressesChangedCallback(SCDynamicStoreRef, CFArrayRef, void *info) {
  if (info)
    static_cast<GenericProtocol *>(info)->ipAddressesChanged();
}

} // namespace

// Appends without looking for duplicates, so an address listed by two services appears twice.
void GenericProtocol::addIPAddress(const std::string &address) {
  mutableLocalIPList().push_back(address);
}

// Only empties the caches; nothing is looked up here. The next copy call finds them empty and asks
// the store or the resolver again, while the watch itself stays in place.
void GenericProtocol::ipAddressesChanged() {
  logLine("IP Address List has changed.");
  mutableLocalIP().clear();
  mutableLocalIPList().clear();
  mutableLocalHost().clear();
  mutableLocalHostList().clear();
}

// Must run on the thread that set up the watch, since it works on the current run loop. The source
// is removed and invalidated before the store it belongs to is released. With no watch set up this
// does nothing.
void GenericProtocol::removeDynamicStore() {
  if (dynStoreRLSource()) {
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), dynStoreRLSource(), kCFRunLoopDefaultMode);
    CFRunLoopSourceInvalidate(dynStoreRLSource());
    setDynStoreRLSource(nullptr);
  }
  setDynStore(nullptr);
}

// Answers from the cache when it has entries, otherwise reads the store, fills the cache and
// starts the change watch. On failure to read, the caller's list stays empty and the reason goes
// to the debug log.
void GenericProtocol::copyLocalIPList(stringlist *addresses) {
  if (!addresses)
    return;
  addresses->clear();
  if (!localIPList().empty()) {
    *addresses = localIPList();
    return;
  }
  auto name = NSRef<CFStringRef>::adopt(createStoreName("copyLocalIPList"));
  auto store =
      NSRef<SCDynamicStoreRef>::adopt(SCDynamicStoreCreate(nullptr, name.get(), nullptr, nullptr));
  if (!store.get()) {
    logLine("Could not create a DynamicStore instance to copy the IP Address List.");
    return;
  }
  // Matches the IPv4 entry of every network service in the state domain, which holds the addresses
  // in use now rather than the configured ones.
  auto pattern = NSRef<CFStringRef>::adopt(SCDynamicStoreKeyCreateNetworkServiceEntity(
      nullptr, kSCDynamicStoreDomainState, kSCCompAnyRegex, kSCEntNetIPv4));
  if (!pattern.get()) {
    logLine("Could not create the Network Service pattern for the IP Address List.");
    return;
  }
  // The store's calls take an array of patterns, so the single one is wrapped; the same array
  // later names what to watch.
  const void *patternValues[] = {pattern.get()};
  auto patterns =
      NSRef<CFArrayRef>::adopt(CFArrayCreate(nullptr, patternValues, 1, &kCFTypeArrayCallBacks));
  if (!patterns.get()) {
    logLine("Could not create the pattern array for the IP Address List.");
    return;
  }
  // The null argument means no exact keys, so the result holds just the entries the pattern
  // matches.
  auto entries = NSRef<CFDictionaryRef>::adopt(
      SCDynamicStoreCopyMultiple(store.get(), nullptr, patterns.get()));
  if (!entries.get()) {
    logLine("Could not copy the Network Service entries for the IP Address List.");
    return;
  }
  CFIndex count = CFDictionaryGetCount(entries.get());
  if (count == 0)
    logLine("There are no Network Service entries with IPv4 Addresses.");
  std::vector<const void *> keys(static_cast<size_t>(count));
  std::vector<const void *> values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(entries.get(), keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    // The store's values are untyped, so each is checked before its cast; an entry of another
    // shape is skipped and the rest are still read.
    if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
        CFGetTypeID(values[i]) != CFDictionaryGetTypeID())
      continue;
    auto list = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(values[i]), kSCPropNetIPv4Addresses));
    if (!list || CFGetTypeID(list) != CFArrayGetTypeID())
      continue;
    // A service may have several addresses, and each joins the cache in the order listed.
    for (CFIndex j = 0; j < CFArrayGetCount(list); ++j) {
      auto element = CFArrayGetValueAtIndex(list, j);
      if (CFGetTypeID(element) == CFStringGetTypeID())
        addIPAddress(eightBitText(static_cast<CFStringRef>(element)));
    }
  }

  // One watch is enough, so later reads keep the existing one. A failure in setting it up is only
  // logged: the addresses just read are still answered, and the next read that finds the cache
  // empty tries again.
  if (!dynStore()) {
    SCDynamicStoreContext context{0, this, nullptr, nullptr, nullptr};
    auto notifyName = NSRef<CFStringRef>::adopt(createStoreName("ipAddressesChanged"));
    auto notifier = NSRef<SCDynamicStoreRef>::adopt(
        SCDynamicStoreCreate(nullptr, notifyName.get(), addressesChangedCallback, &context));
    if (!notifier.get()) {
      logLine("Could not create a DynamicStore instance for IP Address Change Notification.");
    } else if (!SCDynamicStoreSetNotificationKeys(notifier.get(), nullptr, patterns.get())) {
      logLine("Could not set Notification Keys for IP Address Change Notification.");
    } else if (CFRunLoopSourceRef source =
                   SCDynamicStoreCreateRunLoopSource(nullptr, notifier.get(), 0)) {
      // The watch uses the default mode, not the private one, so a change is reported only when
      // the thread's loop runs in the default mode and not during a wait on the socket.
      CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
      // The setters take over both references, so the source is not released here and the store is
      // let go from its NSRef.
      setDynStoreRLSource(source);
      setDynStore(notifier.release());
    } else {
      logLine("Could not create Run Loop Source for IP Address Change Notification.");
    }
  }
  *addresses = localIPList();
}

// Tries the cached address, then the connected socket's own, then the first in the store's list.
// An empty answer means none was found.
void GenericProtocol::copyLocalIP(std::string *address) {
  if (!address)
    return;
  address->clear();
  if (isRealAddress(localIP())) {
    *address = localIP();
    return;
  }
  // On a machine with several addresses, the socket's own end tells which one this connection
  // really uses.
  if (connectionState() == gpStateConnected && socket()) {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    char text[INET_ADDRSTRLEN] = {};
    if (getsockname(CFSocketGetNative(socket()), reinterpret_cast<sockaddr *>(&own), &length) ==
            0 &&
        own.sin_family == AF_INET && inet_ntop(AF_INET, &own.sin_addr, text, sizeof text)) {
      // Only the socket's address is cached as the local IP. The list's first entry below is not,
      // so a call made once connected can still find the better answer.
      mutableLocalIP() = text;
      *address = localIP();
      return;
    }
    CFIndex code = CFErrnoToMacErrno(errno);
    logLine("getsockname returned an error: " + std::string(CFMacErrnoDescription(code)) + " (" +
            std::to_string(code) + ")");
  }
  stringlist addresses;
  copyLocalIPList(&addresses);
  if (!addresses.empty())
    *address = addresses.front();
}

// Tries the cached name, then a reverse lookup of the connection's address, then the machine's own
// host names. The reverse lookup can block on the resolver.
void GenericProtocol::copyLocalHost(std::string *host) {
  if (!host)
    return;
  host->clear();
  if (!localHost().empty()) {
    *host = localHost();
    return;
  }
  // Called for its side effect of filling the cached local IP; the copy is dropped. If the
  // socket's address could not be read, the cache stays empty and the reverse lookup is skipped.
  if (connectionState() == gpStateConnected && !isRealAddress(localIP())) {
    std::string refreshed;
    copyLocalIP(&refreshed);
  }
  if (isRealAddress(localIP())) {
    sockaddr_in own{};
    own.sin_family = AF_INET;
    char name[NI_MAXHOST] = {};
    // Text that does not parse as IPv4 gets EAI_NONAME, so both failures share one log path. With
    // flags of 0, getnameinfo gives the numeric address when there is no name, so the cached host
    // can be a text such as 192.0.2.5.
    int result = inet_pton(AF_INET, localIP().c_str(), &own.sin_addr) == 1
                     ? getnameinfo(reinterpret_cast<sockaddr *>(&own), sizeof own, name,
                                   sizeof name, nullptr, 0, 0)
                     : EAI_NONAME;
    if (result == 0) {
      mutableLocalHost() = name;
      *host = localHost();
      return;
    }
    logLine("gethostbyaddr returned an error: " + std::string(gai_strerror(result)) + " (" +
            std::to_string(result) + ")");
  }
  stringlist hosts;
  copyLocalHostList(&hosts);
  if (!hosts.empty())
    *host = hosts.front();
}

void GenericProtocol::copyLocalHostList(stringlist *hosts) {
  if (!hosts)
    return;
  hosts->clear();
  if (!localHostList().empty()) {
    *hosts = localHostList();
    return;
  }
  char name[128] = {};
  // One byte is held back from gethostname, so the zero-filled buffer stays terminated even if the
  // name is cut short.
  if (gethostname(name, sizeof name - 1) != 0) {
    CFIndex code = CFErrnoToMacErrno(errno);
    logLine("gethostname returned an error: " + std::string(CFMacErrnoDescription(code)) + " (" +
            std::to_string(code) + ")");
    return;
  }
  hostent entry{};
  hostent *result = nullptr;
  int error = 0;
  std::vector<char> buffer(2048);
  int status;
  while ((status = gethostbyname_r(name, &entry, buffer.data(), buffer.size(), &result, &error)) ==
         ERANGE)
    buffer.resize(buffer.size() * 2);
  if (status != 0 || !result) {
    logLine("gethostbyname returned an error: " + std::string(hstrerror(error)) + " (" +
            std::to_string(error) + ")");
    return;
  }
  // The official name goes first and the aliases after it; copyLocalHost relies on this order when
  // it takes the front entry.
  mutableLocalHostList().push_back(stringTrim(std::string(result->h_name ? result->h_name : "")));
  for (char **alias = result->h_aliases; alias && *alias; ++alias)
    mutableLocalHostList().push_back(stringTrim(std::string(*alias)));
  *hosts = localHostList();
}
