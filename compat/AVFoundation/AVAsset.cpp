// Assets read once when they are made: the movie header gives the timing, sizes, transforms and
// sample descriptions, libavformat the frame rates and the audio streams' parameters.
#include <AVFoundation/AVAsset.h>

#include "LibavInput.h"
#include "MetadataKeyMapping.h"
#include "QuickTimeMovieHeader.h"

#include <AudioToolbox/CoreAudioTypes.h>
#include <Foundation/NSURL.h>

#include <cmath>

namespace {

using avfoundation::SampleEntry;
using avfoundation::TrackHeader;

// Builds an asset from two readings of the same file: the movie header decides which tracks exist,
// and libavformat's streams fill in what the header lacks. The URL factory turns a file URL into a
// UTF-8 path and calls load, which makes one track object for each header track and pairs it with
// a stream where there is one. The helpers before load turn handler codes, compressor names and
// codec parameters into Core Foundation and Core Media objects. A failed load yields no asset.
NSRef<CFStringRef> fourCharText(uint32_t code) {
  // The highest byte comes first, so 0x76696465 reads "vide".
  char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingMacRoman));
}

NSRef<CFDictionaryRef> formatNameExtension(const std::string &name) {
  // Without a name there is no dictionary, and the format description is made without extensions.
  if (name.empty())
    return nullptr;
  // Compressor names are written by many tools in many encodings; Mac Roman takes any byte.
  NSRef<CFStringRef> text = NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8));
  // UTF-8 has to be tried first because it can fail: a lone 0x8E is not valid UTF-8 and falls
  // through to Mac Roman, which reads it as "é". In the other order, UTF-8 names would come out
  // garbled.
  if (!text)
    text = NSRef<CFStringRef>::adopt(
        CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingMacRoman));
  if (!text)
    return nullptr;
  const void *keys[] = {kCMFormatDescriptionExtension_FormatName};
  const void *values[] = {text.get()};
  // The type callbacks make the dictionary retain the text, which therefore outlives the local
  // reference.
  return NSRef<CFDictionaryRef>::adopt(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
                                                          &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks));
}

// Little-endian is the absence of the big-endian flag, so signed 16-bit little-endian samples
// carry only the signed-integer flag. Codecs outside the list, such as unsigned 8-bit, get no
// flags.
AudioFormatFlags pcmFlags(AVCodecID codec) {
  switch (codec) {
  case AV_CODEC_ID_PCM_F32BE:
  case AV_CODEC_ID_PCM_F64BE:
    return kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian;
  case AV_CODEC_ID_PCM_F32LE:
  case AV_CODEC_ID_PCM_F64LE:
    return kAudioFormatFlagIsFloat;
  case AV_CODEC_ID_PCM_S16BE:
  case AV_CODEC_ID_PCM_S24BE:
  case AV_CODEC_ID_PCM_S32BE:
    return kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian;
  case AV_CODEC_ID_PCM_S8:
  case AV_CODEC_ID_PCM_S16LE:
  case AV_CODEC_ID_PCM_S24LE:
  case AV_CODEC_ID_PCM_S32LE:
    return kAudioFormatFlagIsSignedInteger;
  default:
    return 0;
  }
}

