// Asset readers over libavformat's packets: each packet of an output's stream becomes one sample
// buffer carrying the track's first format description and the packet's timing.
#include <AVFoundation/AVAssetReader.h>

#include "LibavInput.h"

// Hands out a media file's stored packets as sample buffers, without decoding them. Outputs are
// added while the status is still unknown; startReading then opens the file and enables only the
// streams that have an output. Samples are pulled: an output's request goes to its reader, which
// reads packets in file order until one belongs to that output and queues the samples of other
// outputs met on the way. The input stays open only while the status is reading.
struct AVAssetReader::Input {
  avfoundation::FormatContext context;
  // One packet is reused for each read, so its bytes must be copied out before the next
  // av_read_frame.
  AVPacket *packet = avfoundation::libav().av_packet_alloc();
  ~Input() { avfoundation::libav().av_packet_free(&packet); }
};

namespace {

CMTime timeInStream(int64_t value, AVRational base) {
  // A missing timestamp or unusable time base gives an invalid time. Otherwise the numerator goes
  // into the value and the denominator becomes the timescale: value 3 in base 1001/30000 gives
  // 3003/30000, about 0.1 s.
  if (value == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0)
    return kCMTimeInvalid;
  return CMTimeMake(value * base.num, base.den);
}

NSRef<CMSampleBufferRef> sampleOfPacket(const AVPacket &packet, const AVStream &stream,
                                        AVAssetTrack *track) {
  CMBlockBufferRef block = nullptr;
  // The bytes are copied because the caller unreferences the packet once the sample is made. An
  // empty packet gets no block.
  if (packet.size > 0 && CMBlockBufferCreateWithMemoryBlock(
                             kCFAllocatorDefault, nullptr, packet.size, kCFAllocatorDefault,
                             nullptr, 0, packet.size, 0, &block) == kCMBlockBufferNoErr)
    CMBlockBufferReplaceDataBytes(packet.data, block, 0, packet.size);
  const NSRef<CMBlockBufferRef> data = NSRef<CMBlockBufferRef>::adopt(block);
  CFArrayRef descriptions = track->formatDescriptions();
  const auto description =
      descriptions != nullptr && CFArrayGetCount(descriptions) > 0
          ? static_cast<CMFormatDescriptionRef>(CFArrayGetValueAtIndex(descriptions, 0))
          : nullptr;
  const CMSampleTimingInfo timing{timeInStream(packet.duration, stream.time_base),
                                  timeInStream(packet.pts, stream.time_base),
                                  timeInStream(packet.dts, stream.time_base)};
  const size_t size = static_cast<size_t>(packet.size);
  CMSampleBufferRef sample = nullptr;
  CMSampleBufferCreate(kCFAllocatorDefault, data.get(), true, nullptr, nullptr, description, 1, 1,
                       &timing, 1, &size, &sample);
  return NSRef<CMSampleBufferRef>::adopt(sample);
}

} // namespace

NSRef<AVAssetReaderTrackOutput *>
AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(AVAssetTrack *track,
                                                          CFDictionaryRef outputSettings) {
  if (track == nullptr || outputSettings != nullptr)
    return nullptr;
  NSRef<AVAssetReaderTrackOutput *> output =
      NSRef<AVAssetReaderTrackOutput *>::adopt(new AVAssetReaderTrackOutput);
  output->track_ = NSRef<AVAssetTrack *>::retain(track);
  return output;
}

CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer() {
  return reader_ == nullptr ? nullptr : reader_->copyNextSampleBuffer(this);
}

NSRef<AVAssetReader *> AVAssetReader::assetReaderWithAsset(AVAsset *asset,
                                                           NSRef<CFErrorRef> *error) {
  if (asset == nullptr) {
    if (error != nullptr)
      *error = NSRef<CFErrorRef>::adopt(
          CFErrorCreate(kCFAllocatorDefault, AVFoundationErrorDomain, AVErrorUnknown, nullptr));
    return nullptr;
  }
  NSRef<AVAssetReader *> reader = NSRef<AVAssetReader *>::adopt(new AVAssetReader);
  reader->asset_ = NSRef<AVAsset *>::retain(asset);
  return reader;
}

AVAssetReader::~AVAssetReader() {
  // Outputs can be retained elsewhere and outlive the reader, so their unretained back pointers
  // are cleared; later requests then return null.
  for (const NSRef<AVAssetReaderTrackOutput *> &output : outputs_)
    output->reader_ = nullptr;
}

