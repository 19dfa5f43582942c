// The dialog description: its fields, the builders that append nodes, the search by object ID and
// the sub-menu marker of menu entries.
#include "mailplugin/gui/DW_Layout.h"

DWLayout::DWLayout() = default;
DWLayout::~DWLayout() = default;

// The builders and the search reach the tree through this pair of virtual accessors, so an
// override can supply another tree. root() and end() in the header read the member directly.
DWLayoutTree &DWLayout::mutableLayout() {
  return layout_;
}
const DWLayoutTree &DWLayout::layout() const {
  return layout_;
}
ucstring &DWLayout::mutableTitle() {
  return title_;
}
const ucstring &DWLayout::title() const {
  return title_;
}
// The setters here just store their value. No layout pass runs and no window is touched until a
// pass is called.
void DWLayout::setWidth(int32_t width) {
  width_ = width;
}
int32_t DWLayout::width() const {
  return width_;
}
void DWLayout::setHeight(int32_t height) {
  height_ = height;
}
int32_t DWLayout::height() const {
  return height_;
}
void DWLayout::setShowBoxLines(bool show) {
  showBoxLines_ = show;
}
bool DWLayout::showBoxLines() const {
  return showBoxLines_;
}
void DWLayout::setResizableRight(bool resizable) {
  resizableRight_ = resizable;
}
bool DWLayout::resizableRight() const {
  return resizableRight_;
}
void DWLayout::setResizableDown(bool resizable) {
  resizableDown_ = resizable;
}
bool DWLayout::resizableDown() const {
  return resizableDown_;
}
void DWLayout::setLiveResize(bool live) {
  liveResize_ = live;
}
bool DWLayout::liveResize() const {
  return liveResize_;
}
void DWLayout::setHideTitlebarButtons(bool hide) {
  hideTitlebarButtons_ = hide;
}
bool DWLayout::hideTitlebarButtons() const {
  return hideTitlebarButtons_;
}

// Clearing first means iterators kept from an earlier layout must not be used again. The title,
// size and flags keep their values.
DWLayoutIterator DWLayout::setupLayout(int32_t rootID, bool vertical) {
  DWLayoutTree &tree = mutableLayout();
  tree.clear();
  DWLayoutObject root;
  if (vertical)
    root.setAsVBox(rootID);
  else
    root.setAsHBox(rootID);
  // The tree is empty here, so inserting at its end makes the box the first top-level node, the
  // one root() returns.
  return tree.insert(tree.end(), root);
}

// The returned iterator points at the node held by the tree. Later changes must go through it,
// since altering the object passed in has no effect on the layout. The parent has to be a real
// node, not the end.
DWLayoutIterator DWLayout::append(DWLayoutIterator parent, const DWLayoutObject &node) {
  return mutableLayout().append_child(parent, node);
}

namespace {

// A node built by one of the node's own shapes.
template <typename Shape, typename... Arguments>
DWLayoutObject shaped(Shape shape, Arguments &&...arguments) {
  // Starts from a default node, so whatever the chosen shape function does not set keeps its
  // default. The shape is a pointer to a member function, which lets each builder below be a
  // single expression.
  DWLayoutObject node;
  (node.*shape)(std::forward<Arguments>(arguments)...);
  return node;
}

} // namespace

