// The text form of a laid-out dialog.
#include "mailplugin/gui/DW_LayoutDump.h"

#include <sstream>

// Labels are spelled out per enumerator, so a kind added to DWLOType needs a case here; until then
// it takes the numeric form after the switch.
std::string layoutObjectTypeName(DWLOType type) {
  switch (type) {
  case dwloRadioController:
    return "RadioController";
  case dwloTabControl:
    return "TabControl";
  case dwloSpace:
    return "Space";
  case dwloFill:
    return "Fill";
  case dwloVBox:
    return "VBox";
  case dwloHBox:
    return "HBox";
  case dwloNone:
    return "None";
  case dwloButton:
    return "Button";
  case dwloSmallButton:
    return "SmallButton";
  case dwloLabel:
    return "Label";
  case dwloEdit:
    return "Edit";
  case dwloCheckBox:
    return "CheckBox";
  case dwloRadioGroup:
    return "RadioGroup";
  case dwloRadioButton:
    return "RadioButton";
  case dwloComboBox:
    return "ComboBox";
  case dwloListBox:
    return "ListBox";
  case dwloProgressBar:
    return "ProgressBar";
  case dwloSeparator:
    return "Separator";
  case dwloPicture:
    return "Picture";
  case dwloSlider:
    return "Slider";
  case dwloWebView:
    return "WebView";
  case dwloCameraView:
    return "CameraView";
  }
  // Reached when no case matched. DWLOType has a fixed int32_t base, so it can hold numbers that
  // no enumerator names: 99 gives "Kind99".
  return "Kind" + std::to_string(static_cast<int32_t>(type));
}

namespace {

// Counts the parent links above the node; a node with a null parent has depth 0.
size_t depthOf(DWLayoutIterator node) {
  size_t depth = 0;
  for (auto *parent = node.node->parent; parent != nullptr; parent = parent->parent)
    ++depth;
  return depth;
}

} // namespace

// Reads only stored fields and runs no layout pass, so a node straight from clear() prints zeros
// for its geometry. Node texts are left out.
std::string describeLayout(const DWLayout &layout) {
  std::ostringstream text;
  text << "window " << layout.width() << "x" << layout.height() << "\n";
  for (DWLayoutIterator node = layout.layout().begin(); node != layout.layout().end(); ++node) {
    const DWLayoutObject &object = *node;
    // Two spaces per level. A button with ID 5 under two parents might print "    Button 5 at
    // 20,14 80x20 r 0,0 80x20 a 80x20 expand -- move R-". Golden files depend on this exact order
    // and spacing.
    text << std::string(2 * depthOf(node), ' ') << layoutObjectTypeName(object.type()) << " "
         << object.objectID() << " at " << object.left() << "," << object.top() << " "
         << object.width() << "x" << object.height() << " r " << object.rLeft() << ","
         << object.rTop() << " " << object.rWidth() << "x" << object.rHeight() << " a "
         << object.aWidth() << "x" << object.aHeight() << " expand "
         << (object.expandableRight() ? "R" : "-") << (object.expandableDown() ? "D" : "-")
         << " move " << (object.moveableRight() ? "R" : "-") << (object.moveableDown() ? "D" : "-")
         << (object.collapsed() ? " collapsed" : "") << "\n";
  }
  return text.str();
}