// The Core Audio format of a sound stream, by the codec libavformat found for it.
AudioStreamBasicDescription streamDescriptionOf(const AVCodecParameters &parameters) {
  // Starts with every field zero. Compressed formats set only the rate, channel count and format
  // code, and a codec matched by no case keeps a format code of 0.
  AudioStreamBasicDescription description{};
  description.mSampleRate = parameters.sample_rate;
  description.mChannelsPerFrame = static_cast<UInt32>(parameters.ch_layout.nb_channels);
  switch (parameters.codec_id) {
  case AV_CODEC_ID_AAC:
    description.mFormatID = kAudioFormatMPEG4AAC;
    break;
  case AV_CODEC_ID_MP1:
    description.mFormatID = kAudioFormatMPEGLayer1;
    break;
  case AV_CODEC_ID_MP2:
    description.mFormatID = kAudioFormatMPEGLayer2;
    break;
  case AV_CODEC_ID_MP3:
    description.mFormatID = kAudioFormatMPEGLayer3;
    break;
  case AV_CODEC_ID_AC3:
    description.mFormatID = kAudioFormatAC3;
    break;
  case AV_CODEC_ID_EAC3:
    description.mFormatID = kAudioFormatEnhancedAC3;
    break;
  case AV_CODEC_ID_ALAC:
    description.mFormatID = kAudioFormatAppleLossless;
    break;
  case AV_CODEC_ID_ADPCM_IMA_QT:
    description.mFormatID = kAudioFormatAppleIMA4;
    break;
  case AV_CODEC_ID_PCM_MULAW:
    description.mFormatID = kAudioFormatULaw;
    break;
  case AV_CODEC_ID_PCM_ALAW:
    description.mFormatID = kAudioFormatALaw;
    break;
  case AV_CODEC_ID_AMR_NB:
    description.mFormatID = kAudioFormatAMR;
    break;
  case AV_CODEC_ID_FLAC:
    description.mFormatID = kAudioFormatFLAC;
    break;
  case AV_CODEC_ID_OPUS:
    description.mFormatID = kAudioFormatOpus;
    break;
  default:
    // Mu-law and A-law also have names beginning with "pcm_" in libavcodec, so their own cases
    // must come before this prefix test or they would be reported as linear PCM.
    if (const AVCodecDescriptor *codec =
            avfoundation::libav().avcodec_descriptor_get(parameters.codec_id);
        codec != nullptr && std::string_view(codec->name).starts_with("pcm_")) {
      description.mFormatID = kAudioFormatLinearPCM;
      description.mFormatFlags = pcmFlags(parameters.codec_id);
      // The sample width comes from the codec: 24 for pcm_s24le, for example.
      description.mBitsPerChannel =
          static_cast<UInt32>(avfoundation::libav().av_get_bits_per_sample(parameters.codec_id));
    }
    break;
  }
  return description;
}

// Chooses the kind of description by what is known: timecode details in the entry win over the
// handler type, then sound with a stream gets a full audio format, and the rest, including sound
// without a stream, gets only its media type and format code.
NSRef<CMFormatDescriptionRef>
formatDescriptionOf(const TrackHeader &track, const SampleEntry &entry, const AVStream *stream) {
  CMFormatDescriptionRef description = nullptr;
  const NSRef<CFDictionaryRef> extensions = formatNameExtension(entry.compressorName);
  if (entry.timecode) {
    const CMTime frameDuration =
        CMTimeMake(entry.timecode->frameDuration, static_cast<int32_t>(entry.timecode->timeScale));
    CMTimeCodeFormatDescriptionCreate(kCFAllocatorDefault, entry.format, frameDuration,
                                      entry.timecode->frameQuanta, entry.timecode->flags,
                                      extensions.get(), &description);
  } else if (track.handlerType == kCMMediaType_Audio && stream != nullptr) {
    const AudioStreamBasicDescription streamDescription = streamDescriptionOf(*stream->codecpar);
    // The entry's own code goes in beside the Core Audio format because the two can differ: a
    // 'sowt' entry holds linear PCM.
    TBXAudioFormatDescriptionCreateWithSubtype(kCFAllocatorDefault, entry.format,
                                               &streamDescription, extensions.get(), &description);
  } else {
    CMFormatDescriptionCreate(kCFAllocatorDefault, track.handlerType, entry.format,
                              extensions.get(), &description);
  }
  return NSRef<CMFormatDescriptionRef>::adopt(description);
}

// A known type comes back as the shared constant itself rather than the equal text just made;
// other handler codes keep their own text.
NSRef<CFStringRef> mediaTypeOf(uint32_t handlerType) {
  NSRef<CFStringRef> text = fourCharText(handlerType);
  for (CFStringRef known :
       {AVMediaTypeVideo, AVMediaTypeAudio, AVMediaTypeText, AVMediaTypeClosedCaption,
        AVMediaTypeSubtitle, AVMediaTypeTimecode, AVMediaTypeMetadata, AVMediaTypeMuxed})
    if (text && CFStringCompare(text.get(), known, 0) == kCFCompareEqualTo)
      return NSRef<CFStringRef>::retain(known);
  return text;
}

} // namespace

