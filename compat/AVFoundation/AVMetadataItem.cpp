// Metadata items: the key constants and how an item's common key and identifier follow from its
// key space and key.
#include <AVFoundation/AVMetadataItem.h>

#include "MetadataKeyMapping.h"

#include <Foundation/NSString.h>

// Builds metadata items and keeps their common key and identifier in step with key and key space.
// itemWithKey fills an item at once and the mutable setters one part at a time; both ways go
// through derive, which works the two out afresh. The value plays no part in that, so setValue
// skips it.
NSRef<AVMetadataItem *> AVMetadataItem::itemWithKey(CFStringRef key, CFStringRef keySpace,
                                                    CFStringRef value) {
  NSRef<AVMetadataItem *> item = NSRef<AVMetadataItem *>::adopt(new AVMetadataItem);
  item->key_ = NSRef<CFStringRef>::retain(key);
  item->keySpace_ = NSRef<CFStringRef>::retain(keySpace);
  item->value_ = NSRef<CFStringRef>::retain(value);
  item->derive();
  return item;
}

void AVMetadataItem::derive() {
  commonKey_.reset();
  identifier_.reset();
  // The old results are already cleared, so an item with only one of the two has neither common
  // key nor identifier.
  if (!key_ || !keySpace_)
    return;
  const std::string key = NSString::UTF8String(key_.get());
  const std::string keySpace = NSString::UTF8String(keySpace_.get());
  const std::string common = avfoundation::commonKeyOf(keySpace, key);
  if (!common.empty())
    commonKey_ = NSString::stringWithUTF8String(common.c_str());
  // Key space "mdta" with key "com.apple.quicktime.year" gives "mdta/com.apple.quicktime.year".
  identifier_ =
      NSString::stringWithUTF8String((keySpace + "/" + avfoundation::identifierKeyOf(key)).c_str());
}

NSRef<AVMutableMetadataItem *> AVMutableMetadataItem::metadataItem() {
  return NSRef<AVMutableMetadataItem *>::adopt(new AVMutableMetadataItem);
}

void AVMutableMetadataItem::setKey(CFStringRef key) {
  key_ = NSRef<CFStringRef>::retain(key);
  derive();
}

void AVMutableMetadataItem::setKeySpace(CFStringRef keySpace) {
  keySpace_ = NSRef<CFStringRef>::retain(keySpace);
  derive();
}

void AVMutableMetadataItem::setValue(CFStringRef value) {
  value_ = NSRef<CFStringRef>::retain(value);
}
