// The process's set of live image representations: identical encoded bytes are decoded once and
// shared, and representations their holders gave up are freed only when the host flushes.
#pragma once

#include "views/graphics/ImageRepresentation.h"

#include "host/support/Mutex.h"

#include <set>
#include <vector>

class IImageRepresentationManager {
public:
  static IImageRepresentationManager &GetInstance();

  // The representation of these bytes, one holder more: the live one for identical bytes (found
  // without decoding), else a new one decoded from a copy of them. Null when they do not decode.
  IImageRepresentation CreateRepresentationFromRawBits(int userType, const void *bytes,
                                                       std::size_t length, Zenth::QuadChar type);
  // One holder more of the same representation.
  IImageRepresentation CopyRepresentation(const IImageRepresentation &representation);
  // A handle over an object that stays outside the set (the manager never frees it).
  IImageRepresentation CreateRepresentationFromImplementation(IImageRepresentationImpl *object);
  // A holder gives the representation up; nothing is freed before the next flush.
  void DestroyRepresentation(const IImageRepresentation &representation);
  // Counts the given-up holders off and frees every representation left with none.
  void FlushUnferefencedImages();

  // What the set holds now, for tests and diagnostics.
  std::size_t RepresentationCount();

private:
  IImageRepresentationManager() = default;

  struct ByEncodedBytes {
    bool operator()(const IImageRepresentation &left, const IImageRepresentation &right) const {
      return left < right;
    }
  };

  Zenth::Mutex mutex_;
  std::set<IImageRepresentation, ByEncodedBytes> representations_;
  std::vector<IImageRepresentation> waitingForRelease_;
};
