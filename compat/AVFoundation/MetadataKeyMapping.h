// How metadata items map to what a QuickTime file holds (mdta keys written without their
// "com.apple.quicktime." prefix here):
//
//   common key     QuickTime metadata key   user-data entry   libavformat name
//   title          title                    ©nam              title
//   creationDate   creationdate             ©day              date
//   description    description              ©des              description
//   subject        keywords                 ©key              keywords
//   location       location.ISO6709         ©xyz              location
//   albumName      album                    ©alb              album
//   author         author                   ©aut              author
//   artist         artist                   ©ART              artist
//   copyrights     copyright                ©cpy              copyright
//   software       software                 ©swr              encoder
//   (none)         (none)                   ©cmt ©gen ©wrt    comment genre composer
//
// Written, a common-key item becomes its QuickTime metadata key, a QuickTime metadata item keeps
// its key, and a user-data item ("@nam" for ©nam, or any four-character key) becomes its entry.
// Read back through libavformat, names beginning "com." are QuickTime metadata keys, the names
// in the table are user-data entries, and the file-type fields (brands, creation time, the
// timecode) are no items.
#pragma once

#include <AVFoundation/AVMetadataItem.h>

extern "C" {
#include <libavutil/dict.h>
}

#include <string>

namespace avfoundation {

// The common key an item of this key space and key answers to; "" for none.
std::string commonKeyOf(const std::string &keySpace, const std::string &key);
// The key as an identifier writes it: "@" as "%A9", bytes other than letters, digits and
// ".-_" percent-encoded.
std::string identifierKeyOf(const std::string &key);

// The items of a file's metadata as libavformat's QuickTime demuxer reports it.
AVMetadataItemArray itemsFromLibavMetadata(const AVDictionary *metadata);

// The movie box's children that carry the items: a "udta" box with the user-data entries and a
// "meta" box with the QuickTime metadata keys and their values, each left out when it has no
// item. Items that fit neither (a user-data key that is no four-character code, an item
// without a text value) are left out.
std::string encodeMetadataBoxes(const AVMetadataItemArray &items);

} // namespace avfoundation
