// Frames through libavcodec and libswscale: seek to the key frame at or before the requested time,
// decode forwards, and keep the frame nearest the time that the tolerances allow.
#include "MovieFrameDecoder.h"

#include "LibavInput.h"

#include <AVFoundation/AVError.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace avfoundation {
namespace {

// Decodes one video frame near a requested time and returns it as packed BGRA pixels, scaled and
// turned upright. decodeFrameNear opens the file, seeks back to a key frame and feeds packets to
// the decoder; receiveFrames passes each decoded frame to a FrameChooser, which keeps the best one
// and says when to stop. Only the chosen frame is then scaled, and after that turned by
// applyQuarterTurn. The small deleter types let every return path release FFmpeg's objects.
struct CodecContextFree {
  void operator()(AVCodecContext *context) const { libav().avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame *frame) const { libav().av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket *packet) const { libav().av_packet_free(&packet); }
};
struct ScaleFree {
  void operator()(SwsContext *context) const { libav().sws_freeContext(context); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;

// The nearest acceptable frame seen so far while decoding forwards.
class FrameChooser {
public:
  // Keeps a reference to the request, which must outlive the chooser.
  FrameChooser(const FrameRequest &request, AVRational timeBase)
      : request_(request), timeBase_(timeBase) {}

  bool done() const { return done_; }
  bool framesSeen() const { return framesSeen_; }
  AVFrame *chosen() const { return chosen_.get(); }
  double chosenSeconds() const { return chosenSeconds_; }

  // Expects frames in rising time order, and so can stop at the first one at or after the request.
  // Asked for 1.97 s with tolerances of 0.1 s, it takes the frame at 1.96, then finds the one at
  // 2.00 farther away, keeps 1.96 and is done.
  void offer(AVFrame *frame) {
    // Set before any test, so that a stream whose frames all miss the window can be told from one
    // that decodes to nothing.
    framesSeen_ = true;
    const int64_t timestamp =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const double seconds = timestamp == AV_NOPTS_VALUE ? 0 : timestamp * av_q2d(timeBase_);
    // Absorbs rounding in the conversion to seconds, so that a tolerance of zero can still match
    // its frame.
    constexpr double slack = 1e-9;
    if (seconds < request_.seconds - request_.toleranceBefore - slack)
      return;
    if (seconds > request_.seconds + request_.toleranceAfter + slack) {
      done_ = true;
      return;
    }
    const bool nearer = !chosen_ || std::fabs(seconds - request_.seconds) <
                                        std::fabs(chosenSeconds_ - request_.seconds);
    if (nearer) {
      // A new reference, because receiveFrames unreferences the offered frame right after this
      // call.
      chosen_.reset(libav().av_frame_clone(frame));
      chosenSeconds_ = seconds;
    }
    if (seconds >= request_.seconds)
      done_ = true;
  }

private:
  const FrameRequest &request_;
  AVRational timeBase_;
  FramePointer chosen_;
  double chosenSeconds_ = 0;
  bool framesSeen_ = false;
  bool done_ = false;
};

// Drains the decoder into the chooser; false on a decoding error.
bool receiveFrames(AVCodecContext &decoder, AVFrame *frame, FrameChooser &chooser) {
  for (;;) {
    const int result = libav().avcodec_receive_frame(&decoder, frame);
    // Neither is a failure: the decoder wants another packet, or it has been drained.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
      return true;
    if (result < 0)
      return false;
    chooser.offer(frame);
    libav().av_frame_unref(frame);
    if (chooser.done())
      return true;
  }
}

// A transform that only turns by quarter turns or mirrors, as integers; false for another one.
bool quarterTurn(const CGAffineTransform &transform, int (&matrix)[4]) {
  // Entries must lie within a millionth of -1, 0 or 1, which allows for the rounding in a computed
  // sine or cosine. On a false result the matrix may be partly filled and must not be used.
  const double values[4] = {transform.a, transform.b, transform.c, transform.d};
  for (int index = 0; index < 4; ++index) {
    const double rounded = std::round(values[index]);
    if (std::fabs(values[index] - rounded) > 1e-6 || std::fabs(rounded) > 1)
      return false;
    matrix[index] = static_cast<int>(rounded);
  }
  const int determinant = matrix[0] * matrix[3] - matrix[1] * matrix[2];
  return determinant == 1 || determinant == -1;
}

// Moves each pixel (x, y) to (a·x + c·y, b·x + d·y), shifted so the result starts at 0.
void applyQuarterTurn(const int (&m)[4], DecodedFrame &frame) {
  const long width = static_cast<long>(frame.width), height = static_cast<long>(frame.height);
  const long targetWidth = std::labs(m[0] * width + m[2] * height);
  const long targetHeight = std::labs(m[1] * width + m[3] * height);
  // The smallest coordinate is reached at one of the four corners, so those are enough to find the
  // shift.
  const long shiftX = -std::min(
      {0L, m[0] * (width - 1), m[2] * (height - 1), m[0] * (width - 1) + m[2] * (height - 1)});
  const long shiftY = -std::min(
      {0L, m[1] * (width - 1), m[3] * (height - 1), m[1] * (width - 1) + m[3] * (height - 1)});
  std::vector<uint8_t> turned(frame.pixels.size());
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const long targetX = m[0] * x + m[2] * y + shiftX;
      const long targetY = m[1] * x + m[3] * y + shiftY;
      std::memcpy(&turned[static_cast<size_t>((targetY * targetWidth + targetX) * 4)],
                  &frame.pixels[static_cast<size_t>((y * width + x) * 4)], 4);
    }
  }
  frame.pixels = std::move(turned);
  frame.width = static_cast<size_t>(targetWidth);
  frame.height = static_cast<size_t>(targetHeight);
}

// The size to scale the decoded frame to, so that after turning it fits the maximum size.
void scaledSize(const FrameRequest &request, bool swapsSides, int &width, int &height) {
  const double maximumWidth = swapsSides ? request.maximumSize.height : request.maximumSize.width;
  const double maximumHeight = swapsSides ? request.maximumSize.width : request.maximumSize.height;
  double scale = 1;
  if (maximumWidth > 0 && width > maximumWidth)
    scale = maximumWidth / width;
  if (maximumHeight > 0 && height * scale > maximumHeight)
    scale = maximumHeight / height;
  if (scale < 1) {
    width = std::max(1, static_cast<int>(std::lround(width * scale)));
    height = std::max(1, static_cast<int>(std::lround(height * scale)));
  }
}

} // namespace

