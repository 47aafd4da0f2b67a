// Mouse, keyboard, wheel, incremental search and drag and drop of the base tree.
#include <algorithm>
#include <cstdlib>

#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

namespace {
// Turns mouse, wheel and key calls into focus, selection, check, scroll, search and drag changes
// on the tree. A press is hit-tested first and leaves its intent in shared fields (FResizeColumn,
// FCheckNode, FDownNode, the tsDragPending state), which later moves and the release read and
// clear. Clicks, navigation keys and search hits go through FocusAndSelect, so they share one
// range anchor. A drag starts with BeginDrag, after which either the host runs it or the tree
// follows its own mouse calls until FinishInternalDrag. Handlers assigned by the user run before
// the built-in reaction to mouse buttons, moves and keys.
bool IsPressed(TCheckState S) { return S == csUncheckedPressed || S == csCheckedPressed || S == csMixedPressed; }
TCheckState Pressed(TCheckState S) {
  switch (S) {
    case csChecked: return csCheckedPressed;
    case csMixed: return csMixedPressed;
    case csUnchecked: return csUncheckedPressed;
    default: return S;
  }
}
}  // namespace

// ---- selection helpers --------------------------------------------------------

void TBaseHoloTree::SelectRange(PHoloNode From, PHoloNode To, bool AddToSelection) {
  // Both ends are needed; with either one null the selection stays as it is, even when
  // AddToSelection is false.
  if (From == nullptr || To == nullptr) return;
  BeginUpdate();
  // The guard pairs EndUpdate with BeginUpdate on every way out, including an exception from a
  // selection change.
  auto end = TScopeGuard([&] { EndUpdate(); });
  if (!AddToSelection) ClearSelection();
  // Visible rows between the two, whichever comes first.
  const int topFrom = GetNodeTop(From), topTo = GetNodeTop(To);
  // The walk only goes downwards, so it has to begin at the upper row. From at top 90 and To at
  // top 36 gives a = To and b = From.
  PHoloNode a = topFrom <= topTo ? From : To;
  PHoloNode b = topFrom <= topTo ? To : From;
  for (PHoloNode n = a; n != nullptr; n = GetNextVisible(n)) {
    SetSelected(n, true);
    if (n == b) break;
  }
}

// Moves the focus first and touches the selection only if the focus really arrived. Shift selects
// from the anchor, Ctrl toggles one node, and anything else leaves Node as the sole selection.
// Without soMultiSelect the modifiers are ignored.
void TBaseHoloTree::FocusAndSelect(PHoloNode Node, TShiftState Shift) {
  if (Node == nullptr) return;
  const bool multi = TreeOptions().SelectionOptions().Contains(soMultiSelect);
  if (multi && Shift.Contains(ssShift)) {
    // The anchor is picked before SetFocusedNode, because the fallback is the node focused until
    // now; afterwards FFocusedNode would already be Node and the range would shrink to one row.
    PHoloNode anchor = FRangeAnchor != nullptr ? FRangeAnchor : FFocusedNode;
    if (anchor == nullptr) anchor = Node;
    SetFocusedNode(Node);
    // The focus change did not take effect, so the selection must not move without it.
    if (FFocusedNode != Node) return;
    SelectRange(anchor, Node, Shift.Contains(ssCtrl));
    // The anchor stays put across repeated Shift selections. With the anchor on row 3, Shift on
    // row 7 selects 3 to 7, and Shift on row 1 then selects 1 to 3.
    FRangeAnchor = anchor;
    return;
  }
  if (multi && Shift.Contains(ssCtrl)) {
    SetFocusedNode(Node);
    if (FFocusedNode != Node) return;
    SetSelected(Node, !Selected(Node));
    FRangeAnchor = Node;
    return;
  }
  SetFocusedNode(Node);
  if (FFocusedNode != Node) return;
  // Nothing is rebuilt when Node is already the only selected node, which spares needless
  // selection changes.
  if (FSelectedCount != 1 || !Selected(Node)) {
    BeginUpdate();
    auto end = TScopeGuard([&] { EndUpdate(); });
    ClearSelection();
    SetSelected(Node, true);
  }
  FRangeAnchor = Node;
}

