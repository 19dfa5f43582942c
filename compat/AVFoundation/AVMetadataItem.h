// Stands in for AVFoundation's metadata items: a key in a key space, with the common key it
// answers to, its identifier and a text value. Items are immutable once made; the mutable kind
// is filled in before it is handed to an export session.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <vector>

extern const CFStringRef AVMetadataKeySpaceCommon;            // "comn"
extern const CFStringRef AVMetadataKeySpaceQuickTimeUserData; // "udta"
extern const CFStringRef AVMetadataKeySpaceQuickTimeMetadata; // "mdta"

extern const CFStringRef AVMetadataCommonKeyTitle;
extern const CFStringRef AVMetadataCommonKeyCreationDate;
extern const CFStringRef AVMetadataCommonKeyDescription;
extern const CFStringRef AVMetadataCommonKeySubject;
extern const CFStringRef AVMetadataCommonKeyLocation;
extern const CFStringRef AVMetadataCommonKeyAlbumName;
extern const CFStringRef AVMetadataCommonKeyAuthor;
extern const CFStringRef AVMetadataCommonKeyArtist;
extern const CFStringRef AVMetadataCommonKeyCopyrights;
extern const CFStringRef AVMetadataCommonKeySoftware;

extern const CFStringRef AVMetadataQuickTimeMetadataKeyComment;
extern const CFStringRef AVMetadataQuickTimeMetadataKeyDirector;
extern const CFStringRef AVMetadataQuickTimeMetadataKeyEncodedBy;
extern const CFStringRef AVMetadataQuickTimeMetadataKeyInformation;
extern const CFStringRef AVMetadataQuickTimeMetadataKeyProducer;
extern const CFStringRef AVMetadataQuickTimeMetadataKeyYear;

extern const CFStringRef AVMetadataQuickTimeUserDataKeyComment; // "@cmt"

class AVMetadataItem : public NSObject {
public:
  // An item as a file holds it; the common key and identifier are derived from the key space
  // and key.
  static NSRef<AVMetadataItem *> itemWithKey(CFStringRef key, CFStringRef keySpace,
                                             CFStringRef value);

  CFStringRef key() const { return key_.get(); }
  CFStringRef keySpace() const { return keySpace_.get(); }
  // The common key this item answers to, or null.
  CFStringRef commonKey() const { return commonKey_.get(); }
  // "<key space>/<key>" with the key's "@" written "%A9" and other bytes outside letters,
  // digits and ".-_" percent-encoded.
  CFStringRef identifier() const { return identifier_.get(); }
  CFStringRef stringValue() const { return value_.get(); }

protected:
  AVMetadataItem() = default;
  void derive();

  NSRef<CFStringRef> key_;
  NSRef<CFStringRef> keySpace_;
  NSRef<CFStringRef> commonKey_;
  NSRef<CFStringRef> identifier_;
  NSRef<CFStringRef> value_;
};

class AVMutableMetadataItem : public AVMetadataItem {
public:
  static NSRef<AVMutableMetadataItem *> metadataItem();

  void setKey(CFStringRef key);
  void setKeySpace(CFStringRef keySpace);
  void setValue(CFStringRef value);

private:
  AVMutableMetadataItem() = default;
};

using AVMetadataItemArray = std::vector<NSRef<AVMetadataItem *>>;