CFIndex decodeFrameNear(const std::string &path, const FrameRequest &request,
                        DecodedFrame &result) {
  // Declared first and so destroyed last: the stream pointer below belongs to it. Missing
  // libraries also end here as a null input, before libav() could throw.
  FormatContext input = openQuickTimeInput(path);
  if (!input)
    return AVErrorFileFormatNotRecognized;
  if (request.streamIndex < 0 || static_cast<unsigned>(request.streamIndex) >= input->nb_streams)
    return AVErrorNoImageAtTime;
  AVStream *stream = input->streams[request.streamIndex];
  // Packets of the other streams need not be returned by the demuxer; the index test in the loop
  // stays as a guard.
  for (unsigned index = 0; index < input->nb_streams; ++index)
    input->streams[index]->discard =
        static_cast<int>(index) == request.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodec *codec = libav().avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return AVErrorFailedToParse;
  std::unique_ptr<AVCodecContext, CodecContextFree> decoder(libav().avcodec_alloc_context3(codec));
  if (!decoder || libav().avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
    return AVErrorFailedToParse;
  // Slice threads share the work within one frame, whereas frame threads would hold back several
  // frames before the first came out.
  decoder->thread_type = FF_THREAD_SLICE;
  if (libav().avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return AVErrorFailedToParse;

  const double seekSeconds = std::max(0.0, request.seconds);
  // Counts in units of the stream's time base: 2.5 s at 1/512 is 1280. Seeking backward from there
  // matters, since decoding has to begin at a key frame.
  const int64_t seekTarget = static_cast<int64_t>(seekSeconds / av_q2d(stream->time_base));
  if (libav().av_seek_frame(input.get(), request.streamIndex, seekTarget, AVSEEK_FLAG_BACKWARD) < 0)
    libav().av_seek_frame(input.get(), request.streamIndex, 0, AVSEEK_FLAG_BACKWARD);

  std::unique_ptr<AVPacket, PacketFree> packet(libav().av_packet_alloc());
  FramePointer frame(libav().av_frame_alloc());
  if (!packet || !frame)
    return AVErrorUnknown;
  FrameChooser chooser(request, stream->time_base);
  while (!chooser.done()) {
    const int read = libav().av_read_frame(input.get(), packet.get());
    if (read < 0) {
      // A null packet starts draining. Frames held for reordering come out only now, and the last
      // picture of a movie may be among them.
      libav().avcodec_send_packet(decoder.get(), nullptr); // drain the frames still held back
      receiveFrames(*decoder, frame.get(), chooser);
      break;
    }
    if (packet->stream_index == request.streamIndex) {
      // A damaged packet is skipped, as players do; only a stream that yields no frame fails.
      if (libav().avcodec_send_packet(decoder.get(), packet.get()) >= 0)
        receiveFrames(*decoder, frame.get(), chooser);
    }
    // Needed for skipped packets as well, because the next read overwrites the packet without
    // releasing its data.
    libav().av_packet_unref(packet.get());
  }
  AVFrame *chosen = chooser.chosen();
  if (chosen == nullptr) // frames that all lie outside the window, or none decoded at all
    return chooser.framesSeen() ? AVErrorNoImageAtTime : AVErrorFailedToParse;

  int turn[4] = {1, 0, 0, 1};
  const bool turns = quarterTurn(request.transform, turn);
  int width = chosen->width, height = chosen->height;
  // A zero first entry means that x no longer feeds x, so the sides trade places. The test of
  // `turns` comes first because a refused transform may have altered the matrix.
  scaledSize(request, turns && turn[0] == 0, width, height);
  std::unique_ptr<SwsContext, ScaleFree> scaler(libav().sws_getContext(
      chosen->width, chosen->height, static_cast<AVPixelFormat>(chosen->format), width, height,
      AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler)
    return AVErrorDecodeFailed;
  result.width = static_cast<size_t>(width);
  result.height = static_cast<size_t>(height);
  // Rows are packed with no padding, matching the stride below and the indexing in
  // applyQuarterTurn.
  result.pixels.assign(result.width * result.height * 4, 0);
  uint8_t *planes[4] = {result.pixels.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  // Returns the number of rows written, so anything but the full height is a failure.
  if (libav().sws_scale(scaler.get(), chosen->data, chosen->linesize, 0, chosen->height, planes,
                        strides) != height)
    return AVErrorDecodeFailed;
  if (turns)
    applyQuarterTurn(turn, result);
  const int64_t timestamp = chosen->best_effort_timestamp != AV_NOPTS_VALUE
                                ? chosen->best_effort_timestamp
                                : (chosen->pts != AV_NOPTS_VALUE ? chosen->pts : 0);
  // The numerator goes into the value so that the time stays an exact fraction: timestamp 3 at
  // 1001/30000 becomes 3003 over 30000.
  result.presentationValue = timestamp * stream->time_base.num;
  result.presentationTimescale = stream->time_base.den;
  return 0;
}

} // namespace avfoundation
