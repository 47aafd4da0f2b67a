#pragma once
// THTTreeOwner: what the tree's parts (header and columns, colour table,
// options) may ask of the tree that owns them. The parts hold this narrow
// interface instead of reaching into the tree; TBaseHoloTree implements it.
#include "contracts/holotrees/TreeTypes.h"

namespace holo {

class TBaseHoloTree;

class THTTreeOwner {
 public:
  // The tree itself, for the parts' public accessors (Treeview, Owner).
  virtual TBaseHoloTree* OwnerTree() = 0;
  // The client width an auto-sized column fills.
  virtual int OwnerClientWidth() const = 0;
  // The tree's reading order, which a column with coParentBidiMode follows.
  virtual TBiDiMode OwnerBiDiMode() const = 0;
  // A setting changed: lay the tree out again and repaint.
  virtual void OwnerSettingsChanged() = 0;
  // The header's sort column or direction changed.
  virtual void OwnerSortChanged() = 0;
  // A column's width changed.
  virtual void OwnerColumnResized(TColumnIndex Column) = 0;
  // Multi-selection was switched off: one selected node stays.
  virtual void OwnerMultiSelectEnded() = 0;

 protected:
  ~THTTreeOwner() = default;
};

// The owner interface of a tree (nil for nil); lets a part that only knows
// the tree by name take it as its owner.
THTTreeOwner* TreeOwnerOf(TBaseHoloTree* Tree);

}  // namespace holo
