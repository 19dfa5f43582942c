// What a dirty-region manager asks the host to do on screen, in order: redraw a set of
// rectangles, or move a rectangle's pixels by an offset. Both are in top-level view coordinates.
#pragma once

#include "host/support/CoordRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class ScreenUpdateCommand {
public:
  enum CommandType : std::int32_t {
    kUpdateDirtyRects = 0,
    kScrollRect = 1,
  };

  virtual ~ScreenUpdateCommand() = default;
  ScreenUpdateCommand(const ScreenUpdateCommand &) = delete;
  ScreenUpdateCommand &operator=(const ScreenUpdateCommand &) = delete;

  std::int32_t GetCommandType() const { return commandType_; }

protected:
  explicit ScreenUpdateCommand(std::int32_t commandType) : commandType_(commandType) {}

private:
  std::int32_t commandType_;
};

// Redraw these rectangles.
class SUC_UpdateDirtyRects : public ScreenUpdateCommand {
public:
  SUC_UpdateDirtyRects() : ScreenUpdateCommand(kUpdateDirtyRects) {}

  Zenth::CoordRectQuickList rects;
};

// Move the pixels of the rectangle by the offset.
class SUC_ScrollRect : public ScreenUpdateCommand {
public:
  SUC_ScrollRect(const Zenth::CoordRect &rect, const Zenth::CoordPoint &offset)
      : ScreenUpdateCommand(kScrollRect), rect(rect), offset(offset) {}

  Zenth::CoordRect rect;
  Zenth::CoordPoint offset;
};

// The commands of one update, to be carried out in order; owns them.
class ScreenUpdateCommands {
public:
  ScreenUpdateCommands() = default;
  ScreenUpdateCommands(const ScreenUpdateCommands &) = delete;
  ScreenUpdateCommands &operator=(const ScreenUpdateCommands &) = delete;

  // Appends the command and takes it over.
  void AddCommand(ScreenUpdateCommand *command) { commands_.emplace_back(command); }
  int NumCommands() const { return static_cast<int>(commands_.size()); }
  ScreenUpdateCommand *operator[](int index) const { return commands_[index].get(); }
  // Deletes every command.
  void Clear() { commands_.clear(); }

private:
  std::vector<std::unique_ptr<ScreenUpdateCommand>> commands_;
};
