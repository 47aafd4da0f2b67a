// Geometry: row heights, the cached subtree heights, row positions through
// the position index (PositionIndex.h), scroll offsets and the top and
// bottom rows.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>

namespace holo {

// ---- geometry -------------------------------------------------------------------

void TBaseHoloTree::SetDefaultNodeHeight(int Value) {
  // Heights are stored in 16 bits and a row is at least 1 high: 0 becomes 1 and 70000 becomes
  // 65535.
  Value = std::clamp(Value, 1, 65535);
  if (FDefaultNodeHeight == Value) return;
  FDefaultNodeHeight = Value;
  // Rows given their own height keep it. The others are written directly, without
  // AdjustTotalHeight, so the cached subtree heights are rebuilt once after the loop.
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (!n->States.Contains(nsHeightMeasured)) n->NodeHeight = static_cast<std::uint16_t>(Value);
  RecalculateHeights();
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::NodeHeight(PHoloNode Node) const { return Node == nullptr ? 0 : Node->NodeHeight; }

void TBaseHoloTree::SetNodeHeight(PHoloNode Node, int Value) {
  if (Node == nullptr || Node == FRoot) return;
  Value = std::clamp(Value, 1, 65535);
  // The mark is set even when the height stays the same. A row set to 18 while the default is 18
  // then keeps 18 when the default later becomes 24.
  Node->States.Include(nsHeightMeasured);
  if (Node->NodeHeight == Value) return;
  const int delta = Value - Node->NodeHeight;
  Node->NodeHeight = static_cast<std::uint16_t>(Value);
  // The cached totals take only the difference, 12 when a row goes from 20 to 32. A row without
  // nsVisible does not change them.
  if (Node->States.Contains(nsVisible)) AdjustTotalHeight(Node, delta);
  InvalidateFrom(Node);
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::GetTotalHeight() const { return static_cast<int>(FRoot->TotalHeight); }

int TBaseHoloTree::GetTotalWidth() const {
  // Without columns the content is as wide as the client area, which leaves SetOffsetX no range
  // but 0.
  if (FHeader.Columns().Count() > 0) return std::max(FHeader.Columns().TotalWidth(), 0);
  return FClientWidth;
}

int TBaseHoloTree::RowAreaHeight() const { return std::max(0, FClientHeight - FHeader.VisibleHeight()); }

int TBaseHoloTree::GetNodeTop(PHoloNode Node) { return FPositions.NodeTop(Node); }

PHoloNode TBaseHoloTree::GetNodeAtContentY(int Y, int* NodeTop) {
  return FPositions.NodeAt(Y, FDefaultNodeHeight, FPool->NodeSize(), NodeTop);
}

PHoloNode TBaseHoloTree::GetNodeAt(int X, int Y) {
  const int headerHeight = FHeader.VisibleHeight();
  if (Y < headerHeight || Y >= FClientHeight) return nullptr;
  // From client to content coordinates: with a header of 20 and an offset of 100, a click at Y 50
  // looks up content row position 130.
  return GetNodeAtContentY(Y - headerHeight + FOffsetY);
}

void TBaseHoloTree::SetOffsetX(int Value) {
  const int maxX = std::max(0, GetTotalWidth() - FClientWidth);
  Value = std::clamp(Value, 0, maxX);
  if (Value == FOffsetX) return;
  // The delta is the way the content moves, not the offset: going from 40 to 100 reports -60.
  const int delta = FOffsetX - Value;
  FOffsetX = Value;
  UpdateEditorBounds();
  DoScroll(delta, 0);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetOffsetY(int Value) {
  // The last row stops at the bottom edge: content of 1000 in an area of 300 allows offsets 0 to
  // 700, and content that fits allows only 0.
  const int maxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  Value = std::clamp(Value, 0, maxY);
  if (Value == FOffsetY) return;
  const int delta = FOffsetY - Value;
  FOffsetY = Value;
  UpdateEditorBounds();
  DoScroll(0, delta);
  RequestRepaint();
  NotifyHostScroll();
}

// Returns true only if an offset really changed. A row already in view, or a target that clamps to
// the current offset, gives false.
bool TBaseHoloTree::ScrollIntoView(PHoloNode Node, bool Center, bool Horizontally) {
  if (!FullyVisible(Node)) return false;
  const int top = GetNodeTop(Node);
  const int h = Node->NodeHeight;
  const int area = RowAreaHeight();
  int newOffset = FOffsetY;
  // For a row of height 20 at 500 in an area of 300, centring gives 500 - 140 = 360. Without
  // centring, from offset 0, it scrolls just far enough to show the row's bottom edge: 520 - 300 =
  // 220.
  if (Center) newOffset = top - (area - h) / 2;
  else if (top < FOffsetY) newOffset = top;
  else if (top + h > FOffsetY + area) newOffset = top + h - area;
  const int old = FOffsetY;
  SetOffsetY(newOffset);
  bool scrolled = old != FOffsetY;
  if (Horizontally) {
    const TRect r = GetDisplayRect(Node, FHeader.MainColumn(), true);
    const int oldX = FOffsetX;
    if (r.Left < 0) SetOffsetX(FOffsetX + r.Left);
    else if (r.Right > FClientWidth) SetOffsetX(FOffsetX + std::min(r.Right - FClientWidth, r.Left));
    scrolled = scrolled || oldX != FOffsetX;
  }
  return scrolled;
}

PHoloNode TBaseHoloTree::TopNode() { return GetNodeAtContentY(FOffsetY); }

void TBaseHoloTree::SetTopNode(PHoloNode Node) {
  if (!FullyVisible(Node)) return;
  // The offset is clamped, so a node near the end may come to rest below the top edge.
  SetOffsetY(GetNodeTop(Node));
}

PHoloNode TBaseHoloTree::BottomNode() {
  const int area = RowAreaHeight();
  if (area <= 0) return nullptr;
  PHoloNode n = GetNodeAtContentY(FOffsetY + area - 1);
  // When the rows end above the bottom edge no node lies there, and the last visible one is the
  // answer.
  return n != nullptr ? n : GetLastVisible();
}

}  // namespace holo
