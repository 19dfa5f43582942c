// The metadata a movie-metadata request names: the items of the XML-like element list, and
// locations turned into ISO 6709 texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vn7 {

enum class MetadataKeySpace { Common, QuickTimeMetadata, QuickTimeUserData };

// One item to replace: the key's items are removed, and a non-empty value is added.
struct MetadataChange {
  std::string key;
  MetadataKeySpace keySpace;
  std::string value;

  bool operator==(const MetadataChange &) const = default;
};

// The changes of the elements between the first "<metadata>" and the last "</metadata>" (both
// found without regard to case), in their order; element names are compared without regard to
// case and values are taken verbatim. A "comment" element gives two changes (QuickTime metadata,
// then user data); elements of other names give none. The list ends at an element whose closing
// tag is missing or comes before the opening tag's ">". No list at all gives no changes.
std::vector<MetadataChange> parseMetadataList(std::string_view text);

// "lat, lon[, alt]" as "+DD.f+DDD.f[+DDD.f]/", the altitude only when one is given; a value with
// "/" (already ISO 6709), or without a latitude and a longitude, is returned as it is.
std::string iso6709Location(std::string_view value);

} // namespace vn7
