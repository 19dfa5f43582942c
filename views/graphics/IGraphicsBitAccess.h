// Raw access to the pixels of a graphics that draws into a bitmap: 32-bit B, G, R, A pixels with
// premultiplied alpha, top row first, between a lock and its unlock.
#pragma once

class IGraphicsBitAccess {
public:
  // The first pixel, with the size in pixels and the bytes a row; everything drawn so far is in
  // the memory.
  virtual void *LockRawBGRABits(long long &width, long long &height,
                                unsigned long long &rowBytes) = 0;
  virtual void UnLockRawBGRABits(void *bits) = 0;
  // Whether the bytes are B, G, R, A as they stand; false when they need reordering.
  virtual bool ProvidesUnswizzledRawBGRABits() = 0;

protected:
  // Reached through the graphics that offers it, never deleted through this interface.
  ~IGraphicsBitAccess() = default;
};
