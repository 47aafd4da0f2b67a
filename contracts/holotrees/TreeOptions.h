#pragma once
// The option groups of the tree (paint, selection, miscellaneous, auto, and
// for string trees the string options) and the classes that hold them.
// TCustomHoloTreeOptions keeps the miscellaneous set protected; the string
// tree's TStringTreeOptions publishes every group. A tree creates its options
// object from GetOptionsClass().
#include <memory>
#include "contracts/framework/Component.h"
#include "contracts/holotrees/TreeOwner.h"

namespace holo {

class TBaseHoloTree;

enum THTPaintOption {
  poHideFocusRect = 0,       // no focus rectangle
  poHideSelection = 1,       // no selection highlight while the tree is not focused
  poHotTrack = 2,            // underline the node under the mouse
  poPopupMode = 3,
  poShowBackground = 4,
  poShowButtons = 5,         // expand/collapse buttons
  poShowDropmark = 6,        // the drop mark while dragging
  poShowHorzGridLines = 7,   // a line under every row
  poShowRoot = 8,            // lines and buttons for top-level nodes
  poShowTreeLines = 9,       // lines joining parents and children
  poShowVertGridLines = 10,  // a line between columns
  poThemeAware = 11,
  poUseBlendedImages = 12,
  poGhostedIfUnfocused = 13,
  poFullVertGridLines = 14,  // vertical grid lines also below the last row
  poAlwaysHideSelection = 15,
  poUseBlendedSelection = 16
};
using THTPaintOptions = TSet<THTPaintOption, 32>;

enum THTSelectionOption {
  soDisableDrawSelection = 0,
  soExtendedFocus = 1,         // the focus can move to other columns
  soFullRowSelect = 2,         // the whole row shows the selection
  soLevelSelectConstraint = 3,
  soMiddleClickSelect = 4,
  soMultiSelect = 5,           // more than one node can be selected
  soRightClickSelect = 6,
  soSiblingSelectConstraint = 7,
  soCenterScrollIntoView = 8,
  soSimpleDrawSelection = 9
};
using THTSelectionOptions = TSet<THTSelectionOption, 16>;

enum THTMiscOption {
  moAcceptOLEDrop = 0,
  moCheckSupport = 1,          // nodes can show check boxes
  moEditable = 2,              // cells can be edited in place
  moFullRepaintOnResize = 3,
  moGridExtensions = 4,
  moInitOnSave = 5,
  moReportMode = 6,
  moToggleOnDblClick = 7,      // a double click toggles the node
  moWheelPanning = 8,
  moReadOnly = 9,              // no editing, no checking, no dragging
  moVariableNodeHeight = 10,
  moFullRowDrag = 11
};
using THTMiscOptions = TSet<THTMiscOption, 16>;

enum THTAutoOption {
  aoAutoDropExpand = 0,
  aoAutoExpand = 1,            // the focused node is expanded, others collapse
  aoAutoScroll = 2,
  aoAutoScrollOnExpand = 3,    // expanding scrolls the new children into view
  aoAutoSort = 4,              // keep sorted by the header's sort column
  aoAutoSpanColumns = 5,
  aoAutoTristateTracking = 6,  // tri-state boxes follow their children
  aoAutoHideButtons = 7,
  aoAutoDeleteMovedNodes = 8,
  aoDisableAutoscrollOnFocus = 9,
  aoAutoChangeScale = 10,
  aoAutoFreeOnCollapse = 11,   // collapsing deletes the children
  aoDisableAutoscrollOnEdit = 12
};
using THTAutoOptions = TSet<THTAutoOption, 16>;

enum THTStringOption {
  stoSaveCaptions = 0,
  stoShowStaticText = 1,       // paint the static text after the normal text
  stoAutoAcceptEditChange = 2  // leaving the editor accepts the edit
};
using THTStringOptions = TSet<THTStringOption, 8>;

constexpr THTPaintOptions DefaultPaintOptions{poShowButtons, poShowDropmark, poShowRoot,
                                              poShowTreeLines, poThemeAware, poUseBlendedImages};
constexpr THTSelectionOptions DefaultSelectionOptions{};
constexpr THTMiscOptions DefaultMiscOptions{moAcceptOLEDrop, moEditable, moFullRepaintOnResize,
                                            moInitOnSave, moToggleOnDblClick, moWheelPanning};
constexpr THTAutoOptions DefaultAutoOptions{aoAutoDropExpand, aoAutoTristateTracking,
                                            aoAutoScrollOnExpand, aoAutoDeleteMovedNodes,
                                            aoAutoChangeScale, aoAutoSort};
constexpr THTStringOptions DefaultStringOptions{stoSaveCaptions, stoAutoAcceptEditChange};

class TCustomHoloTreeOptions;

// The "class" of an options object: its name and a factory. A tree's
// GetOptionsClass() returns one of these; the tree creates its TreeOptions
// object from it on first use (virtual calls do not reach a subclass inside
// the base constructor, so creation waits until the object is complete).
struct THTTreeOptionsClass {
  const char* Name = nullptr;
  std::unique_ptr<TCustomHoloTreeOptions> (*Create)(TBaseHoloTree* owner) = nullptr;
  bool operator==(const THTTreeOptionsClass& o) const { return Create == o.Create; }
};

class TCustomHoloTreeOptions : public TPersistent {
 public:
  explicit TCustomHoloTreeOptions(TBaseHoloTree* aOwner);
  String ClassName() const override { return "TCustomHoloTreeOptions"; }
  static THTTreeOptionsClass Class();

