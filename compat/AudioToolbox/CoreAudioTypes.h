// Stands in for Core Audio's description of an audio stream and the format identifiers our code
// names.
#pragma once

#include <CoreServices/MacTypes.h>

// Plain data types that describe an audio stream: a format identifier says how it is encoded, and
// flag bits refine the sample layout.
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;

// Separate bits that are combined with or: signed big-endian samples have 2 | 4 = 6. With no bit
// set, samples are read as little-endian unsigned integers.
enum : AudioFormatFlags {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsBigEndian = 1u << 1,
  kAudioFormatFlagIsSignedInteger = 1u << 2,
};

struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};

// Identifiers are four-character codes, so the trailing space in "aac " is part of the value.
enum : AudioFormatID {
  kAudioFormatLinearPCM = TBXFourCharCode("lpcm"),
  kAudioFormatAC3 = TBXFourCharCode("ac-3"),
  kAudioFormatEnhancedAC3 = TBXFourCharCode("ec-3"),
  kAudioFormatAppleIMA4 = TBXFourCharCode("ima4"),
  kAudioFormatMPEG4AAC = TBXFourCharCode("aac "),
  kAudioFormatULaw = TBXFourCharCode("ulaw"),
  kAudioFormatALaw = TBXFourCharCode("alaw"),
  kAudioFormatMPEGLayer1 = TBXFourCharCode(".mp1"),
  kAudioFormatMPEGLayer2 = TBXFourCharCode(".mp2"),
  kAudioFormatMPEGLayer3 = TBXFourCharCode(".mp3"),
  kAudioFormatAppleLossless = TBXFourCharCode("alac"),
  kAudioFormatAMR = TBXFourCharCode("samr"),
  kAudioFormatFLAC = TBXFourCharCode("flac"),
  kAudioFormatOpus = TBXFourCharCode("opus"),
};
