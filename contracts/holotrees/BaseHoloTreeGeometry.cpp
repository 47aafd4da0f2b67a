// Geometry: row heights, the cached subtree heights, row positions through
// the position index (PositionIndex.h), scroll offsets and the top and
// bottom rows.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>

namespace holo {

// ---- geometry -------------------------------------------------------------------

void TBaseHoloTree::SetDefaultNodeHeight(int value) {
  value = std::clamp(value, 1, 65535);
  if (FDefaultNodeHeight == value) return;
  FDefaultNodeHeight = value;
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
    if (!n->States.Contains(nsHeightMeasured)) n->NodeHeight = static_cast<std::uint16_t>(value);
  RecalculateHeights();
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::NodeHeight(PHoloNode node) const { return node == nullptr ? 0 : node->NodeHeight; }

void TBaseHoloTree::SetNodeHeight(PHoloNode node, int value) {
  if (node == nullptr || node == FRoot) return;
  value = std::clamp(value, 1, 65535);
  node->States.Include(nsHeightMeasured);
  if (node->NodeHeight == value) return;
  const int delta = value - node->NodeHeight;
  node->NodeHeight = static_cast<std::uint16_t>(value);
  if (node->States.Contains(nsVisible)) AdjustTotalHeight(node, delta);
  InvalidateFrom(node);
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::GetTotalHeight() const { return static_cast<int>(FRoot->TotalHeight); }

int TBaseHoloTree::GetTotalWidth() const {
  if (FHeader.Columns().Count() > 0) return std::max(FHeader.Columns().TotalWidth(), 0);
  return FClientWidth;
}

int TBaseHoloTree::RowAreaHeight() const { return std::max(0, FClientHeight - FHeader.VisibleHeight()); }

int TBaseHoloTree::GetNodeTop(PHoloNode node) { return FPositions.NodeTop(node); }

PHoloNode TBaseHoloTree::GetNodeAtContentY(int y, int* nodeTop) {
  return FPositions.NodeAt(y, FDefaultNodeHeight, FPool->NodeSize(), nodeTop);
}

PHoloNode TBaseHoloTree::GetNodeAt(int x, int y) {
  const int headerHeight = FHeader.VisibleHeight();
  if (y < headerHeight || y >= FClientHeight) return nullptr;
  return GetNodeAtContentY(y - headerHeight + FOffsetY);
}

void TBaseHoloTree::SetOffsetX(int value) {
  const int maxX = std::max(0, GetTotalWidth() - FClientWidth);
  value = std::clamp(value, 0, maxX);
  if (value == FOffsetX) return;
  const int delta = FOffsetX - value;
  FOffsetX = value;
  UpdateEditorBounds();
  DoScroll(delta, 0);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetOffsetY(int value) {
  const int maxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  value = std::clamp(value, 0, maxY);
  if (value == FOffsetY) return;
  const int delta = FOffsetY - value;
  FOffsetY = value;
  UpdateEditorBounds();
  DoScroll(0, delta);
  RequestRepaint();
  NotifyHostScroll();
}

bool TBaseHoloTree::ScrollIntoView(PHoloNode node, bool center, bool horizontally) {
  if (!FullyVisible(node)) return false;
  const int top = GetNodeTop(node);
  const int h = node->NodeHeight;
  const int area = RowAreaHeight();
  int newOffset = FOffsetY;
  if (center) newOffset = top - (area - h) / 2;
  else if (top < FOffsetY) newOffset = top;
  else if (top + h > FOffsetY + area) newOffset = top + h - area;
  const int old = FOffsetY;
  SetOffsetY(newOffset);
  bool scrolled = old != FOffsetY;
  if (horizontally) {
    const TRect r = GetDisplayRect(node, FHeader.MainColumn(), true);
    const int oldX = FOffsetX;
    if (r.Left < 0) SetOffsetX(FOffsetX + r.Left);
    else if (r.Right > FClientWidth) SetOffsetX(FOffsetX + std::min(r.Right - FClientWidth, r.Left));
    scrolled = scrolled || oldX != FOffsetX;
  }
  return scrolled;
}

PHoloNode TBaseHoloTree::TopNode() { return GetNodeAtContentY(FOffsetY); }

void TBaseHoloTree::SetTopNode(PHoloNode node) {
  if (!FullyVisible(node)) return;
  SetOffsetY(GetNodeTop(node));
}

PHoloNode TBaseHoloTree::BottomNode() {
  const int area = RowAreaHeight();
  if (area <= 0) return nullptr;
  PHoloNode n = GetNodeAtContentY(FOffsetY + area - 1);
  return n != nullptr ? n : GetLastVisible();
}

}  // namespace holo
