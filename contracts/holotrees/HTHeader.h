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
  coAllowClick = 0,  // a click on the caption raises the column click
  coDraggable = 1,
  coEnabled = 2,
  coParentBidiMode = 3,
  coParentColor = 4,
  coResizable = 5,
  coShowDropMark = 6,
  coVisible = 7,  // the column takes part in layout and painting
  coAutoSpring = 8,
  coFixed = 9,
  coEditable = 10  // cells of this column can be edited
};
using THTColumnOptions = TSet<THTColumnOption, 16>;

constexpr THTColumnOptions DefaultColumnOptions{coAllowClick,   coDraggable,      coEnabled,
                                                coParentColor,  coParentBidiMode, coResizable,
                                                coShowDropMark, coVisible,        coEditable};

enum THTHeaderOption {
  hoAutoResize = 0,  // the AutoSizeIndex column takes the remaining width
  hoColumnResize = 1,
  hoDblClickResize = 2,
  hoDrag = 3,
  hoHotTrack = 4,
  hoOwnerDraw = 5,
  hoRestrictDrag = 6,
  hoShowHint = 7,
  hoShowImages = 8,
  hoShowSortGlyphs = 9,  // an arrow in the sort column
  hoVisible = 10,        // the header is shown
  hoAutoSpring = 11,
  hoFullRepaintOnResize = 12,
  hoDisableAnimatedResize = 13,
  hoHeightResize = 14,
  hoHeightDblClickResize = 15,
  hoHeaderClickAutoSort = 16  // a click on a column sorts by it (again: reverses)
};
using THTHeaderOptions = TSet<THTHeaderOption, 32>;

constexpr THTHeaderOptions DefaultHeaderOptions{hoColumnResize, hoDrag, hoShowSortGlyphs};

// A persistent object so that a form can store the header's columns.
class THTColumn : public TPersistent {
 public:
  THTColumn(THTHeader* AHeader, int AIndex);
  String ClassName() const override { return "THTColumn"; }
  // Copies every setting of another column (not its header or index).
  void Assign(const TPersistent* Source) override;

  THTHeader* Header() const { return FHeader; }
  int Index() const { return FIndex; }

  const WideString& Text() const { return FText; }
  void SetText(const WideString& Value);
  void SetText(const String& Value) { SetText(UTF8ToWide(Value)); }
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int Value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The column's own bidirectional mode; with coParentBidiMode it follows the tree.
  TBiDiMode BiDiMode() const;
  void SetBiDiMode(TBiDiMode Value);
  THTColumnOptions Options() const { return FOptions; }
  void SetOptions(THTColumnOptions Value);
  // Display position among the columns (left to right).
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  // Takes display position Value; the column there takes this one's old
  // position. A form reads positions this way: applied in column order they
  // give back the stored order, which the shifting SetPosition does not.
  void ExchangePosition(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  const WideString& Hint() const { return FHint; }
  void SetHint(const WideString& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }

  bool Visible() const { return FOptions.Contains(coVisible); }
  // The header works out this column's width (hoAutoResize, AutoSizeIndex).
  bool AutoSized() const;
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
  explicit THTColumns(THTHeader* AHeader) : FHeader(AHeader) {}
  THTColumns(const THTColumns&) = delete;
  THTColumns& operator=(const THTColumns&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0 .. Count-1.
  THTColumn* Items(int Index) const;
  THTColumn* operator[](int Index) const { return Items(Index); }
  THTColumn* Add();
  void Delete(int Index);
  void Clear();

  // Columns in display order (by Position), visible ones only.
  std::vector<THTColumn*> VisibleColumns() const;
  // The visible column at content x (before scrolling), InvalidColumn when none.
  TColumnIndex ColumnFromPosition(int X) const;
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
  explicit THTHeader(TBaseHoloTree* AOwner);
  String ClassName() const override { return "THTHeader"; }

  TBaseHoloTree* Treeview() const { return FOwner != nullptr ? FOwner->OwnerTree() : nullptr; }
  THTColumns& Columns() { return FColumns; }
  const THTColumns& Columns() const { return FColumns; }

  // The column that shows the tree (lines, buttons, check boxes); NoColumn
  // while there are no columns. Values beyond the columns fall back to 0.
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex Value);
  // The column that takes the remaining width under hoAutoResize (-1: the last).
  TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
  void SetAutoSizeIndex(TColumnIndex Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  THTHeaderOptions Options() const { return FOptions; }
  void SetOptions(THTHeaderOptions Value);
  TColumnIndex SortColumn() const { return FSortColumn; }
  void SetSortColumn(TColumnIndex Value);
  TSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TSortDirection Value);
  TFont& Font() { return FFont; }
  TColor Background() const { return FBackground; }
  void SetBackground(TColor Value);

  // Shown: hoVisible is set (with or without columns).
  bool Visible() const { return FOptions.Contains(hoVisible); }
  // Pixels the header takes at the top of the client area (0 when hidden).
  int VisibleHeight() const { return Visible() ? FHeight : 0; }

  void Assign(const TPersistent* Source) override;

  // The column whose width follows the client width; NoColumn when none.
  TColumnIndex AutoSizedColumn() const;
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
