#pragma once
// THTHeader: the tree's column header. Without columns the tree has one
// implicit column spanning the client width, reported as NoColumn (-1).
#include <memory>
#include <vector>
#include "contracts/framework/Component.h"
#include "contracts/framework/Graphics.h"
#include "contracts/holotrees/TreeOwner.h"
#include "contracts/holotrees/TreeTypes.h"

namespace holo {

class TBaseHoloTree;
class THTHeader;

enum THTColumnOption {
  coAllowClick = 0,    // a click on the caption raises the column click
  coDraggable = 1,
  coEnabled = 2,
  coParentBidiMode = 3,
  coParentColor = 4,
  coResizable = 5,
  coShowDropMark = 6,
  coVisible = 7,       // the column takes part in layout and painting
  coAutoSpring = 8,
  coFixed = 9,
  coEditable = 10      // cells of this column can be edited
};
using THTColumnOptions = TSet<THTColumnOption, 16>;

constexpr THTColumnOptions DefaultColumnOptions{coAllowClick, coDraggable, coEnabled, coParentColor,
                                                coParentBidiMode, coResizable, coShowDropMark,
                                                coVisible, coEditable};

enum THTHeaderOption {
  hoAutoResize = 0,       // the AutoSizeIndex column takes the remaining width
  hoColumnResize = 1,
  hoDblClickResize = 2,
  hoDrag = 3,
  hoHotTrack = 4,
  hoOwnerDraw = 5,
  hoRestrictDrag = 6,
  hoShowHint = 7,
  hoShowImages = 8,
  hoShowSortGlyphs = 9,   // an arrow in the sort column
  hoVisible = 10,         // the header is shown
  hoAutoSpring = 11,
  hoFullRepaintOnResize = 12,
  hoDisableAnimatedResize = 13,
  hoHeightResize = 14,
  hoHeightDblClickResize = 15,
  hoHeaderClickAutoSort = 16  // a click on a column sorts by it (again: reverses)
};
using THTHeaderOptions = TSet<THTHeaderOption, 32>;

constexpr THTHeaderOptions DefaultHeaderOptions{hoColumnResize, hoDrag, hoShowSortGlyphs};

class THTColumn {
 public:
  THTColumn(THTHeader* aHeader, int aIndex);

  THTHeader* Header() const { return FHeader; }
  int Index() const { return FIndex; }

  const WideString& Text() const { return FText; }
  void SetText(const WideString& value);
  void SetText(const String& value) { SetText(UTF8ToWide(value)); }
  int Width() const { return FWidth; }
  void SetWidth(int value);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // The column's own bidirectional mode; with coParentBidiMode it follows the tree.
  TBiDiMode BiDiMode() const;
  void SetBiDiMode(TBiDiMode value);
  THTColumnOptions Options() const { return FOptions; }
  void SetOptions(THTColumnOptions value);
  // Display position among the columns (left to right).
  int Position() const { return FPosition; }
  void SetPosition(int value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  const WideString& Hint() const { return FHint; }
  void SetHint(const WideString& value) { FHint = value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  int Tag() const { return FTag; }
  void SetTag(int value) { FTag = value; }

  bool Visible() const { return FOptions.Contains(coVisible); }
  // Left edge in content coordinates (before the horizontal scroll offset); 0 when hidden.
  int Left() const;
  // A right-to-left column paints mirrored (exactly bdRightToLeft counts).
  bool IsRightToLeft() const { return BiDiMode() != bdLeftToRight; }

 private:
  friend class THTColumns;
  friend class THTHeader;
  void Changed();
  THTHeader* FHeader;
  int FIndex;
  WideString FText;
  int FWidth = 50;
  int FMinWidth = 10;
  int FMaxWidth = 10000;
  TAlignment FAlignment = taLeftJustify;
  TBiDiMode FBiDiMode = bdLeftToRight;
  THTColumnOptions FOptions = DefaultColumnOptions;
  int FPosition = 0;
  TColor FColor = clWindow;
  WideString FHint;
  int FImageIndex = -1;
  int FTag = 0;
};

class THTColumns {
 public:
  explicit THTColumns(THTHeader* aHeader) : FHeader(aHeader) {}
  THTColumns(const THTColumns&) = delete;
  THTColumns& operator=(const THTColumns&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0 .. Count-1.
  THTColumn* Items(int index) const;
  THTColumn* operator[](int index) const { return Items(index); }
  THTColumn* Add();
  void Delete(int index);
  void Clear();

  // Columns in display order (by Position), visible ones only.
  std::vector<THTColumn*> VisibleColumns() const;
  // The visible column at content x (before scrolling), InvalidColumn when none.
  TColumnIndex ColumnFromPosition(int x) const;
  // Sum of the visible column widths.
  int TotalWidth() const;

 private:
  friend class THTColumn;
  friend class THTHeader;
  void Renumber();
  THTHeader* FHeader;
  std::vector<std::unique_ptr<THTColumn>> FItems;
};

class THTHeader : public TPersistent {
 public:
  explicit THTHeader(TBaseHoloTree* aOwner);
  String ClassName() const override { return "THTHeader"; }

  TBaseHoloTree* Treeview() const { return FOwner != nullptr ? FOwner->OwnerTree() : nullptr; }
  THTColumns& Columns() { return FColumns; }
  const THTColumns& Columns() const { return FColumns; }

  // The column that shows the tree (lines, buttons, check boxes); NoColumn
  // while there are no columns. Values beyond the columns fall back to 0.
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex value);
  // The column that takes the remaining width under hoAutoResize (-1: the last).
  TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
  void SetAutoSizeIndex(TColumnIndex value);
  int Height() const { return FHeight; }
  void SetHeight(int value);
  THTHeaderOptions Options() const { return FOptions; }
  void SetOptions(THTHeaderOptions value);
  TColumnIndex SortColumn() const { return FSortColumn; }
  void SetSortColumn(TColumnIndex value);
  TSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TSortDirection value);
  TFont& Font() { return FFont; }
  TColor Background() const { return FBackground; }
  void SetBackground(TColor value);

  // Shown: hoVisible is set (with or without columns).
  bool Visible() const { return FOptions.Contains(hoVisible); }
  // Pixels the header takes at the top of the client area (0 when hidden).
  int VisibleHeight() const { return Visible() ? FHeight : 0; }

  void Assign(const TPersistent* source) override;

  // Layout after a change of the columns or the client width (auto-size column).
  void Changed();

 private:
  friend class THTColumn;
  friend class THTColumns;
  THTTreeOwner* FOwner;
  THTColumns FColumns;
  TColumnIndex FMainColumn = 0;
  TColumnIndex FAutoSizeIndex = -1;
  int FHeight = 19;
  THTHeaderOptions FOptions = DefaultHeaderOptions;
  TColumnIndex FSortColumn = NoColumn;
  TSortDirection FSortDirection = sdAscending;
  TFont FFont;
  TColor FBackground = clBtnFace;
};

}  // namespace holo