// Computes the next check state from the current one and applies it through SetCheckState. It
// tests neither the options nor whether the node is disabled; the mouse and Space paths do that
// before they call it.
void TBaseHoloTree::ToggleCheck(PHoloNode Node) {
  if (Node == nullptr) return;
  TCheckState s = Node->CheckState;
  // Maps a pressed state back to its resting one. This relies on each pressed value of the enum
  // directly following its plain value, so the order of TCheckState must be kept.
  if (IsPressed(s)) s = static_cast<TCheckState>(s - 1);
  switch (Node->CheckType) {
    case ctCheckBox:
    // Mixed counts as not checked here: a mixed box goes to checked, and only a checked one goes
    // to unchecked.
    case ctTriStateCheckBox: SetCheckState(Node, s == csChecked ? csUnchecked : csChecked); break;
    case ctRadioButton:
      // A checked radio button stays checked; it is cleared only when another one of its group is
      // chosen.
      if (s != csChecked) {
        SetCheckState(Node, csChecked);
        // The other radio buttons are cleared only after this one has really become checked, so a
        // change that did not take effect leaves the group's choice intact. The group is the set
        // of radio buttons under the same parent.
        if (Node->CheckState == csChecked)
          for (PHoloNode sib = Node->Parent->FirstChild; sib != nullptr; sib = sib->NextSibling)
            if (sib != Node && sib->CheckType == ctRadioButton) SetCheckState(sib, csUnchecked);
      }
      break;
    // A button has no state to flip; the click is only reported.
    case ctButton: DoChecked(Node); break;
    default: break;
  }
}

// ---- mouse ----------------------------------------------------------------------

void TBaseHoloTree::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The handler runs even on a disabled tree; the reactions below it do not.
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (!FEnabled) return;
  if (FHost != nullptr && !FFocused) FHost->SetFocus();
  THTHitInfo hit = GetHitTestInfoAt(X, Y);
  if (hit.HitPositions.Contains(hiOnHeader)) {
    if (OnHeaderMouseDown) OnHeaderMouseDown(this, Button, Shift, X, Y);
    // Near a column's right border the mouse resizes the column instead.
    if (Button == mbLeft && FHeader.Options().Contains(hoColumnResize)) {
      for (THTColumn* c : FHeader.Columns().VisibleColumns()) {
        const int edge = c->Left() + c->Width() - FOffsetX;
        if (std::abs(X - edge) <= 3 && c->Options().Contains(coResizable)) {
          // Index, start position and start width are all MouseMove needs to follow the border.
          // Returning here keeps the press from also counting as a header click.
          FResizeColumn = c->Index();
          FResizeStartX = X;
          FResizeStartWidth = c->Width();
          return;
        }
      }
    }
    DoHeaderClick(hit.HitColumn, Button, Shift, X, Y);
    return;
  }
  if (IsEditing()) {
    // A click elsewhere accepts the edit (a refusing editor keeps it open).
    if (!EndEditNode()) return;
  }
  // State left from an earlier press is dropped before this one is examined, so the early returns
  // below cannot leave an old node ready for a drag.
  FDownNode = nullptr;
  FStates.Exclude(tsDragPending);
  PHoloNode node = hit.HitNode;
  if (node == nullptr) {
    // A plain left click on empty space clears the selection; with Ctrl or Shift it is kept, so a
    // missed click does not lose a multiple selection.
    if (Button == mbLeft && !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) ClearSelection();
    return;
  }
  if (hit.HitPositions.Contains(hiOnItemButton) && Button == mbLeft) {
    ToggleNode(node);
    return;
  }
  const THTMiscOptions misc = MiscOptionsOf();
  if (hit.HitPositions.Contains(hiOnItemCheckbox) && Button == mbLeft) {
    if (misc.Contains(moCheckSupport) && !misc.Contains(moReadOnly) && !IsDisabled(node) && node->CheckType != ctNone) {
      // Held down: shown pressed; the change happens on release over the box.
      FCheckNode = node;
      // Despite its name this holds the state before the press. MouseUp puts it back and lets
      // ToggleCheck work out the new one. The pressed state is written straight to the node,
      // without SetCheckState, because it is only a display state.
      FCheckPendingState = node->CheckState;
      node->CheckState = Pressed(node->CheckState);
      FStates.Include(tsCheckPressed);
      InvalidateNode(node);
    }
    // A press on the check box ends here even when the box may not change, so it neither focuses
    // nor selects the row.
    return;
  }
  if (Button == mbRight && !TreeOptions().SelectionOptions().Contains(soRightClickSelect)) return;
  if (hit.HitColumn >= 0 && hit.HitColumn != FFocusedColumn &&
      TreeOptions().SelectionOptions().Contains(soExtendedFocus))
    SetFocusedColumn(hit.HitColumn);
  const bool multi = TreeOptions().SelectionOptions().Contains(soMultiSelect);
  // Read before FocusAndSelect, which may select the node; read later it could not tell whether
  // this press did the selecting.
  FDownWasSelected = Selected(node);
  if (multi && FDownWasSelected && !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) {
    // Keep the selection for a possible drag; a plain release narrows it.
    SetFocusedNode(node);
  } else {
    FocusAndSelect(node, Shift);
  }
  if (Button == mbLeft) {
    // Only a left press on a row gets this far, so presses on the expand button, the check box or
    // empty space lead to neither a drag nor OnClick.
    FDownNode = node;
    FDownPoint = TPoint{X, Y};
    if (DoDragAllowed(node, hit.HitColumn) && !misc.Contains(moReadOnly)) FStates.Include(tsDragPending);
  }
}

