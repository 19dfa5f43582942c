// A dialog's description: the tree of boxes and controls with the window's title, size and
// resizing flags, its builders, the search by object ID, and the layout passes that turn the
// tree into whole-pixel geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailplugin/gui/DW_LayoutObject.h"
#include "mailplugin/text/OrderedTree.h"
#include "mailplugin/text/ucstring.h"

typedef tree<DWLayoutObject> DWLayoutTree;
typedef DWLayoutTree::pre_order_iterator DWLayoutIterator;

class DynamicWindow;

class DWLayout {
public:
  DWLayout();
  DWLayout(const DWLayout &) = delete;
  DWLayout &operator=(const DWLayout &) = delete;

  virtual DWLayoutTree &mutableLayout();
  virtual const DWLayoutTree &layout() const;
  virtual ucstring &mutableTitle();
  virtual const ucstring &title() const;
  virtual void setWidth(int32_t width);
  virtual int32_t width() const;
  virtual void setHeight(int32_t height);
  virtual int32_t height() const;
  virtual void setShowBoxLines(bool show);
  virtual bool showBoxLines() const;
  virtual void setResizableRight(bool resizable);
  virtual bool resizableRight() const;
  virtual void setResizableDown(bool resizable);
  virtual bool resizableDown() const;
  virtual void setLiveResize(bool live);
  virtual bool liveResize() const;
  virtual void setHideTitlebarButtons(bool hide);
  virtual bool hideTitlebarButtons() const;
  virtual ~DWLayout();

  // Drops every node and starts the tree with one root box; later builders append below it.
  DWLayoutIterator setupLayout(int32_t rootID, bool vertical);

  // Each appends a new node as the parent's last child and returns it, for the owner to fill in
  // items, limits, feature bits, hint, menu entries and value.
  DWLayoutIterator addHBox(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addVBox(DWLayoutIterator parent, int32_t objectID);
  // Vertical below a VBox, horizontal below anything else.
  DWLayoutIterator addFill(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addSpace(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addTabControl(DWLayoutIterator parent, int32_t objectID);
  // A page of a tab control.
  DWLayoutIterator addTab(DWLayoutIterator parent, int32_t objectID, const ucstring &label,
                          bool vertical);
  DWLayoutIterator addButton(DWLayoutIterator parent, int32_t objectID, const ucstring &caption);
  DWLayoutIterator addSmallButton(DWLayoutIterator parent, int32_t objectID,
                                  const ucstring &caption);
  DWLayoutIterator addCheckBox(DWLayoutIterator parent, int32_t objectID, const ucstring &caption);
  DWLayoutIterator addLabel(DWLayoutIterator parent, int32_t objectID, const ucstring &text);
  DWLayoutIterator addEdit(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addMultiLineEdit(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addComboBox(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addListBox(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addProgressBar(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addSeparator(DWLayoutIterator parent, int32_t objectID);
  DWLayoutIterator addPicture(DWLayoutIterator parent, int32_t objectID);

  // The first node in pre-order with the ID, or the end; found (may be null) says which.
  DWLayoutIterator findLayoutObjectWithID(int32_t objectID, bool *found) const;

  // Layout computation. Natural sizes and the expandable and moveable flags of a subtree.
  void measureLayoutObjects(DWLayoutIterator node);
  // The gap between two neighbouring siblings.
  int32_t getSpacingBetweenLayoutObjects(DWLayoutIterator first, DWLayoutIterator second,
                                         bool vertical) const;
  // Box sizes (measure) and child positions (position) of a subtree.
  void calculateLayout(DWLayoutIterator node, bool measure, bool position);
  // Shares the spare space of a box grown to the target size among its children; with
  // moveFollowing the siblings after a grown child move along with it.
  void expandLayoutObjects(DWLayoutIterator node, int32_t width, int32_t height,
                           bool moveFollowing);
  // Shifts a node and whatever shares its coordinates: the contents of a box without a border.
  void moveLayoutObject(DWLayoutIterator node, int32_t dx, int32_t dy);

  // Window layout. Lays the whole tree out inside the window margins and sets the window content
  // size; places no control.
  void layoutWindow(DynamicWindow *window);
  // How much smaller each box of a subtree is once collapsed boxes are left out.
  void calculateAdjustedBounds(DWLayoutIterator node);
  // New bounds of a subtree's nodes after a collapse or a resize; each visible node is placed
  // through the window when one is given.
  void resizeLayoutObjects(DWLayoutIterator node, DynamicWindow *window);
  // Takes a box out of the layout (or puts it back), places the controls anew and resizes the
  // window by the difference. Nothing happens for a node that is no box, or is already so.
  void collapseBox(int32_t objectID, DynamicWindow *window);
  void expandBox(int32_t objectID, DynamicWindow *window);

  // The single top-level node, or the end when the tree is empty.
  DWLayoutIterator root() const { return layout_.begin(); }
  DWLayoutIterator end() const { return layout_.end(); }

private:
  DWLayoutIterator append(DWLayoutIterator parent, const DWLayoutObject &node);
  void setCollapsedBox(int32_t objectID, bool collapsed, DynamicWindow *window);
  void measureControl(DWLayoutIterator node);

  DWLayoutTree layout_;
  ucstring title_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool showBoxLines_ = false;
  bool resizableRight_ = false;
  bool resizableDown_ = false;
  bool liveResize_ = false;
  bool hideTitlebarButtons_ = false;
};

// The first node in pre-order of the tree with the ID, or the end; found (may be null) says
// which.
DWLayoutIterator DWFindLayoutObjectWithID(const DWLayoutTree &layout, int32_t objectID,
                                          bool *found);

// The position of the sub-menu marker (a ">" that closes no "<") in a menu entry, or npos.
size_t findSubMenuMarker(const ucstring &text);
