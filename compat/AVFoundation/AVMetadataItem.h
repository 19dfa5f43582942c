// Stands in for AVFoundation's metadata items: a key in a key space, with the common key it
// answers to, its identifier and a text value. Items are immutable once made; the mutable kind
// is filled in before it is handed to an export session.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <vector>

// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef AVMetadataKeySpaceCommon = CFSTR("comn");
inline const CFStringRef AVMetadataKeySpaceQuickTimeUserData = CFSTR("udta");
inline const CFStringRef AVMetadataKeySpaceQuickTimeMetadata = CFSTR("mdta");

inline const CFStringRef AVMetadataCommonKeyTitle = CFSTR("title");
inline const CFStringRef AVMetadataCommonKeyCreationDate = CFSTR("creationDate");
inline const CFStringRef AVMetadataCommonKeyDescription = CFSTR("description");
inline const CFStringRef AVMetadataCommonKeySubject = CFSTR("subject");
inline const CFStringRef AVMetadataCommonKeyLocation = CFSTR("location");
inline const CFStringRef AVMetadataCommonKeyAlbumName = CFSTR("albumName");
inline const CFStringRef AVMetadataCommonKeyAuthor = CFSTR("author");
inline const CFStringRef AVMetadataCommonKeyArtist = CFSTR("artist");
inline const CFStringRef AVMetadataCommonKeyCopyrights = CFSTR("copyrights");
inline const CFStringRef AVMetadataCommonKeySoftware = CFSTR("software");

inline const CFStringRef AVMetadataQuickTimeMetadataKeyComment =
    CFSTR("com.apple.quicktime.comment");
inline const CFStringRef AVMetadataQuickTimeMetadataKeyDirector =
    CFSTR("com.apple.quicktime.director");
inline const CFStringRef AVMetadataQuickTimeMetadataKeyEncodedBy =
    CFSTR("com.apple.quicktime.encodedby");
inline const CFStringRef AVMetadataQuickTimeMetadataKeyInformation =
    CFSTR("com.apple.quicktime.information");
inline const CFStringRef AVMetadataQuickTimeMetadataKeyProducer =
    CFSTR("com.apple.quicktime.producer");
inline const CFStringRef AVMetadataQuickTimeMetadataKeyYear = CFSTR("com.apple.quicktime.year");

inline const CFStringRef AVMetadataQuickTimeUserDataKeyComment = CFSTR("@cmt");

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