// Ends whatever the press began. The order matters: a column resize comes first, then a running
// drag, then a held check box, and only then an ordinary click.
void TBaseHoloTree::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
  if (FResizeColumn != InvalidColumn) {
    FResizeColumn = InvalidColumn;
    return;
  }
  if (Y < FHeader.VisibleHeight() && OnHeaderMouseUp) OnHeaderMouseUp(this, Button, Shift, X, Y);
  if (IsDragging() && FInternalDrag) {
    FinishInternalDrag(Shift, X, Y, true);
    return;
  }
  if (IsDragging()) return;  // the host runs this drag
  if (FStates.Contains(tsCheckPressed)) {
    FStates.Exclude(tsCheckPressed);
    PHoloNode node = FCheckNode;
    FCheckNode = nullptr;
    if (node != nullptr) {
      // The resting state returns before the hit test, so releasing outside the box leaves the
      // node as it was, and ToggleCheck starts from a real state rather than a pressed one.
      node->CheckState = FCheckPendingState;
      THTHitInfo hit = GetHitTestInfoAt(X, Y);
      if (hit.HitNode == node && hit.HitPositions.Contains(hiOnItemCheckbox)) ToggleCheck(node);
      InvalidateNode(node);
    }
    return;
  }
  FStates.Exclude(tsDragPending);
  if (FDownNode != nullptr && Button == mbLeft) {
    PHoloNode node = FDownNode;
    FDownNode = nullptr;
    // Completes the narrowing that MouseDown put off for a press on an already selected node. It
    // is reached only if no drag took over, and with a single selected node there is nothing to
    // narrow.
    if (FDownWasSelected && TreeOptions().SelectionOptions().Contains(soMultiSelect) && !Shift.Contains(ssCtrl) &&
        !Shift.Contains(ssShift) && FSelectedCount > 1) {
      BeginUpdate();
      auto end = TScopeGuard([&] { EndUpdate(); });
      ClearSelection();
      SetSelected(node, true);
      FRangeAnchor = node;
    }
    if (OnClick) OnClick(this);
  }
}

void TBaseHoloTree::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
  if (FResizeColumn != InvalidColumn) {
    // The column may have gone since the press, so the index is checked again. The width is
    // derived from the start values, not from the last move: 100 wide, pressed at X 200 and now at
    // 230 gives 130.
    if (FResizeColumn < FHeader.Columns().Count())
      FHeader.Columns().Items(FResizeColumn)->SetWidth(FResizeStartWidth + X - FResizeStartX);
    return;
  }
  if (Y < FHeader.VisibleHeight() && OnHeaderMouseMove) OnHeaderMouseMove(this, Shift, X, Y);
  if (IsDragging()) {
    if (FInternalDrag) RunInternalDragMove(Shift, X, Y);
    return;
  }
  // The distance must exceed the threshold on one axis. With a threshold of 4, a move of 4 pixels
  // is still a click and 5 starts the drag.
  if (FStates.Contains(tsDragPending) && FDownNode != nullptr && Shift.Contains(ssLeft) &&
      (std::abs(X - FDownPoint.X) > FDragThreshold || std::abs(Y - FDownPoint.Y) > FDragThreshold)) {
    // Cleared before BeginDrag, so a drag that does not start is not tried again on each further
    // move of the same press.
    FStates.Exclude(tsDragPending);
    BeginDrag();
    if (IsDragging() && FInternalDrag) RunInternalDragMove(Shift, X, Y);
    return;
  }
  // Hot node and hint.
  PHoloNode hot = (Y >= FHeader.VisibleHeight()) ? GetNodeAt(X, Y) : nullptr;
  if (hot != FHotNode) {
    PHoloNode old = FHotNode;
    // Stored before DoHotChange, so code run by that call already sees the new hot node.
    FHotNode = hot;
    DoHotChange(old, hot);
    if (TreeOptions().PaintOptions().Contains(poHotTrack)) {
      InvalidateNode(old);
      InvalidateNode(hot);
    }
    if (FShowHint && FHost != nullptr) {
      const TColumnIndex col =
          FHeader.Columns().Count() > 0 ? FHeader.Columns().ColumnFromPosition(X + FOffsetX) : NoColumn;
      FHost->ShowHint(TPoint{X, Y}, hot != nullptr ? GetNodeHint(hot, col) : WideString());
    }
  }
}