bool AVAsset::load(const std::string &path) {
  // Both readers must accept the file before a member is set, so a refused file leaves the asset
  // as it was constructed.
  const avfoundation::FormatContext input = avfoundation::openQuickTimeInput(path);
  if (!input)
    return false;
  const std::optional<avfoundation::MovieHeader> movie = avfoundation::readMovieHeader(path);
  if (!movie)
    return false;
  path_ = path;
  // A zero time scale or a duration beyond the signed 64-bit range gives an invalid time.
  // Otherwise a duration of 6000 at a scale of 600 means 10 seconds.
  duration_ =
      movie->timeScale > 0 && movie->duration <= uint64_t(INT64_MAX)
          ? CMTimeMake(static_cast<int64_t>(movie->duration),
                       static_cast<int32_t>(std::min<uint32_t>(movie->timeScale, INT32_MAX)))
          : kCMTimeInvalid;
  // The header holds the rate as 16.16 fixed point: 0x00010000 gives 1.0 and 0x00008000 gives 0.5.
  preferredRate_ = static_cast<float>(movie->preferredRate / 65536.0);
  metadata_ = avfoundation::itemsFromLibavMetadata(input->metadata);
  // Going through the header's tracks rather than the streams keeps a track for which libavformat
  // made no stream.
  for (const TrackHeader &header : movie->tracks) {
    NSRef<AVAssetTrack *> track = NSRef<AVAssetTrack *>::adopt(new AVAssetTrack);
    track->trackID_ = static_cast<int32_t>(header.trackID);
    track->mediaType_ = mediaTypeOf(header.handlerType);
    track->naturalSize_ = CGSize{header.width, header.height};
    // Capped before the cast, since a larger unsigned sum would turn negative.
    track->totalSampleDataLength_ = static_cast<long long>(
        std::min<uint64_t>(header.sampleDataLength, static_cast<uint64_t>(INT64_MAX)));
    const auto &m = header.matrix;
    track->preferredTransform_ = CGAffineTransformMake(m[0], m[1], m[2], m[3], m[4], m[5]);
    // A negative index means no stream. The frame rate then stays 0, the header's size stands even
    // if it is zero, and a sound track gets a plain format description.
    track->streamIndex_ = avfoundation::streamIndexOfTrack(*input, header.trackID);
    const AVStream *stream =
        track->streamIndex_ < 0 ? nullptr : input->streams[track->streamIndex_];
    // The zero-denominator check keeps the division in av_q2d meaningful; 30000/1001 gives about
    // 29.97.
    if (stream != nullptr && stream->avg_frame_rate.den != 0)
      track->nominalFrameRate_ = static_cast<float>(av_q2d(stream->avg_frame_rate));
    // Only when both header dimensions are zero does the codec's coded size take their place.
    if (header.width == 0 && header.height == 0 && stream != nullptr)
      track->naturalSize_ = CGSize{static_cast<CGFloat>(stream->codecpar->width),
                                   static_cast<CGFloat>(stream->codecpar->height)};
    // Made even when the track has no sample entries, so the getter then gives an empty array and
    // not null. The array retains what is appended, which lets each local description go.
    track->formatDescriptions_ = NSRef<CFMutableArrayRef>::adopt(
        CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    for (const SampleEntry &entry : header.sampleEntries) {
      const NSRef<CMFormatDescriptionRef> description = formatDescriptionOf(header, entry, stream);
      // An entry whose description could not be made is skipped, so positions in this array can
      // differ from those of the sample entries.
      if (description)
        CFArrayAppendValue(track->formatDescriptions_.get(), description.get());
    }
    tracks_.push_back(std::move(track));
  }
  return true;
}

NSRef<AVURLAsset *> AVURLAsset::URLAssetWithURL(CFURLRef url, CFDictionaryRef) {
  if (url == nullptr || !NSURL::isFileURL(url))
    return nullptr;
  const NSRef<CFStringRef> path = NSURL::path(url);
  if (!path)
    return nullptr;
  // The size is a worst case plus the terminating zero: for the ten characters of "/tmp/a.mov",
  // UTF-8 allows three bytes each, giving 31.
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(path.get()), kCFStringEncodingUTF8) + 1;
  std::string bytes(static_cast<size_t>(capacity), '\0');
  if (!CFStringGetCString(path.get(), bytes.data(), capacity, kCFStringEncodingUTF8))
    return nullptr;
  // Cuts the unused tail, here from 31 bytes to 10; otherwise the stored path would carry trailing
  // zero bytes.
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  NSRef<AVURLAsset *> asset = NSRef<AVURLAsset *>::adopt(new AVURLAsset);
  if (!asset->load(bytes))
    return nullptr;
  // The URL is kept only after a successful load; on failure the new asset is released on return.
  asset->url_ = NSRef<CFURLRef>::retain(url);
  return asset;
}
