// SCDynamicStore: the network state read with getifaddrs; changes arrive on a NETLINK_ROUTE
// socket and are reported as the notification keys whose values differ from the last look.
#include <SystemConfiguration/SCDynamicStore.h>

#include <CoreFoundation/CFRuntime.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// One entry of the state: its key and the addresses under it, in the kernel's order.
using StateEntry = std::pair<std::string, std::vector<std::string>>;
using StateSnapshot = std::vector<StateEntry>;

// Turns the kernel's interface list into a snapshot of keys and addresses, narrows it with a
// KeySelection, and either copies it into a dictionary or compares it with the previous snapshot.
// Notifications need an order of calls: SCDynamicStoreSetNotificationKeys opens the socket and
// records a baseline, and only then can SCDynamicStoreCreateRunLoopSource make a source that polls
// that socket. When the socket becomes readable, performStore takes a fresh snapshot and passes
// the differing keys to the callout. The store's mutex guards the watched selection, the last
// snapshot and the source pointer, and is not held while the callout runs.
const std::string kServicePrefix = "State:/Network/Service/";

std::string utf8Of(CFStringRef string) {
  if (!string)
    return {};
  CFIndex size =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string text(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, text.data(), size, kCFStringEncodingUTF8))
    return {};
  // The buffer was sized for the worst case plus a terminator, so cut it back to the converted
  // text: "eth0" ends up with length 4. Without this, the trailing zero bytes would make key
  // comparisons fail.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

CFStringRef stringOf(const std::string &text) {
  return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// The IPv4 state of every interface that is up and not the loopback; false when the kernel
// cannot be asked.
bool readState(StateSnapshot *state) {
  ifaddrs *interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0)
    return false;
  for (ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
    // getifaddrs lists one entry per interface and address family, and ifa_addr is null for an
    // interface without an address, so it is tested before the family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
      continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
    if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
      continue;
    std::string key = kServicePrefix + entry->ifa_name + "/IPv4";
    auto found = std::find_if(state->begin(), state->end(),
                              [&](const StateEntry &known) { return known.first == key; });
    if (found == state->end())
      found = state->insert(state->end(), StateEntry{key, {}});
    found->second.emplace_back(text);
  }
  freeifaddrs(interfaces);
  return true;
}

// The keys named, or matched by a pattern; regular expressions that do not compile match
// nothing.
struct KeySelection {
  std::vector<std::string> keys;
  std::vector<std::regex> patterns;

  static KeySelection from(CFArrayRef keys, CFArrayRef patterns) {
    KeySelection selection;
    for (CFIndex i = 0; keys && i < CFArrayGetCount(keys); ++i)
      selection.keys.push_back(utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(keys, i))));
    for (CFIndex i = 0; patterns && i < CFArrayGetCount(patterns); ++i) {
      // The try sits inside the loop so that one malformed pattern is dropped and the remaining
      // ones still take effect.
      try {
        selection.patterns.emplace_back(
            utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(patterns, i))),
            std::regex::extended);
      } catch (const std::regex_error &) {
      }
    }
    return selection;
  }

  bool selects(const std::string &key) const {
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
      return true;
    // regex_match must cover the whole key, so "State:/Network/Service/[^/]+/IPv4" selects the
    // eth0 key, while "eth0" alone selects nothing.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::regex &pattern) { return std::regex_match(key, pattern); });
  }

  StateSnapshot filter(const StateSnapshot &state) const {
    StateSnapshot selected;
    for (const StateEntry &entry : state)
      if (selects(entry.first))
        selected.push_back(entry);
    return selected;
  }
};

// The array and the dictionary retain what is put into them, so the local references are released
// here; the caller owns the returned dictionary.
CFDictionaryRef createEntryValue(const std::vector<std::string> &addresses) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string &address : addresses) {
    CFStringRef text = stringOf(address);
    CFArrayAppendValue(array, text);
    CFRelease(text);
  }
  const void *keys[] = {kSCPropNetIPv4Addresses};
  const void *values[] = {array};
  CFDictionaryRef value = CFDictionaryCreate(
      nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFRelease(array);
  return value;
}

