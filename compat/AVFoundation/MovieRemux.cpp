// Stream copy with libavformat: the output gets one stream per input stream with the same codec
// parameters, codec tag, time base, stream metadata, disposition and side data (a turned
// track's display matrix), and every packet as it was read.
#include "MovieRemux.h"

#include "LibavInput.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace avfoundation {
namespace {

struct OutputContextCloser {
  void operator()(AVFormatContext *context) const {
    if (context->pb != nullptr)
      libav().avio_closep(&context->pb);
    libav().avformat_free_context(context);
  }
};
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextCloser>;

struct PacketFreer {
  void operator()(AVPacket *packet) const { libav().av_packet_free(&packet); }
};

int copyStreams(const AVFormatContext &input, AVFormatContext &output) {
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    const AVStream *from = input.streams[index];
    AVStream *to = libav().avformat_new_stream(&output, nullptr);
    if (to == nullptr)
      return AVERROR(ENOMEM);
    int status = libav().avcodec_parameters_copy(to->codecpar, from->codecpar);
    if (status < 0)
      return status;
    to->time_base = from->time_base;
    to->disposition = from->disposition;
    to->avg_frame_rate = from->avg_frame_rate;
    to->r_frame_rate = from->r_frame_rate;
    to->sample_aspect_ratio = from->sample_aspect_ratio;
    status = libav().av_dict_copy(&to->metadata, from->metadata, 0);
    if (status < 0)
      return status;
    for (int side = 0; side < from->nb_side_data; ++side) {
      const AVPacketSideData &data = from->side_data[side];
      uint8_t *copy = libav().av_stream_new_side_data(to, data.type, data.size);
      if (copy == nullptr)
        return AVERROR(ENOMEM);
      std::copy(data.data, data.data + data.size, copy);
    }
  }
  return 0;
}

int copyPackets(AVFormatContext &input, AVFormatContext &output,
                const std::atomic<bool> &cancelled) {
  std::unique_ptr<AVPacket, PacketFreer> packet(libav().av_packet_alloc());
  if (!packet)
    return AVERROR(ENOMEM);
  for (;;) {
    if (cancelled.load())
      return AVERROR_EXIT;
    const int read = libav().av_read_frame(&input, packet.get());
    if (read == AVERROR_EOF)
      return 0;
    if (read < 0)
      return read;
    const AVStream *from = input.streams[packet->stream_index];
    const AVStream *to = output.streams[packet->stream_index];
    libav().av_packet_rescale_ts(packet.get(), from->time_base, to->time_base);
    packet->pos = -1;
    const int written = libav().av_interleaved_write_frame(&output, packet.get());
    if (written < 0)
      return written;
  }
}

} // namespace

int remuxMovie(const std::string &sourcePath, const std::string &outputPath,
               const std::atomic<bool> &cancelled) {
  FormatContext input = openQuickTimeInput(sourcePath);
  if (!input)
    return AVERROR_INVALIDDATA;
  // Some codecs (MPEG-4 Part 2 among them) leave the frame size out of the sample description;
  // the muxer refuses a video stream without one, so it is read from the first packets.
  if (int probed = libav().avformat_find_stream_info(input.get(), nullptr); probed < 0)
    return probed;
  AVFormatContext *allocated = nullptr;
  int status =
      libav().avformat_alloc_output_context2(&allocated, nullptr, "mov", outputPath.c_str());
  if (status < 0)
    return status;
  OutputContext output(allocated);
  const AVDictionaryEntry *created =
      libav().av_dict_get(input->metadata, "creation_time", nullptr, 0);
  if (created != nullptr)
    libav().av_dict_set(&output->metadata, "creation_time", created->value, 0);
  if ((status = copyStreams(*input, *output)) < 0)
    return status;
  if ((status = libav().avio_open(&output->pb, outputPath.c_str(), AVIO_FLAG_WRITE)) < 0)
    return status;
  if ((status = libav().avformat_write_header(output.get(), nullptr)) < 0)
    return status;
  if ((status = copyPackets(*input, *output, cancelled)) < 0)
    return status;
  if ((status = libav().av_write_trailer(output.get())) < 0)
    return status;
  // A failed write of the last buffer is only recorded in the context, not returned.
  libav().avio_flush(output->pb);
  if (output->pb->error < 0)
    return output->pb->error;
  return libav().avio_closep(&output->pb);
}

} // namespace avfoundation