  TBaseHoloTree* Owner() const { return FOwner != nullptr ? FOwner->OwnerTree() : nullptr; }

  THTPaintOptions PaintOptions() const { return FPaintOptions; }
  void SetPaintOptions(THTPaintOptions value);
  THTSelectionOptions SelectionOptions() const { return FSelectionOptions; }
  void SetSelectionOptions(THTSelectionOptions value);
  THTAutoOptions AutoOptions() const { return FAutoOptions; }
  void SetAutoOptions(THTAutoOptions value);

  // Copies every option group (the string options too, when both sides have them).
  void Assign(const TPersistent* source) override;

 protected:
  // Not published by this class: subclasses that need it make it public
  // (TStringTreeOptions does; a tree can also derive an accessor class).
  THTMiscOptions MiscOptions() const { return FMiscOptions; }
  void SetMiscOptions(THTMiscOptions value);

  // Tells the owner tree that something changed (repaint, re-layout).
  void Changed();

 private:
  THTTreeOwner* FOwner;
  THTPaintOptions FPaintOptions = DefaultPaintOptions;
  THTSelectionOptions FSelectionOptions = DefaultSelectionOptions;
  THTMiscOptions FMiscOptions = DefaultMiscOptions;
  THTAutoOptions FAutoOptions = DefaultAutoOptions;
};

// The options of a string tree: adds the string options, still with the
// miscellaneous set protected.
class TCustomStringTreeOptions : public TCustomHoloTreeOptions {
 public:
  explicit TCustomStringTreeOptions(TBaseHoloTree* aOwner) : TCustomHoloTreeOptions(aOwner) {}
  String ClassName() const override { return "TCustomStringTreeOptions"; }
  static THTTreeOptionsClass Class();

  THTStringOptions StringOptions() const { return FStringOptions; }
  void SetStringOptions(THTStringOptions value);

  void Assign(const TPersistent* source) override;

 private:
  THTStringOptions FStringOptions = DefaultStringOptions;
};

// Every option group published.
class TStringTreeOptions : public TCustomStringTreeOptions {
 public:
  explicit TStringTreeOptions(TBaseHoloTree* aOwner) : TCustomStringTreeOptions(aOwner) {}
  String ClassName() const override { return "TStringTreeOptions"; }
  static THTTreeOptionsClass Class();

  using TCustomHoloTreeOptions::MiscOptions;
  using TCustomHoloTreeOptions::SetMiscOptions;
};

}  // namespace holo
