// The dynamic store's network state and its change notifications, each case in a network
// namespace of its own with interfaces of the test's: which interfaces have a key, the addresses
// in the kernel's order, key and pattern selection, and the call-back of a watched key.
#include <SystemConfiguration/SCDynamicStore.h>

#include "tests/support/Namespaces.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using tbx_test::runCommand;
using tbx_test::runInNamespaces;

// A null string, or one whose UTF-8 form needs more than 511 bytes and a terminator, gives "", so
// a failed conversion shows as missing text in the compared answer.
std::string text(CFStringRef string) {
  char buffer[512] = {};
  return string && CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                            : "";
}

// The array callbacks retain each string, so the array and its strings are released independently,
// each by the caller. The vector is taken by value to have writable contiguous storage for the
// cast; CFArrayCreate copies the pointers out of it.
CFArrayRef arrayOf(std::vector<CFStringRef> strings) {
  return CFArrayCreate(nullptr, reinterpret_cast<const void **>(strings.data()),
                       static_cast<CFIndex>(strings.size()), &kCFTypeArrayCallBacks);
}

// The caller owns the result. Given an interface name it is a key, given kSCCompAnyRegex a pattern
// for the pattern list.
CFStringRef serviceKey(CFStringRef service) {
  return SCDynamicStoreKeyCreateNetworkServiceEntity(nullptr, kSCDynamicStoreDomainState, service,
                                                     kSCEntNetIPv4);
}

// "key=address,address;" for each entry, keys sorted; "null" for no dictionary.
std::string describe(CFDictionaryRef state) {
  if (!state)
    return "null";
  const CFIndex count = CFDictionaryGetCount(state);
  // Both vectors need their full size beforehand, as CFDictionaryGetKeysAndValues writes count
  // pointers into each. The pointers are borrowed from the dictionary, and index pairs a key with
  // its value.
  std::vector<const void *> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(state, keys.data(), values.data());
  std::vector<std::string> entries;
  for (CFIndex index = 0; index < count; ++index) {
    auto value = static_cast<CFDictionaryRef>(values[static_cast<size_t>(index)]);
    // An entry without addresses gives null here; the loop below is then skipped and the entry
    // reads "key=".
    auto addresses = static_cast<CFArrayRef>(CFDictionaryGetValue(value, kSCPropNetIPv4Addresses));
    std::string entry = text(static_cast<CFStringRef>(keys[static_cast<size_t>(index)])) + "=";
    for (CFIndex at = 0; addresses && at < CFArrayGetCount(addresses); ++at)
      entry +=
          (at ? "," : "") + text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(addresses, at)));
    entries.push_back(entry);
  }
  // A CFDictionary has no order of its own, so the entries are sorted to compare reliably.
  // Addresses inside an entry keep their order, because that order is part of what is tested.
  std::sort(entries.begin(), entries.end());
  // An empty dictionary leaves this empty, which keeps it distinct from the "null" of a missing
  // one.
  std::string joined;
  for (const std::string &entry : entries)
    joined += entry + ";";
  return joined;
}

// Bridges stand in for dummy interfaces, which not every kernel offers: tbx0 up with two
// addresses, tbx1 up with one, tbx2 down with one, tbx3 up without any.
void fourInterfaces() {
  // Loopback is up as well, yet the expected answers contain no key for it.
  runCommand("ip link set lo up");
  // The .2 address is added before .1, so the kernel's order differs from the numeric one and a
  // sorted list would fail the comparison.
  runCommand("ip link add tbx0 type bridge && ip addr add 198.51.100.2/24 dev tbx0 && "
             "ip addr add 198.51.100.1/24 dev tbx0 && ip link set tbx0 up");
  runCommand("ip link add tbx1 type bridge && ip addr add 203.0.113.1/24 dev tbx1 && "
             "ip link set tbx1 up");
  // Has an address but is never set up, so it must be absent even when its key is asked for by
  // name.
  runCommand("ip link add tbx2 type bridge && ip addr add 192.0.2.1/24 dev tbx2");
  runCommand("ip link add tbx3 type bridge && ip link set tbx3 up");
}

TEST(SCDynamicStore, AServiceEntityKeyAndThePatternForEveryService) {
  CFStringRef key = serviceKey(CFSTR("tbx0"));
  CFStringRef pattern = serviceKey(kSCCompAnyRegex);
  EXPECT_EQ(text(key), "State:/Network/Service/tbx0/IPv4");
  EXPECT_EQ(text(pattern), "State:/Network/Service/[^/]+/IPv4");
  // Without a service there is no key to build, and the result is null rather than a malformed
  // key.
  EXPECT_EQ(SCDynamicStoreKeyCreateNetworkServiceEntity(nullptr, kSCDynamicStoreDomainState,
                                                        nullptr, kSCEntNetIPv4),
            nullptr);
  CFRelease(pattern);
  CFRelease(key);
}

