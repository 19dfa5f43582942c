// A readable account of a laid-out dialog, one node a line, for golden files and debugging.
#pragma once

#include <string>

#include "mailplugin/gui/DW_Layout.h"

// The kind's name ("HBox", "Button", ...), or its number for a kind that has none.
std::string layoutObjectTypeName(DWLOType type);

// The window content size, then each node in pre-order, indented by depth: kind, object ID,
// bounds, r-bounds, adjusted size, the expandable and moveable flags and a collapsed mark.
std::string describeLayout(const DWLayout &layout);