void TBaseHoloTree::MouseLeave() {
  if (FHotNode != nullptr) {
    PHoloNode old = FHotNode;
    FHotNode = nullptr;
    DoHotChange(old, nullptr);
    if (TreeOptions().PaintOptions().Contains(poHotTrack)) InvalidateNode(old);
  }
  if (FShowHint && FHost != nullptr) FHost->ShowHint(TPoint{}, WideString());
}

// OnDblClick is raised for double clicks below the header, also on empty space. The built-in
// toggle then needs a left click on a node with children.
void TBaseHoloTree::DoubleClick(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!FEnabled) return;
  THTHitInfo hit = GetHitTestInfoAt(X, Y);
  if (hit.HitPositions.Contains(hiOnHeader)) {
    DoHeaderDblClick(hit.HitColumn, Button, Shift, X, Y);
    return;
  }
  if (OnDblClick) OnDblClick(this);
  PHoloNode node = hit.HitNode;
  if (node == nullptr || Button != mbLeft) return;
  // The button and the check box act on single presses already; toggling the node here as well
  // would react twice to the same clicks.
  if (hit.HitPositions.Contains(hiOnItemButton) || hit.HitPositions.Contains(hiOnItemCheckbox)) return;
  if (MiscOptionsOf().Contains(moToggleOnDblClick) && HasChildren(node)) ToggleNode(node);
}

// Returns whether the offset really moved, so a caller can tell when the tree is already at its
// end. A delta of 120 is one wheel notch, and a positive delta scrolls towards the start.
bool TBaseHoloTree::MouseWheel(int WheelDelta, TShiftState Shift) {
  if (WheelDelta == 0) return false;
  if (Shift.Contains(ssShift)) {
    // Sideways, three indents per notch.
    const int oldX = FOffsetX;
    SetOffsetX(FOffsetX - WheelDelta * 3 * std::max(1, FIndent) / 120);
    return oldX != FOffsetX;
  }
  const int old = FOffsetY;
  // Ctrl scrolls by a page less one row, so one row stays in view for orientation; otherwise a
  // notch moves three rows. With 18-pixel rows that is 54 pixels, or 282 with Ctrl in a 300-pixel
  // row area.
  const int step = Shift.Contains(ssCtrl) ? std::max(1, RowAreaHeight() - FDefaultNodeHeight) : 3 * FDefaultNodeHeight;
  // Multiplying before dividing keeps part notches: a delta of 40 with a step of 54 moves 18
  // pixels. A product below 120 moves nothing.
  SetOffsetY(FOffsetY - WheelDelta * step / 120);
  return old != FOffsetY;
}

// ---- keyboard -------------------------------------------------------------------

