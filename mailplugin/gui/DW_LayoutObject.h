// One node of a dialog's layout tree: its kind, object ID, texts, value with the clamping rules of
// its kind, feature bits, size limits and the geometry the layout passes write back.
#pragma once

#include <cstdint>

#include "mailplugin/text/ucstring.h"

// Negative kinds arrange or space other nodes; positive kinds are controls.
enum DWLOType : int32_t {
  dwloRadioController = -6, // ties RadioButtons together: items are their IDs, value the selected
  dwloTabControl = -5,      // its children are the tab pages
  dwloSpace = -4,
  dwloFill = -3,
  dwloVBox = -2,
  dwloHBox = -1,
  dwloNone = 0,
  dwloButton = 1,
  dwloSmallButton = 2,
  dwloLabel = 3,
  dwloEdit = 4,
  dwloCheckBox = 5,
  dwloRadioGroup = 6,
  dwloRadioButton = 7,
  dwloComboBox = 8,
  dwloListBox = 9,
  dwloProgressBar = 10,
  dwloSeparator = 11,
  dwloPicture = 12,
  dwloSlider = 13,
  dwloWebView = 14,
  dwloCameraView = 15,
};

// Feature bits; each bit means something only for the kinds its name starts with.
enum DWLOFeature : int16_t {
  dwFeatureBoxBorder =
      1, // HBox, VBox: framed (titled when the text is set); origin of its contents
  dwFeatureBoxTabPage = 2,
  dwFeatureFillVertical = 1,
  dwFeatureButtonDefault = 1,
  dwFeatureButtonCancel = 2,
  dwFeatureButtonCloses = 4,
  dwFeatureLabelHyperlink = 1,
  dwFeatureLabelExpandRight = 2,
  dwFeatureLabelExpandDown = 4,
  dwFeatureLabelCentred = 8,
  dwFeatureLabelRightAligned = 16,
  dwFeatureEditMultiLine = 1,
  dwFeatureEditPassword = 2,
  dwFeatureEditReadOnly = 4,
  dwFeatureEditSelectAllOnFocus = 8,
  dwFeatureEditTabKeyTypesTab = 16,
  dwFeatureComboBoxEditable = 1,
  dwFeatureComboBoxSorted = 2,
  dwFeatureComboBoxAutocomplete = 4,
  dwFeatureComboBoxHoldToItems = 8,
  dwFeatureListBoxMultipleSelection = 1,
  dwFeatureListBoxSorted = 2,
  dwFeatureListBoxEditableRows = 8,
  dwFeatureSeparatorVertical = 1, // also Slider
  dwFeaturePictureFromResource = 1,
  dwFeaturePictureStretched = 2,
};

class DWLayoutObject {
public:
  DWLayoutObject();
  DWLayoutObject(const DWLayoutObject &) = default;
  DWLayoutObject &operator=(const DWLayoutObject &) = default;

