// Geometry: row heights, the cached subtree heights, row positions through
// the position index (PositionIndex.h), scroll offsets and the top and
// bottom rows.
#include "contracts/holotrees/BaseHoloTree.h"

#include <algorithm>
#include <cstdint>

namespace holo {

// ---- geometry -------------------------------------------------------------------

void TBaseHoloTree::SetDefaultNodeHeight(int Value) {
  Value = std::clamp(Value, 1, 65535);
  if (FDefaultNodeHeight == Value) return;
  FDefaultNodeHeight = Value;
  for (PHoloNode N = GetFirst(); N != nullptr; N = GetNext(N))
    if (!N->States.Contains(nsHeightMeasured)) N->NodeHeight = static_cast<std::uint16_t>(Value);
  RecalculateHeights();
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::NodeHeight(PHoloNode Node) const { return Node == nullptr ? 0 : Node->NodeHeight; }

void TBaseHoloTree::SetNodeHeight(PHoloNode Node, int Value) {
  if (Node == nullptr || Node == FRoot) return;
  Value = std::clamp(Value, 1, 65535);
  Node->States.Include(nsHeightMeasured);
  if (Node->NodeHeight == Value) return;
  const int Delta = Value - Node->NodeHeight;
  Node->NodeHeight = static_cast<std::uint16_t>(Value);
  if (Node->States.Contains(nsVisible)) AdjustTotalHeight(Node, Delta);
  InvalidateFrom(Node);
  RequestRepaint();
  NotifyHostScroll();
}

int TBaseHoloTree::GetTotalHeight() const { return static_cast<int>(FRoot->TotalHeight); }

int TBaseHoloTree::GetTotalWidth() const {
  if (FHeader.Columns().Count() > 0) return std::max(FHeader.Columns().TotalWidth(), 0);
  return FClientWidth;
}

int TBaseHoloTree::RowAreaHeight() const { return std::max(0, FClientHeight - FHeader.VisibleHeight()); }

int TBaseHoloTree::GetNodeTop(PHoloNode Node) { return FPositions.NodeTop(Node); }

PHoloNode TBaseHoloTree::GetNodeAtContentY(int Y, int* NodeTop) {
  return FPositions.NodeAt(Y, FDefaultNodeHeight, FPool->NodeSize(), NodeTop);
}

PHoloNode TBaseHoloTree::GetNodeAt(int X, int Y) {
  const int HeaderHeight = FHeader.VisibleHeight();
  if (Y < HeaderHeight || Y >= FClientHeight) return nullptr;
  return GetNodeAtContentY(Y - HeaderHeight + FOffsetY);
}

void TBaseHoloTree::SetOffsetX(int Value) {
  const int MaxX = std::max(0, GetTotalWidth() - FClientWidth);
  Value = std::clamp(Value, 0, MaxX);
  if (Value == FOffsetX) return;
  const int Delta = FOffsetX - Value;
  FOffsetX = Value;
  UpdateEditorBounds();
  DoScroll(Delta, 0);
  RequestRepaint();
  NotifyHostScroll();
}

void TBaseHoloTree::SetOffsetY(int Value) {
  const int MaxY = std::max(0, GetTotalHeight() - RowAreaHeight());
  Value = std::clamp(Value, 0, MaxY);
  if (Value == FOffsetY) return;
  const int Delta = FOffsetY - Value;
  FOffsetY = Value;
  UpdateEditorBounds();
  DoScroll(0, Delta);
  RequestRepaint();
  NotifyHostScroll();
}

bool TBaseHoloTree::ScrollIntoView(PHoloNode Node, bool Center, bool Horizontally) {
  if (!FullyVisible(Node)) return false;
  const int Top = GetNodeTop(Node);
  const int H = Node->NodeHeight;
  const int Area = RowAreaHeight();
  int NewOffset = FOffsetY;
  if (Center) NewOffset = Top - (Area - H) / 2;
  else if (Top < FOffsetY) NewOffset = Top;
  else if (Top + H > FOffsetY + Area) NewOffset = Top + H - Area;
  const int Old = FOffsetY;
  SetOffsetY(NewOffset);
  bool Scrolled = Old != FOffsetY;
  if (Horizontally) {
    const TRect R = GetDisplayRect(Node, FHeader.MainColumn(), true);
    const int OldX = FOffsetX;
    if (R.Left < 0) SetOffsetX(FOffsetX + R.Left);
    else if (R.Right > FClientWidth) SetOffsetX(FOffsetX + std::min(R.Right - FClientWidth, R.Left));
    Scrolled = Scrolled || OldX != FOffsetX;
  }
  return Scrolled;
}

PHoloNode TBaseHoloTree::TopNode() { return GetNodeAtContentY(FOffsetY); }

void TBaseHoloTree::SetTopNode(PHoloNode Node) {
  if (!FullyVisible(Node)) return;
  SetOffsetY(GetNodeTop(Node));
}

PHoloNode TBaseHoloTree::BottomNode() {
  const int Area = RowAreaHeight();
  if (Area <= 0) return nullptr;
  PHoloNode N = GetNodeAtContentY(FOffsetY + Area - 1);
  return N != nullptr ? N : GetLastVisible();
}

}  // namespace holo