TEST(SCDynamicStore, InterfacesThatAreUpWithAddressesAreReadAsKeysAndPatternsSelect) {
  // Every result is folded into one string, since the comparison is made outside on what
  // runInNamespaces returns.
  const std::string answer = runInNamespaces(CLONE_NEWNET, fourInterfaces, [] {
    SCDynamicStoreRef store =
        SCDynamicStoreCreate(nullptr, CFSTR("org.tabrix.test.store"), nullptr, nullptr);
    CFStringRef anyService = serviceKey(kSCCompAnyRegex);
    CFStringRef second = serviceKey(CFSTR("tbx1"));
    CFStringRef down = serviceKey(CFSTR("tbx2"));
    CFArrayRef patterns = arrayOf({anyService});
    CFArrayRef keys = arrayOf({second, down});
    // The group is never closed, so this is not a valid regular expression.
    CFArrayRef brokenPattern = arrayOf({CFSTR("State:/(")});
    std::string lines;
    // Four queries, one output line each: a pattern for every service, two exact keys, the broken
    // pattern, and neither list. The casts give all pairs one type, without which the initializer
    // list could not be deduced.
    for (auto [keyList, patternList] :
         {std::pair{(CFArrayRef) nullptr, patterns}, std::pair{keys, (CFArrayRef) nullptr},
          std::pair{(CFArrayRef) nullptr, brokenPattern},
          std::pair{(CFArrayRef) nullptr, (CFArrayRef) nullptr}}) {
      // The caller owns the dictionary. It is null for the query with neither list, and CFRelease
      // must not be given null, hence the check below.
      CFDictionaryRef state = SCDynamicStoreCopyMultiple(store, keyList, patternList);
      lines += describe(state) + "\n";
      if (state)
        CFRelease(state);
    }
    for (CFTypeRef object :
         {(CFTypeRef)brokenPattern, (CFTypeRef)keys, (CFTypeRef)patterns, (CFTypeRef)down,
          (CFTypeRef)second, (CFTypeRef)anyService, (CFTypeRef)store})
      CFRelease(object);
    return lines;
  });
  // The pattern finds tbx0 and tbx1. Asking for tbx1 and tbx2 gives tbx1 alone, as tbx2 is down.
  // The broken pattern gives an empty dictionary, so an empty line, and no lists at all give null.
  EXPECT_EQ(answer, "State:/Network/Service/tbx0/IPv4=198.51.100.2,198.51.100.1;"
                    "State:/Network/Service/tbx1/IPv4=203.0.113.1;\n"
                    "State:/Network/Service/tbx1/IPv4=203.0.113.1;\n"
                    "\n"
                    "null\n");
}

struct Changes {
  std::vector<std::string> keys;
};

// The keys are copied as text, so nothing recorded depends on the array after the call-back
// returns. Repeated notifications would be recorded again and show in the answer.
void recordChanges(SCDynamicStoreRef, CFArrayRef changedKeys, void *info) {
  auto *changes = static_cast<Changes *>(info);
  for (CFIndex index = 0; index < CFArrayGetCount(changedKeys); ++index)
    changes->keys.push_back(
        text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(changedKeys, index))));
}

TEST(SCDynamicStore, OnlyAChangeOfAWatchedKeyReachesTheCallBackWhileTheRunLoopRuns) {
  const std::string answer = runInNamespaces(CLONE_NEWNET, fourInterfaces, [] {
    std::string result;
    SCDynamicStoreRef reader =
        SCDynamicStoreCreate(nullptr, CFSTR("org.tabrix.test.reader"), nullptr, nullptr);
    CFStringRef watchedKey = serviceKey(CFSTR("tbx1"));
    CFArrayRef watched = arrayOf({watchedKey});
    // A session without a call-back is not notified, and no source exists before keys are set.
    result += SCDynamicStoreSetNotificationKeys(reader, watched, nullptr) ? "set " : "refused ";
    result += SCDynamicStoreCreateRunLoopSource(nullptr, reader, 0) ? "source " : "no-source ";

    Changes changes;
    // No retain or release function is given, so the session merely points at changes, which must
    // outlive both the session and its source.
    SCDynamicStoreContext context{0, &changes, nullptr, nullptr, nullptr};
    SCDynamicStoreRef store =
        SCDynamicStoreCreate(nullptr, CFSTR("org.tabrix.test.watcher"), recordChanges, &context);
    result += SCDynamicStoreSetNotificationKeys(store, watched, nullptr) ? "set " : "refused ";
    // Made only after the keys were set, in keeping with the order the reader session above
    // demonstrates.
    CFRunLoopSourceRef source = SCDynamicStoreCreateRunLoopSource(nullptr, store, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    // The unwatched interface changes first; the kernel reports the two changes in order.
    runCommand("ip addr add 198.51.100.9/24 dev tbx0");
    runCommand("ip addr add 192.0.2.7/24 dev tbx1");
    // The limit only bounds a failing run: the loop ends after the first slice that recorded a
    // key.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (changes.keys.empty() && std::chrono::steady_clock::now() < deadline)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
    // Had the tbx0 change been reported too, its key would appear here and break the comparison.
    for (const std::string &key : changes.keys)
      result += key + " ";
    CFDictionaryRef state = SCDynamicStoreCopyMultiple(store, watched, nullptr);
    result += describe(state);
    CFRelease(state);
    // The source leaves the run loop before it and its session are released, so no later run of
    // the loop can call back into this frame.
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    CFRelease(source);
    for (CFTypeRef object :
         {(CFTypeRef)store, (CFTypeRef)watched, (CFTypeRef)watchedKey, (CFTypeRef)reader})
      CFRelease(object);
    return result;
  });
  EXPECT_EQ(answer, "refused no-source set State:/Network/Service/tbx1/IPv4 "
                    "State:/Network/Service/tbx1/IPv4=203.0.113.1,192.0.2.7;");
}

} // namespace
