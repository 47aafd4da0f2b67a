#pragma once
// TTreeHost: what the tree asks of the window it lives in. The tree knows
// nothing of any toolkit; every member has a headless default, so a tree
// without a host works (fixed text metrics, no repaint, no real editor).
// The host attaches with TBaseHoloTree::SetHost and detaches with SetHost(nullptr)
// before it goes away.
#include <memory>
#include "contracts/framework/Graphics.h"
#include "contracts/holotrees/HoloNode.h"
#include "contracts/holotrees/TreeTypes.h"

namespace holo {

class TBaseHoloTree;
class THTEditLink;
class THTDataObject;

class TTreeHost {
 public:
  // Fixed metrics of the headless default (the same as TRecordingCanvas).
  static constexpr int DefaultCharWidth = 7;
  static constexpr int DefaultLineHeight = 13;

  TTreeHost() = default;
  TTreeHost(const TTreeHost&) = delete;
  TTreeHost& operator=(const TTreeHost&) = delete;
  virtual ~TTreeHost() = default;

  // Repaint the whole client area / a part of it (client coordinates) soon.
  virtual void Invalidate() {}
  virtual void InvalidateRect(const TRect& R) { Invalidate(); }
  // Repaint the whole client area now, before returning (a synchronous
  // repaint); a host that cannot paint at once may fall back to Invalidate.
  virtual void RepaintNow() { Invalidate(); }
  // The content extent or the scroll offsets changed: update the scroll bars.
  virtual void UpdateScrollBars() {}
  // An in-place editor for the cell; null makes the tree use a headless link.
  virtual std::shared_ptr<THTEditLink> CreateEditLink(TBaseHoloTree& Tree, PHoloNode Node, TColumnIndex Column) {
    return nullptr;
  }
  // Text metrics outside painting (hit tests, column auto-size, editor bounds).
  virtual int TextWidth(const TFont& Font, const WideString& Text) {
    return DefaultCharWidth * static_cast<int>(Text.size());
  }
  virtual int TextHeight(const TFont& Font) { return DefaultLineHeight; }
  // Runs a drag of the data object with the platform's drag and drop and
  // returns the effect the drop target chose. -1 means "not handled": the
  // tree then runs the drag itself from the following mouse moves.
  virtual int ExecuteDrag(TBaseHoloTree& Tree, THTDataObject& Data, int AllowedEffects) { return -1; }
  // A tooltip at the client point; an empty text hides it.
  virtual void ShowHint(const TPoint& P, const WideString& Text) {}
  // The tree wants the keyboard focus.
  virtual void SetFocus() {}

  // ---- notifications ------------------------------------------------------
  // What changed in the tree, for hosts that tell others (assistive
  // technology). Each runs after the change is made; the defaults do nothing.
  // The focused node (nil: none) or the focused column changed.
  virtual void NodeFocusChanged(PHoloNode Node, TColumnIndex Column) {}
  // Node became selected or unselected; nil Node: several nodes changed at
  // once (a cleared selection, a range).
  virtual void NodeSelectionChanged(PHoloNode Node, bool Selected) {}
  // Node's check state changed.
  virtual void NodeCheckStateChanged(PHoloNode Node) {}
  // Node was expanded or collapsed.
  virtual void NodeExpandedChanged(PHoloNode Node) {}
  // The text of Node's cell changed through the tree (NoColumn: every column).
  virtual void NodeTextChanged(PHoloNode Node, TColumnIndex Column) {}
  // The structure changed at Node: it was added, moved, copied, sorted, shown
  // or hidden, or children of it went (nil: anywhere in the tree).
  virtual void StructureChanged(PHoloNode Node) {}
  // Node is about to be freed: the last moment its pointer means it.
  virtual void NodeFreeing(PHoloNode Node) {}
};

}  // namespace holo
