// The movie box walker's XMP search: a uuid box holding the XMP UUID (at the top level or in moov
// when the file has a file type box), or the payload of the box the search path names (moov, udta,
// XMP_ in QuickTime files).
#include "fileplugin/media/movies/MovieBoxWalk.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/metadata/XmpPackets.h"
#include "fileplugin/media/movies/MovieText.h"

#include <cstring>
#include <vector>

namespace varnel::movies {
namespace {

constexpr uint8_t kXmpUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                  0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

// Appends the packet as UTF-8, gives it the packet header's mark and ends the walk.
void takePacket(MovieBoxParseContext &context, const uint8_t *bytes, std::size_t length) {
  if (context.output != nullptr) {
    tbx::TextUniquePtr packet;
    packet->AssignWithLength(reinterpret_cast<const char *>(bytes), static_cast<uint32_t>(length),
                             tbx::kEncodingUTF8);
    wrapXmpPacket(*packet);
    context.output->AppendText(*packet);
  }
  context.found = 1;
  context.stop = 1;
}

// A uuid box: the packet when it carries the XMP UUID.
int32_t readUuidBox(MovieBoxParseContext &context, const BoxHeader &header) {
  if (header.payload() <= 16)
    return 0;
  std::vector<uint8_t> payload;
  if (int32_t status = readRestOfBox(context, header, payload); status != 0)
    return status;
  if (std::memcmp(payload.data(), kXmpUuid, 16) == 0)
    takePacket(context, payload.data() + 16, payload.size() - 16);
  return 0;
}

// The children of a box along the search path from entry `depth`.
int32_t searchMovieBoxPath(MovieBoxParseContext &context, const BoxHeader &holder, int depth) {
  int32_t status = 0;
  while (status == 0 && !context.stop && holder.end - context.position >= 8) {
    BoxHeader child;
    status = readBoxHeader(context, holder.end, false, child);
    if (status != 0)
      break;
    if (depth < 4 && child.type == context.searchPath[depth] && child.type != 0) {
      if (context.searchPath[depth + 1] != 0) {
        status = searchMovieBoxPath(context, child, depth + 1);
      } else {
        if (child.payload() < 1)
          return kShortBoxPayloadError;
        std::vector<uint8_t> payload;
        status = readRestOfBox(context, child, payload);
        if (status == 0)
          takePacket(context, payload.data(), payload.size());
      }
    }
    if (status == 0 && !context.stop)
      status = finishBox(context, child);
    if (child.cut)
      break;
  }
  return status;
}

// The children of moov in a file with a file type box: uuid boxes as at the top level; then,
// when none held the packet, the search path (where QuickTime writers put it in MOV files).
int32_t searchMovieWithFileType(MovieBoxParseContext &context, const BoxHeader &movie) {
  int32_t status = 0;
  while (status == 0 && !context.stop && movie.end - context.position >= 8) {
    BoxHeader child;
    status = readBoxHeader(context, movie.end, false, child);
    if (status != 0)
      break;
    if (child.type == fourCharCode("uuid"))
      status = readUuidBox(context, child);
    if (status == 0 && !context.stop)
      status = finishBox(context, child);
    if (child.cut)
      break;
  }
  if (status != 0 || context.stop)
    return status;
  if (int32_t moved = seekTo(context, movie.payloadStart); moved != 0)
    return moved;
  return searchMovieBoxPath(context, movie, 0);
}

} // namespace
} // namespace varnel::movies

namespace varnel {

using namespace movies;

int32_t findMovieBox(MovieBoxParseContext *context) {
  if (context == nullptr || context->file == nullptr)
    return kParameterError;
  MovieBoxParseContext &walk = *context;
  int32_t status = 0;
  while (status == 0 && !walk.stop) {
    BoxHeader header;
    status = readBoxHeader(walk, 0, true, header);
    if (status != 0)
      break;
    if (header.type == fourCharCode("ftyp"))
      status = printFtypBox(walk, header, 0);
    else if (header.type == fourCharCode("uuid") && walk.ftypSeen)
      status = readUuidBox(walk, header);
    else if (header.type == fourCharCode("moov"))
      status = walk.ftypSeen ? searchMovieWithFileType(walk, header)
                             : searchMovieBoxPath(walk, header, 0);
    if (status == 0 && !walk.stop)
      status = finishBox(walk, header);
  }
  walk.keysTable.clear();
  walk.keysTable.shrink_to_fit();
  return walk.stop && status == 0 ? 0 : status;
}

} // namespace varnel