bool TBaseHoloTree::HandleNavigationKey(int Key, TShiftState Shift) {
  PHoloNode focus = FFocusedNode;
  PHoloNode target = nullptr;
  // One row less than fits, so that paging keeps a row of overlap, and at least 1. A 200-pixel
  // area with 18-pixel rows gives 11 - 1 = 10.
  const int pageRows = std::max(1, RowAreaHeight() / std::max(1, FDefaultNodeHeight) - 1);
  switch (Key) {
    case VK_UP:
      target = focus != nullptr ? GetPreviousVisible(focus) : GetFirstVisible();
      if (focus != nullptr && target == nullptr) return true;
      break;
    case VK_DOWN:
      target = focus != nullptr ? GetNextVisible(focus) : GetFirstVisible();
      if (focus != nullptr && target == nullptr) return true;
      break;
    case VK_HOME: target = GetFirstVisible(); break;
    case VK_END: target = GetLastVisible(); break;
    case VK_PRIOR:
    case VK_NEXT: {
      target = focus != nullptr ? focus : GetFirstVisible();
      for (int i = 0; i < pageRows && target != nullptr; ++i) {
        PHoloNode n = Key == VK_PRIOR ? GetPreviousVisible(target) : GetNextVisible(target);
        // Near the end a page key stops at the last row it could reach instead of doing nothing.
        if (n == nullptr) break;
        target = n;
      }
      break;
    }
    case VK_LEFT:
      if (focus == nullptr) return false;
      // Left first collapses an open branch; a second press then moves on to the parent.
      if (focus->States.Contains(nsExpanded) && HasChildren(focus)) {
        SetExpanded(focus, false);
        return true;
      }
      target = NodeParent(focus);
      if (target == nullptr) return true;
      break;
    case VK_RIGHT:
      if (focus == nullptr) return false;
      if (!focus->States.Contains(nsExpanded) && HasChildren(focus)) {
        SetExpanded(focus, true);
        return true;
      }
      target = focus->States.Contains(nsExpanded) ? GetNextVisible(focus) : nullptr;
      // The next visible row of an open node is its first visible child. If all its children are
      // hidden that row belongs to another branch, and the parent test keeps the focus where it
      // is.
      if (target == nullptr || target->Parent != focus) return true;
      break;
    default: return false;
  }
  if (target == nullptr) return true;
  // Moving by key ends the search text, so the next typed character begins a new search.
  FSearchBuffer.clear();
  if (Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && TreeOptions().SelectionOptions().Contains(soMultiSelect)) {
    SetFocusedNode(target);  // moves the focus only
  } else {
    // Ctrl is removed so that FocusAndSelect does not take it as a toggle. Ctrl+Shift with an
    // arrow thus selects the range from the anchor and replaces the old selection.
    FocusAndSelect(target, Shift - TShiftState{ssCtrl});
  }
  ScrollIntoView(target, false, false);
  return true;
}

bool TBaseHoloTree::KeyDown(int Key, TShiftState Shift) {
  if (OnKeyDown) {
    OnKeyDown(this, Key, Shift);
    // A Key of 0 after the handler counts as handled and stops the built-in reaction.
    if (Key == 0) return true;
  }
  if (!FEnabled) return false;
  // A false result means the key has been dealt with, the reverse of this method's own return
  // value.
  if (!DoKeyAction(Key, Shift)) return true;
  if (IsEditing()) {
    // The editor owns the keys; only accept and cancel come through here.
    if (Key == VK_RETURN) return EndEditNode() || true;
    if (Key == VK_ESCAPE) return CancelEditNode() || true;
    return false;
  }
  // Tested before the switch, so Escape cancels the drag and leaves the search text alone. Drop is
  // false, which makes the position 0, 0 irrelevant to any target.
  if (IsDragging() && Key == VK_ESCAPE) {
    FinishInternalDrag(Shift, 0, 0, false);
    return true;
  }
  const THTMiscOptions misc = MiscOptionsOf();
  switch (Key) {
    case VK_ADD:
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, true);
      return true;
    case VK_SUBTRACT:
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, false);
      return true;
    case VK_MULTIPLY:
      if (FFocusedNode != nullptr) FullExpand(FFocusedNode);
      return true;
    case VK_SPACE:
      if (FFocusedNode != nullptr && misc.Contains(moCheckSupport) && !misc.Contains(moReadOnly) &&
          FFocusedNode->CheckType != ctNone && !IsDisabled(FFocusedNode)) {
        ToggleCheck(FFocusedNode);
        return true;
      }
      return false;
    case VK_F2:
      if (FFocusedNode != nullptr) EditNode(FFocusedNode, FFocusedColumn);
      return true;
    case VK_ESCAPE:
      if (!FSearchBuffer.empty()) {
        FSearchBuffer.clear();
        return true;
      }
      return false;
    case VK_BACK:
      if (!FSearchBuffer.empty()) {
        // Only the text gets shorter; the focus stays on the last hit until another character is
        // typed.
        FSearchBuffer.pop_back();
        return true;
      }
      return false;
    case 'A':
      if (Shift.Contains(ssCtrl) && TreeOptions().SelectionOptions().Contains(soMultiSelect)) {
        SelectAll(true);
        return true;
      }
      return false;
    default: return HandleNavigationKey(Key, Shift);
  }
}

bool TBaseHoloTree::KeyUp(int Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
  return false;
}

