// Stands in for AppKit's NSCursor: the named cursors views put into their cursor rectangles.
#pragma once

#include <Foundation/NSObject.h>

#include <string>

class NSCursor : public NSObject {
public:
  explicit NSCursor(std::string name) : name_(std::move(name)) {}

  static NSCursor *arrowCursor();
  static NSCursor *pointingHandCursor();
  static NSCursor *IBeamCursor();

  const std::string &name() const { return name_; }

private:
  std::string name_;
};