DWLayoutIterator DWLayout::addHBox(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsHBox, objectID));
}
DWLayoutIterator DWLayout::addVBox(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsVBox, objectID));
}
DWLayoutIterator DWLayout::addFill(DWLayoutIterator parent, int32_t objectID) {
  // The direction is fixed from the parent's type at this moment, so the parent is dereferenced
  // and must be valid. A fill below a tab control or an HBox comes out horizontal.
  return append(parent, shaped(&DWLayoutObject::setAsFill, objectID, parent->type() == dwloVBox));
}
DWLayoutIterator DWLayout::addSpace(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsSpace, objectID));
}
DWLayoutIterator DWLayout::addTabControl(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsTabControl, objectID));
}
DWLayoutIterator DWLayout::addTab(DWLayoutIterator parent, int32_t objectID, const ucstring &label,
                                  bool vertical) {
  return append(parent, shaped(&DWLayoutObject::setAsTab, objectID, label, vertical));
}
DWLayoutIterator DWLayout::addButton(DWLayoutIterator parent, int32_t objectID,
                                     const ucstring &caption) {
  return append(parent, shaped(&DWLayoutObject::setAsButton, objectID, caption));
}
DWLayoutIterator DWLayout::addSmallButton(DWLayoutIterator parent, int32_t objectID,
                                          const ucstring &caption) {
  return append(parent, shaped(&DWLayoutObject::setAsSmallButton, objectID, caption));
}
DWLayoutIterator DWLayout::addCheckBox(DWLayoutIterator parent, int32_t objectID,
                                       const ucstring &caption) {
  return append(parent, shaped(&DWLayoutObject::setAsCheckBox, objectID, caption));
}
DWLayoutIterator DWLayout::addLabel(DWLayoutIterator parent, int32_t objectID,
                                    const ucstring &text) {
  return append(parent, shaped(&DWLayoutObject::setAsLabel, objectID, text));
}
DWLayoutIterator DWLayout::addEdit(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsEdit, objectID));
}
DWLayoutIterator DWLayout::addMultiLineEdit(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsMultiLineEdit, objectID));
}
DWLayoutIterator DWLayout::addComboBox(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsComboBox, objectID));
}
DWLayoutIterator DWLayout::addListBox(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsListBox, objectID));
}
DWLayoutIterator DWLayout::addProgressBar(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsProgressBar, objectID));
}
DWLayoutIterator DWLayout::addSeparator(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsSeparator, objectID));
}
DWLayoutIterator DWLayout::addPicture(DWLayoutIterator parent, int32_t objectID) {
  return append(parent, shaped(&DWLayoutObject::setAsPicture, objectID));
}

DWLayoutIterator DWLayout::findLayoutObjectWithID(int32_t objectID, bool *found) const {
  return DWFindLayoutObjectWithID(layout(), objectID, found);
}

// A linear walk in which a parent comes before its children and an earlier sibling, with its whole
// subtree, before a later one. If two nodes share an ID, the one met first hides the other, so IDs
// should be unique wherever a lookup has to reach a given node.
DWLayoutIterator DWFindLayoutObjectWithID(const DWLayoutTree &layout, int32_t objectID,
                                          bool *found) {
  for (DWLayoutIterator node = layout.begin(); node != layout.end(); ++node) {
    // The walk stops at the first match, and found is written just before returning.
    if (node->objectID() == objectID) {
      if (found != nullptr)
        *found = true;
      return node;
    }
  }
  if (found != nullptr)
    *found = false;
  // The end iterator has no node behind it. Callers must test found, or compare with the end of
  // the same tree, before dereferencing.
  return layout.end();
}

// Scans from the left and keeps count of the "<" still open. In "a<b>c>d" the ">" at 3 closes the
// "<" at 1, so the marker is the ">" at 5. In "a<b>" each ">" is used up and the result is npos.
size_t findSubMenuMarker(const ucstring &text) {
  if (text.empty())
    return ucstring::npos;
  // Without any "<" no ">" can be a closing one, so the first ">" is the marker. find gives npos
  // if there is none.
  if (text.find(u'<') == ucstring::npos)
    return text.find(u'>');
  int depth = 0;
  for (size_t position = 0; position < text.size(); ++position) {
    if (text[position] == u'<') {
      ++depth;
    } else if (text[position] == u'>') {
      // At depth 0 nothing is open, so this ">" stands by itself. A "<" further on does not
      // matter: ">a<" gives 0.
      if (depth <= 0)
        return position;
      --depth;
    }
  }
  // Either there was no ">" or each one closed a "<". An unclosed "<" simply leaves the depth
  // above 0.
  return ucstring::npos;
}
