// Laid-out text of the host's text engine, which the library passes through unread.
#pragma once

class IGraphicsTextLayout {
public:
  virtual ~IGraphicsTextLayout() = default;
  // A new copy owned by the caller; recordings keep one for each text they replay.
  virtual IGraphicsTextLayout *Clone() const = 0;
};