int openRouteNotifications() {
  int descriptor = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (descriptor < 0)
    return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  // The link group announces interfaces going up or down and the address group announces IPv4
  // addresses being added or removed; both can change what readState returns.
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

CFTypeID storeTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

} // namespace

// Holds what the callout, the run-loop source and the setters share. A live source retains the
// store, so the descriptor it polls is not closed beneath it by the destructor.
struct __SCDynamicStore final : CFRuntimeBase {
  ~__SCDynamicStore() override {
    if (context.release)
      context.release(context.info);
    if (notificationDescriptor >= 0)
      close(notificationDescriptor);
  }
  CFTypeID typeID() const override { return storeTypeID(); }

  std::string name;
  SCDynamicStoreCallBack callout = nullptr;
  SCDynamicStoreContext context{};
  std::mutex mutex;
  KeySelection watched;
  StateSnapshot lastSeen;
  int notificationDescriptor = -1;
  // The one source made for this store, not retained: the source retains the store.
  CFRunLoopSourceRef source = nullptr;
};

namespace {

__SCDynamicStore *mutableStore(SCDynamicStoreRef store) {
  return const_cast<__SCDynamicStore *>(store);
}

const void *retainStore(const void *info) {
  return CFRetain(info);
}
void releaseStore(const void *info) {
  auto *store = static_cast<__SCDynamicStore *>(const_cast<void *>(info));
  {
    // The inner scope unlocks before CFRelease, since that call may drop the last reference and
    // destroy the mutex with the store. Clearing the pointer lets a later
    // SCDynamicStoreCreateRunLoopSource make a new source instead of returning a dead one.
    std::lock_guard lock(store->mutex);
    store->source = nullptr;
  }
  CFRelease(info);
}

int descriptorOf(void *info) {
  return static_cast<__SCDynamicStore *>(info)->notificationDescriptor;
}

short eventsOf(void *) {
  return POLLIN;
}

std::vector<std::string> changedKeys(const StateSnapshot &before, const StateSnapshot &after) {
  std::map<std::string, std::vector<std::string>> old(before.begin(), before.end());
  std::map<std::string, std::vector<std::string>> now(after.begin(), after.end());
  std::vector<std::string> changed;
  for (const auto &[key, addresses] : now)
    if (auto found = old.find(key); found == old.end() || found->second != addresses)
      changed.push_back(key);
  for (const auto &[key, addresses] : old)
    if (!now.count(key))
      changed.push_back(key);
  return changed;
}

void performStore(void *info, short) {
  auto *store = static_cast<__SCDynamicStore *>(info);
  char buffer[8192];
  // The messages serve only as a wake-up, so their contents are discarded. Draining comes before
  // reading the state: a change that arrives later leaves the socket readable and triggers another
  // pass.
  while (recv(store->notificationDescriptor, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
  StateSnapshot state;
  // On failure lastSeen stays as it was, so the next successful pass still reports the difference
  // from the older snapshot.
  if (!readState(&state))
    return;
  std::vector<std::string> changed;
  {
    std::lock_guard lock(store->mutex);
    StateSnapshot selected = store->watched.filter(state);
    changed = changedKeys(store->lastSeen, selected);
    store->lastSeen = std::move(selected);
  }
  // Not every kernel message touches a watched key, so an unchanged selection ends here without a
  // call.
  if (changed.empty() || !store->callout)
    return;
  CFMutableArrayRef keys = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string &key : changed) {
    CFStringRef text = stringOf(key);
    CFArrayAppendValue(keys, text);
    CFRelease(text);
  }
  // The callout runs unlocked because it may call SCDynamicStoreSetNotificationKeys, which takes
  // the same mutex. The extra reference keeps the store alive if the callout releases its own.
  CFRetain(store);
  store->callout(store, keys, store->context.info);
  CFRelease(store);
  CFRelease(keys);
}

} // namespace

CFTypeID SCDynamicStoreGetTypeID() {
  return storeTypeID();
}

SCDynamicStoreRef SCDynamicStoreCreate(CFAllocatorRef, CFStringRef name,
                                       SCDynamicStoreCallBack callout,
                                       SCDynamicStoreContext *context) {
  if (!name)
    return nullptr;
  auto *store = new __SCDynamicStore;
  store->name = utf8Of(name);
  store->callout = callout;
  if (context) {
    // The context struct is copied, so the caller's may go away afterwards. What retain returns
    // replaces info, and the destructor hands that same pointer to release.
    store->context = *context;
    if (context->retain)
      store->context.info = const_cast<void *>(context->retain(context->info));
  }
  return store;
}

CFStringRef SCDynamicStoreKeyCreateNetworkServiceEntity(CFAllocatorRef, CFStringRef domain,
                                                        CFStringRef serviceID, CFStringRef entity) {
  if (!domain || !serviceID)
    return nullptr;
  // "State:", "eth0" and "IPv4" give "State:/Network/Service/eth0/IPv4", the form readState
  // builds; a null entity leaves off the last part.
  std::string key = utf8Of(domain) + "/Network/Service/" + utf8Of(serviceID);
  if (entity)
    key += "/" + utf8Of(entity);
  return stringOf(key);
}

CFDictionaryRef SCDynamicStoreCopyMultiple(SCDynamicStoreRef store, CFArrayRef keys,
                                           CFArrayRef patterns) {
  if (!store || (!keys && !patterns))
    return nullptr;
  StateSnapshot state;
  if (!readState(&state))
    return nullptr;
  // Works on a fresh snapshot and touches neither watched nor lastSeen, so it needs no lock and
  // does not affect later notifications. When nothing matches, the result is an empty dictionary
  // rather than null.
  StateSnapshot selected = KeySelection::from(keys, patterns).filter(state);
  CFMutableDictionaryRef result = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (const StateEntry &entry : selected) {
    CFStringRef key = stringOf(entry.first);
    CFDictionaryRef value = createEntryValue(entry.second);
    CFDictionarySetValue(result, key, value);
    CFRelease(value);
    CFRelease(key);
  }
  return result;
}

Boolean SCDynamicStoreSetNotificationKeys(SCDynamicStoreRef store, CFArrayRef keys,
                                          CFArrayRef patterns) {
  if (!store || !store->callout)
    return false;
  __SCDynamicStore *target = mutableStore(store);
  std::lock_guard lock(target->mutex);
  // The socket is opened once and reused by later calls. It is opened before the baseline is read,
  // so a change occurring in between is still queued and gets noticed.
  if (target->notificationDescriptor < 0) {
    target->notificationDescriptor = openRouteNotifications();
    if (target->notificationDescriptor < 0)
      return false;
  }
  target->watched = KeySelection::from(keys, patterns);
  StateSnapshot state;
  readState(&state);
  // The baseline is taken with the new selection, so keys that already exist are not reported as
  // added on the first wake-up.
  target->lastSeen = target->watched.filter(state);
  return true;
}

CFRunLoopSourceRef SCDynamicStoreCreateRunLoopSource(CFAllocatorRef allocator,
                                                     SCDynamicStoreRef store, CFIndex order) {
  if (!store)
    return nullptr;
  __SCDynamicStore *target = mutableStore(store);
  std::lock_guard lock(target->mutex);
  if (target->notificationDescriptor < 0)
    return nullptr;
  // A store has at most one live source; asking again returns the same one with an additional
  // reference, which the caller must release like the first.
  if (target->source)
    return static_cast<CFRunLoopSourceRef>(const_cast<void *>(CFRetain(target->source)));
  CFRunLoopSourceContext1 context{};
  // Version 1 marks the descriptor-based layout, which is why the larger struct can be passed
  // through the version 0 pointer type below.
  context.version = 1;
  context.info = target;
  context.retain = retainStore;
  context.release = releaseStore;
  context.getFileDescriptor = descriptorOf;
  context.getEvents = eventsOf;
  context.perform = performStore;
  target->source =
      CFRunLoopSourceCreate(allocator, order, reinterpret_cast<CFRunLoopSourceContext *>(&context));
  return target->source;
}
