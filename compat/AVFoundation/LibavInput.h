// libavformat inputs as the stand-in's classes open them: quiet, QuickTime-family only, closed
// when they go out of scope.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

namespace avfoundation {

struct FormatContextCloser {
  void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// The file opened by libavformat's QuickTime demuxer, its headers read and no sample decoded;
// null when libavformat cannot open it or it is another kind of file.
FormatContext openQuickTimeInput(const std::string &path);

// The stream libavformat made for a track, by track ID; -1 when there is none.
int streamIndexOfTrack(const AVFormatContext &context, uint32_t trackID);

} // namespace avfoundation
