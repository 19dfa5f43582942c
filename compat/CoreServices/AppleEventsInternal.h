// Part of the Core Services stand-in: what the Apple Event Manager's descriptors hold, shared by
// the descriptor calls, the event builder, the sender and the in-process Finder.
#pragma once

#include "AppleEvents.h"

#include <utility>
#include <vector>

struct OpaqueAEDataStorageType {
  std::vector<UInt8> bytes;
  bool isRecord = false;
  std::vector<std::pair<AEKeyword, AEDesc>> items;      // owned
  std::vector<std::pair<AEKeyword, AEDesc>> attributes; // owned; events only
};

namespace tbxevents {

// A record descriptor of that type with no items.
OSErr makeRecord(DescType type, AEDesc *result);
// Replaces or adds an owned copy of the descriptor under the key.
OSErr putItem(std::vector<std::pair<AEKeyword, AEDesc>> &items, AEKeyword keyword,
              const AEDesc *desc);
const AEDesc *findItem(const std::vector<std::pair<AEKeyword, AEDesc>> &items, AEKeyword keyword);
// The Finder's answer to one event; it writes an error number into the reply itself.
void finderHandleEvent(const AppleEvent *event, AppleEvent *reply);
bool finderIsRunning();

} // namespace tbxevents