bool TBaseHoloTree::KeyPress(char16_t Key) {
  if (OnKeyPress) {
    OnKeyPress(this, Key);
    if (Key == 0) return true;
  }
  if (!FEnabled || IsEditing()) return false;
  // These three characters act on the focused node and return, so they can never become part of a
  // search text.
  switch (Key) {
    case u'+':
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, true);
      return true;
    case u'-':
      if (FFocusedNode != nullptr) SetExpanded(FFocusedNode, false);
      return true;
    case u'*':
      if (FFocusedNode != nullptr) FullExpand(FFocusedNode);
      return true;
    default: break;
  }
  if (Key < 0x20 || FIncrementalSearch == isNone) return false;
  if (Key == u' ' && FSearchBuffer.empty()) return false;  // Space checks, it does not search
  IncrementalSearchKey(Key);
  return true;
}

// Adds a character to the search text and moves to the next node that matches it. The walk follows
// the search direction and wraps round at the end. Without a match the focus stays, and the text
// keeps the new character.
void TBaseHoloTree::IncrementalSearchKey(char16_t Key) {
  const unsigned long long now = TickCount ? TickCount() : 0;
  // A pause longer than the timeout starts a new text. With a timeout of 1000, a key at tick 6000
  // after one at 5000 still extends the text; at 6001 it begins again.
  if (!FSearchBuffer.empty() && now - FLastSearchTick > FSearchTimeout) FSearchBuffer.clear();
  FLastSearchTick = now;
  FSearchBuffer += Key;
  FStates.Include(tsIncrementalSearching);
  auto leave = TScopeGuard([&] { FStates.Exclude(tsIncrementalSearching); });

  auto step = [&](PHoloNode N) -> PHoloNode {
    if (FIncrementalSearch == isVisibleOnly)
      return FSearchDirection == sdForward ? GetNextVisible(N) : GetPreviousVisible(N);
    return FSearchDirection == sdForward ? GetNext(N) : GetPrevious(N);
  };
  auto first = [&]() -> PHoloNode {
    if (FIncrementalSearch == isVisibleOnly)
      return FSearchDirection == sdForward ? GetFirstVisible() : GetLastVisible();
    return FSearchDirection == sdForward ? GetFirst() : GetLast();
  };
  auto eligible = [&](PHoloNode N) {
    if (FIncrementalSearch == isInitializedOnly && !N->States.Contains(nsInitialized)) return false;
    return true;
  };
  PHoloNode start;
  switch (FSearchStart) {
    case ssAlwaysStartOver: start = first(); break;
    case ssLastHit: start = FLastSearchNode != nullptr ? FLastSearchNode : first(); break;
    default: start = FFocusedNode != nullptr ? FFocusedNode : first(); break;
  }
  if (start == nullptr) return;
  // A fresh search starts after the current node; a longer text re-checks it.
  PHoloNode n = FSearchBuffer.size() == 1 && FSearchStart != ssAlwaysStartOver ? step(start) : start;
  if (n == nullptr) n = first();
  PHoloNode origin = n;
  do {
    if (eligible(n)) {
      // The comparison may need data that initialisation provides. In isInitializedOnly mode the
      // node already passed that test, and no other node may be initialised by searching.
      if (FIncrementalSearch != isInitializedOnly) InitNode(n);
      if (DoIncrementalSearch(n, FSearchBuffer) == 0) {
        FLastSearchNode = n;
        // A hit can lie in a collapsed branch, so it is made visible before it is focused and
        // scrolled to.
        SetFullyVisible(n, true);
        FocusAndSelect(n, TShiftState{});
        ScrollIntoView(n, false, false);
        return;
      }
    }
    n = step(n);
    if (n == nullptr) n = first();
  } while (n != nullptr && n != origin);
}

// ---- drag and drop ---------------------------------------------------------------