bool AVAssetReader::canAddOutput(AVAssetReaderTrackOutput *output) const {
  if (output == nullptr || output->reader_ != nullptr || status_ != AVAssetReaderStatusUnknown)
    return false;
  // Tracks are compared by address: a track object this asset does not list is refused, even if it
  // describes the same stream.
  for (const NSRef<AVAssetTrack *> &track : asset_->tracks())
    if (track.get() == output->track())
      return true;
  return false;
}

void AVAssetReader::addOutput(AVAssetReaderTrackOutput *output) {
  if (!canAddOutput(output))
    return;
  output->reader_ = this;
  outputs_.push_back(NSRef<AVAssetReaderTrackOutput *>::retain(output));
}

void AVAssetReader::fail(CFIndex code) {
  status_ = AVAssetReaderStatusFailed;
  error_ = NSRef<CFErrorRef>::adopt(
      CFErrorCreate(kCFAllocatorDefault, AVFoundationErrorDomain, code, nullptr));
  // Frees the context and the packet, so callers must return without touching either. Samples
  // already queued in outputs stay available.
  input_.reset();
}

bool AVAssetReader::startReading() {
  if (status_ != AVAssetReaderStatusUnknown)
    return false;
  auto input = std::make_unique<Input>();
  input->context = avfoundation::openQuickTimeInput(asset_->TBXFilePath());
  if (!input->context || input->packet == nullptr) {
    fail(AVErrorFileFormatNotRecognized);
    return false;
  }
  AVFormatContext &context = *input->context;
  // Everything is discarded first, then the streams with outputs are enabled again, so
  // av_read_frame need not deliver packets nobody asked for.
  for (unsigned index = 0; index < context.nb_streams; ++index)
    context.streams[index]->discard = AVDISCARD_ALL;
  for (const NSRef<AVAssetReaderTrackOutput *> &output : outputs_) {
    const int stream = output->track()->TBXStreamIndex();
    if (stream >= 0 && static_cast<unsigned>(stream) < context.nb_streams)
      context.streams[stream]->discard = AVDISCARD_DEFAULT;
  }
  input_ = std::move(input);
  status_ = AVAssetReaderStatusReading;
  return true;
}

void AVAssetReader::cancelReading() {
  // A completed or failed reader keeps its status. Cancelling before the start also bars
  // startReading.
  if (status_ == AVAssetReaderStatusReading || status_ == AVAssetReaderStatusUnknown)
    status_ = AVAssetReaderStatusCancelled;
  input_.reset();
  for (const NSRef<AVAssetReaderTrackOutput *> &output : outputs_)
    output->pending_.clear();
}

CMSampleBufferRef AVAssetReader::copyNextSampleBuffer(AVAssetReaderTrackOutput *output) {
  // Queued samples are served before the status is looked at: if another output's request already
  // reached the end of the file, this output still gets what was read for it.
  if (!output->pending_.empty()) {
    CMSampleBufferRef sample = output->pending_.front().release();
    output->pending_.pop_front();
    return sample;
  }
  if (status_ != AVAssetReaderStatusReading || !input_)
    return nullptr;
  AVFormatContext &context = *input_->context;
  // If the file holds video, video, audio and the audio output asks first, two samples land in the
  // video output's queue and the third is returned. Draining only one output lets the other's
  // queue grow.
  for (;;) {
    const int result = avfoundation::libav().av_read_frame(&context, input_->packet);
    if (result == AVERROR_EOF) {
      status_ = AVAssetReaderStatusCompleted;
      input_.reset();
      return nullptr;
    }
    if (result < 0) {
      fail(AVErrorUnknown);
      return nullptr;
    }
    const AVPacket &packet = *input_->packet;
    for (const NSRef<AVAssetReaderTrackOutput *> &candidate : outputs_) {
      if (candidate->track()->TBXStreamIndex() != packet.stream_index)
        continue;
      // Must come before the unref, which resets the packet along with its data and stream index.
      NSRef<CMSampleBufferRef> sample =
          sampleOfPacket(packet, *context.streams[packet.stream_index], candidate->track());
      avfoundation::libav().av_packet_unref(input_->packet);
      if (candidate.get() == output)
        return sample.release();
      candidate->pending_.push_back(std::move(sample));
      break;
    }
    if (input_)
      avfoundation::libav().av_packet_unref(input_->packet);
  }
}
