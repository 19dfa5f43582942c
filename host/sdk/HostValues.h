// Host-side helpers over SDK objects: texts as UTF-16 or UTF-8 strings, references, encodings.
#pragma once

#include "host/sdk/HostBridge.h"
#include "host/sdk/TbWrapper.h"

#include <string>
#include <string_view>

namespace tbx_host {

TBX_HOST_API std::u16string textToUtf16(const tbx::Text &text);
// The text's units themselves, valid while the text is neither changed nor deleted.
TBX_HOST_API std::u16string_view textUnits(const tbx::Text &text);
TBX_HOST_API std::string textToUtf8(const tbx::Text &text);
TBX_HOST_API void assignUtf16(tbx::Text &text, std::u16string_view units);
TBX_HOST_API void assignUtf8(tbx::Text &text, std::string_view utf8);

// Makes the value a container that refers to a file instead of holding it: no streams, and the
// text of host-prefix path lines ("image:name.jpg" CR "imagemac:/folder/name.jpg"); the prefix
// is "image", "movie" or "file" by the file's extension.
TBX_HOST_API void setContainerReference(tbx::Data &value, std::string_view posixPath);
// The same with the lines given as they are.
TBX_HOST_API void setContainerReferenceLines(tbx::Data &value, std::u16string_view lines);

// The host's conversions behind the numbered text encodings (tbx::TextEncoding).
TBX_HOST_API bool isKnownEncoding(int32_t encoding);
// Bytes the encoding cannot decode become U+FFFD. Throws std::invalid_argument for an unknown
// encoding.
TBX_HOST_API std::u16string decodeBytes(int32_t encoding, std::string_view bytes);
// A character the encoding lacks becomes "?" (the tag characters, U+E0000 to U+E007F, are left
// out, as iconv leaves them out). Throws std::invalid_argument for an unknown encoding.
TBX_HOST_API std::string encodeText(int32_t encoding, std::u16string_view units);

} // namespace tbx_host