int TBaseHoloTree::BeginDrag() {
  if (IsDragging()) return DROPEFFECT_NONE;
  std::vector<PHoloNode> nodes;
  // A node that was pressed but is not selected travels alone, and the selection stays behind.
  if (FDownNode != nullptr && !Selected(FDownNode)) {
    nodes.push_back(FDownNode);
  } else {
    // Top-most selected nodes only: a selected descendant travels with its ancestor.
    for (PHoloNode n = GetFirstSelected(); n != nullptr; n = GetNextSelected(n)) {
      bool covered = false;
      // Looks for a selected ancestor at any depth. With A, its grandchild B and A's sibling C
      // selected, only A and C are collected; listing B as well would move it twice.
      for (PHoloNode p = n->Parent; p != nullptr && p != FRoot; p = p->Parent)
        if (p->States.Contains(nsSelected)) {
          covered = true;
          break;
        }
      if (!covered) nodes.push_back(n);
    }
  }
  if (nodes.empty() && FFocusedNode != nullptr) nodes.push_back(FFocusedNode);
  if (nodes.empty()) return DROPEFFECT_NONE;
  // FDragData owns the object for the length of the drag and is also what DoDragOver checks
  // targets against.
  FDragData = std::make_unique<THTDataObject>(this, std::move(nodes));
  FStates.Include(tsDragging);
  DoStartDrag(*FDragData);
  FInternalDrag = FHost == nullptr || FDragType == dtInternal;
  if (FInternalDrag) return -1;  // followed through the mouse calls
  const int effect = FHost->ExecuteDrag(*this, *FDragData, FDragOperations);
  if (effect == -1) {
    // The host does not drag: the tree follows the mouse calls itself.
    FInternalDrag = true;
    return -1;
  }
  // The host's drag is finished here, so the state is cleared at once. For an internal drag
  // FinishInternalDrag does the same work later.
  FStates.Exclude(tsDragging);
  FDropTargetNode = nullptr;
  FLastDropMode = dmNowhere;
  FDragData.reset();
  FDownNode = nullptr;
  DoEndDrag(effect > 0 ? this : nullptr, 0, 0);
  RequestRepaint();
  return effect;
}

// Translates a client point into a target row and a drop mode. Outside the rows both are reset, so
// no old target survives.
void TBaseHoloTree::ComputeDropTarget(TPoint Pt) {
  int top = 0;
  PHoloNode node = nullptr;
  const int headerHeight = FHeader.VisibleHeight();
  if (Pt.Y >= headerHeight && Pt.Y < FClientHeight) node = GetNodeAtContentY(Pt.Y - headerHeight + FOffsetY, &top);
  if (node == nullptr) {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    return;
  }
  const int within = Pt.Y - (headerHeight + top - FOffsetY);
  const int h = node->NodeHeight;
  FDropTargetNode = node;
  // The top and bottom quarters mean above and below. For a row 20 high, offsets 0 to 4 are above,
  // 5 to 14 on the node and 15 to 19 below.
  if (within < h / 4) FLastDropMode = dmAbove;
  else if (within >= h - h / 4) FLastDropMode = dmBelow;
  else FLastDropMode = dmOnNode;
}

bool TBaseHoloTree::DragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, int& Effect) {
  PHoloNode oldTarget = FDropTargetNode;
  const TDropMode oldMode = FLastDropMode;
  if (State == dsDragLeave) {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
  } else {
    ComputeDropTarget(Pt);
  }
  // The target fields are updated first because the default rule in DoDragOver reads
  // FDropTargetNode.
  const bool accept = DoDragOver(Source, Shift, State, Pt, FLastDropMode, Effect);
  if (!accept) Effect = DROPEFFECT_NONE;
  // Repaints only when the mark moves, not for each mouse move inside the same zone.
  if (oldTarget != FDropTargetNode || oldMode != FLastDropMode) RequestRepaint();
  return accept;
}

void TBaseHoloTree::DragDrop(THTDataObject& DataObject, TShiftState Shift, TPoint Pt, int& Effect) {
  // Computed again from the drop point, so the mode handed on does not depend on an earlier
  // DragOver.
  ComputeDropTarget(Pt);
  TObject* source = DataObject.SourceTree();
  const std::vector<String> formats = DataObject.Formats();
  auto clear = TScopeGuard([&] {
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    RequestRepaint();
  });
  DoDragDrop(source, &DataObject, formats, Shift, Pt, Effect, FLastDropMode);
}

void TBaseHoloTree::DragLeave() {
  int effect = DROPEFFECT_NONE;
  DragOver(nullptr, TShiftState{}, dsDragLeave, TPoint{}, effect);
}

void TBaseHoloTree::RunInternalDragMove(TShiftState Shift, int X, int Y) {
  int effect = Shift.Contains(ssCtrl) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  // If the wanted effect is not allowed, the other one is used. With only copy allowed, a drag
  // without Ctrl becomes a copy.
  if ((effect & FDragOperations) == 0) effect = FDragOperations & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  DragOver(this, Shift, dsDragMove, TPoint{X, Y}, effect);
}