  virtual void setType(DWLOType type);
  virtual DWLOType type() const;
  virtual void setObjectID(int32_t objectID);
  virtual int32_t objectID() const;
  virtual ucstring &mutableUserName();
  virtual const ucstring &userName() const;
  virtual ucstring &mutableUserData();
  virtual const ucstring &userData() const;
  virtual ucstring &mutableText();
  virtual const ucstring &text() const;
  virtual void _setValue(int32_t value);
  virtual int32_t value() const;
  virtual void _setMinValue(int32_t minValue);
  virtual int32_t minValue() const;
  virtual void _setMaxValue(int32_t maxValue);
  virtual int32_t maxValue() const;
  virtual void _setFeatures(int16_t features);
  virtual int16_t features() const;
  virtual ucstringlist &mutableItems();
  virtual const ucstringlist &items() const;
  virtual void setEnabled(bool enabled);
  virtual bool enabled() const;
  virtual void setVisible(bool visible);
  virtual bool visible() const;
  virtual void setTop(int32_t top);
  virtual int32_t top() const;
  virtual void setLeft(int32_t left);
  virtual int32_t left() const;
  virtual void setWidth(int32_t width);
  virtual int32_t width() const;
  virtual void setHeight(int32_t height);
  virtual int32_t height() const;
  virtual void setMinWidth(int32_t minWidth);
  virtual int32_t minWidth() const;
  virtual void setMinHeight(int32_t minHeight);
  virtual int32_t minHeight() const;
  virtual void setMaxWidth(int32_t maxWidth);
  virtual int32_t maxWidth() const;
  virtual void setMaxHeight(int32_t maxHeight);
  virtual int32_t maxHeight() const;
  virtual void setExpandableRight(bool expandable);
  virtual bool expandableRight() const;
  virtual void setExpandableDown(bool expandable);
  virtual bool expandableDown() const;
  virtual void setMoveableRight(bool moveable);
  virtual bool moveableRight() const;
  virtual void setMoveableDown(bool moveable);
  virtual bool moveableDown() const;
  virtual void setAssociateID(int32_t associateID);
  virtual int32_t associateID() const;
  virtual ucstringlist &mutableContextualMenu();
  virtual const ucstringlist &contextualMenu() const;
  virtual ucstring &mutableHint();
  virtual const ucstring &hint() const;
  virtual void setSkipExpand(bool skip);
  virtual bool skipExpand() const;
  virtual void setRTop(int32_t top);
  virtual int32_t rTop() const;
  virtual void setRLeft(int32_t left);
  virtual int32_t rLeft() const;
  virtual void setRWidth(int32_t width);
  virtual int32_t rWidth() const;
  virtual void setRHeight(int32_t height);
  virtual int32_t rHeight() const;
  virtual void _setCollapsed(bool collapsed);
  virtual bool collapsed() const;
  virtual void setAWidth(int32_t width);
  virtual int32_t aWidth() const;
  virtual void setAHeight(int32_t height);
  virtual int32_t aHeight() const;
  virtual ~DWLayoutObject();

  // Every field back to its default; the value ends at 0 within the range 0 to 100.
  void clear();

  void setAsHBox(int32_t objectID);
  void setAsVBox(int32_t objectID);
  void setAsFill(int32_t objectID, bool vertical);
  void setAsSpace(int32_t objectID);
  void setAsTabControl(int32_t objectID);
  // A tab page: a VBox or HBox marked as a page, labelled with the text.
  void setAsTab(int32_t objectID, const ucstring &label, bool vertical);
  void setAsButton(int32_t objectID, const ucstring &caption);
  void setAsSmallButton(int32_t objectID, const ucstring &caption);
  // Every line break of the text is stored as CR, each line trimmed at both ends.
  void setAsLabel(int32_t objectID, const ucstring &text);
  void setAsEdit(int32_t objectID);
  void setAsMultiLineEdit(int32_t objectID);
  void setAsCheckBox(int32_t objectID, const ucstring &caption);
  void setAsComboBox(int32_t objectID);
  void setAsListBox(int32_t objectID);
  void setAsProgressBar(int32_t objectID);
  void setAsSeparator(int32_t objectID);
  void setAsPicture(int32_t objectID);

  // Stores the value clamped by the kind's rule, never refusing it.
  void setValue(int32_t value);
  // Store the bound, then pull the value inside it through setValue.
  void setMinValue(int32_t minValue);
  void setMaxValue(int32_t maxValue);
  // A collapsed node is also invisible, an expanded one visible.
  void setCollapsed(bool collapsed);

  // Feature bits are tested, added and removed as a set.
  bool hasFeature(int16_t feature) const { return (features() & feature) != 0; }
  bool isBox() const { return type() == dwloHBox || type() == dwloVBox; }
  bool isBorderedBox() const { return isBox() && hasFeature(dwFeatureBoxBorder); }

private:
  void clearAs(DWLOType type, int32_t objectID, int16_t features = 0);

  DWLOType type_;
  int32_t objectID_;
  ucstring userName_;
  ucstring userData_;
  ucstring text_;
  int32_t value_;
  int32_t minValue_;
  int32_t maxValue_;
  int16_t features_;
  ucstringlist items_;
  bool enabled_;
  bool visible_;
  int32_t top_;
  int32_t left_;
  int32_t width_;
  int32_t height_;
  int32_t minWidth_;
  int32_t minHeight_;
  int32_t maxWidth_;
  int32_t maxHeight_;
  bool expandableRight_;
  bool expandableDown_;
  bool moveableRight_;
  bool moveableDown_;
  int32_t associateID_;
  ucstringlist contextualMenu_;
  ucstring hint_;
  bool skipExpand_;
  int32_t rTop_;
  int32_t rLeft_;
  int32_t rWidth_;
  int32_t rHeight_;
  bool collapsed_;
  int32_t aWidth_;
  int32_t aHeight_;
};
