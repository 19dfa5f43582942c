// Opens movie files through libavformat with its log silenced: the stand-in reports failures as
// AVFoundation errors, not as lines on standard error.
#include "LibavInput.h"

#include <cstring>
#include <mutex>

namespace avfoundation {

FormatContext openQuickTimeInput(const std::string &path, std::string *error) {
  const LibavFunctions *library = loadLibav(error);
  if (library == nullptr)
    return nullptr;
  static std::once_flag quiet;
  std::call_once(quiet, [library] { library->av_log_set_level(AV_LOG_QUIET); });
  const AVInputFormat *quickTime = library->av_find_input_format("mov");
  AVFormatContext *context = nullptr;
  if (quickTime == nullptr ||
      library->avformat_open_input(&context, path.c_str(), quickTime, nullptr) < 0)
    return nullptr;
  return FormatContext(context);
}

int streamIndexOfTrack(const AVFormatContext &context, uint32_t trackID) {
  for (unsigned index = 0; index < context.nb_streams; ++index)
    if (context.streams[index]->id == static_cast<int>(trackID))
      return static_cast<int>(index);
  return -1;
}

} // namespace avfoundation