// Ends a drag the tree followed itself. Drop false cancels it; a target that is not accepted ends
// the same way, with DoEndDrag given null.
void TBaseHoloTree::FinishInternalDrag(TShiftState Shift, int X, int Y, bool Drop) {
  // The guard runs last, so the drag data and the tsDragging state still exist while DragDrop and
  // DoEndDrag run.
  auto done = TScopeGuard([&] {
    FStates.Exclude(tsDragging);
    FInternalDrag = false;
    FDragData.reset();
    FDropTargetNode = nullptr;
    FLastDropMode = dmNowhere;
    FDownNode = nullptr;
    RequestRepaint();
  });
  int effect = Shift.Contains(ssCtrl) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
  if (Drop && FDragData) {
    if (DragOver(this, Shift, dsDragMove, TPoint{X, Y}, effect)) {
      DragDrop(*FDragData, Shift, TPoint{X, Y}, effect);
      DoEndDrag(this, X, Y);
      return;
    }
  }
  DoEndDrag(nullptr, X, Y);
}

bool TBaseHoloTree::DoDragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, TDropMode Mode,
                               int& Effect) {
  // Default rule: nodes of a tree may be dropped anywhere but into their own branch.
  bool accept = dynamic_cast<TBaseHoloTree*>(Source) != nullptr && State != dsDragLeave;
  // Dropping a node on itself or into its own branch would make it its own ancestor. Other source
  // trees cannot cause that, so they skip the test.
  if (accept && Source == this && FDragData && FDropTargetNode != nullptr) {
    for (PHoloNode n : FDragData->Nodes())
      if (n == FDropTargetNode || HasAsParent(FDropTargetNode, n)) {
        accept = false;
        break;
      }
  }
  // The handler comes last and gets the default answer in accept, so it may overrule it either
  // way.
  if (OnDragOver) OnDragOver(this, Source, Shift, State, Pt, Mode, Effect, accept);
  return accept;
}

void TBaseHoloTree::DoDragDrop(TObject* Source, THTDataObject* DataObject, const std::vector<String>& Formats,
                               TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode) {
  // The drop changes no nodes by itself. ProcessDrop below does the move or copy for a handler
  // that wants it.
  if (OnDragDrop) OnDragDrop(this, Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

// Moves or copies the dragged nodes to a target within this same tree. Foreign data, an empty list
// or amNoWhere gives DROPEFFECT_NONE and changes nothing.
void TBaseHoloTree::ProcessDrop(THTDataObject* DataObject, PHoloNode TargetNode, int& Effect, THTNodeAttachMode Mode) {
  if (DataObject == nullptr || DataObject->SourceTree() != this || !DataObject->HasNodes() || Mode == amNoWhere) {
    Effect = DROPEFFECT_NONE;
    return;
  }
  if (TargetNode == nullptr) TargetNode = FRoot;
  // Nodes that can go: not the target, not an ancestor of it, not below
  // another dragged node (that one carries them).
  std::vector<PHoloNode> nodes;
  for (PHoloNode n : DataObject->Nodes()) {
    if (n == nullptr || n == FRoot || n == TargetNode || HasAsParent(TargetNode, n)) continue;
    bool covered = false;
    for (PHoloNode other : DataObject->Nodes())
      if (other != n && HasAsParent(n, other)) {
        covered = true;
        break;
      }
    if (!covered) nodes.push_back(n);
  }
  if (nodes.empty()) {
    Effect = DROPEFFECT_NONE;
    return;
  }
  BeginUpdate();
  auto end = TScopeGuard([&] { EndUpdate(); });
  // Only an exact copy effect copies; any other value moves.
  const bool copy = Effect == DROPEFFECT_COPY;
  PHoloNode previous = nullptr;
  for (PHoloNode n : nodes) {
    // The first goes where asked; the others follow it in their order.
    PHoloNode dest = previous == nullptr ? TargetNode : previous;
    // Chaining keeps the order. A, B and C inserted after T become T, A, B, C; placing each one
    // directly after T would give T, C, B, A.
    const THTNodeAttachMode m = previous == nullptr ? Mode : amInsertAfter;
    if (copy) {
      previous = CopyTo(n, dest, m, false);
    } else {
      MoveTo(n, dest, m, false);
      previous = n;
    }
    // If CopyTo gives back no node, the next one is placed after the destination just tried. The
    // root can have no siblings, so there the original target and mode are used again.
    if (previous == nullptr) previous = dest == FRoot ? nullptr : dest;
  }
}

}  // namespace holo
