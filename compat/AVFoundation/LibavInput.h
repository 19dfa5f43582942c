// libavformat inputs as the stand-in's classes open them: quiet, QuickTime-family only, closed
// when they go out of scope.
#pragma once

#include "LibavFunctions.h"

#include <memory>
#include <string>

namespace avfoundation {

struct FormatContextCloser {
  void operator()(AVFormatContext *context) const { libav().avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// The file opened by libavformat's QuickTime demuxer, its headers read and no sample decoded;
// null when libavformat cannot open it, it is another kind of file, or FFmpeg's libraries are
// missing (`error`, when given, then says which).
FormatContext openQuickTimeInput(const std::string &path, std::string *error = nullptr);

// The stream libavformat made for a track, by track ID; -1 when there is none.
int streamIndexOfTrack(const AVFormatContext &context, uint32_t trackID);

} // namespace avfoundation
