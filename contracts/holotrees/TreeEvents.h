#pragma once
// The event types of the base tree (std::function members whose first
// argument is the sending tree), the records its hooks receive (hit test,
// cell paint) and the tree-wide states.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "contracts/framework/Canvas.h"
#include "contracts/framework/Component.h"
#include "contracts/holotrees/DataObject.h"
#include "contracts/holotrees/EditLink.h"
#include "contracts/holotrees/HoloNode.h"
#include "contracts/holotrees/TreeTypes.h"

namespace holo {

class TBaseHoloTree;

// Result of a hit test at a client point.
struct THTHitInfo {
  PHoloNode HitNode = nullptr;
  THTHitPositions HitPositions;
  TColumnIndex HitColumn = NoColumn;
};

// What DoPaintNode gets for one cell: the rectangles are client coordinates.
struct THTPaintInfo {
  TCanvas* Canvas = nullptr;
  PHoloNode Node = nullptr;
  TColumnIndex Column = NoColumn;
  TRect CellRect;       // the whole cell
  TRect ContentRect;    // the part after indentation, check box and image
  int Level = 0;        // the node's level (0 = top)
  bool RightToLeft = false;
  bool Selected = false;
  bool Focused = false; // the node is the focused node (and the column the focused one)
  TAlignment Alignment = taLeftJustify;
};

// Callback of IterateSubtree: tree, node, caller's data, in-out abort flag.
using THTGetNodeProc = std::function<void(TBaseHoloTree* sender, PHoloNode node, void* data, bool& abort)>;

// ---- event types (the first argument is always the sending tree) --------

using THTInitNodeEvent = std::function<void(TBaseHoloTree* sender, PHoloNode parentNode, PHoloNode node,
                                            THTInitialStates& initialStates)>;
using THTInitChildrenEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, std::uint32_t& childCount)>;
using THTNodeEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node)>;
using THTNodeAllowedEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, bool& allowed)>;
using THTEditChangingEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column, bool& allowed)>;
using THTEditChangeEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column)>;
using THTEditCancelEvent = std::function<void(TBaseHoloTree* sender, TColumnIndex column)>;
using THTCreateEditorEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column,
                                                std::shared_ptr<THTEditLink>& editLink)>;
using THTCheckChangingEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TCheckState& newState, bool& allowed)>;
using THTFocusChangingEvent = std::function<void(TBaseHoloTree* sender, PHoloNode oldNode, PHoloNode newNode,
                                                 TColumnIndex oldColumn, TColumnIndex newColumn, bool& allowed)>;
using THTFocusChangeEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column)>;
using THTStructureChangeEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, THTChangeReason reason)>;
using THTGetImageEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, THTImageKind kind, TColumnIndex column,
                                            bool& ghosted, int& imageIndex)>;
using THTGetHintEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column,
                                           THSTTextType textType, WideString& hintText)>;
using THTCompareEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node1, PHoloNode node2, TColumnIndex column,
                                           int& result)>;
using THTDragAllowedEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, TColumnIndex column, bool& allowed)>;
using THTDragOverEvent = std::function<void(TBaseHoloTree* sender, TObject* source, TShiftState shift, TDragState state,
                                            TPoint pt, TDropMode mode, int& effect, bool& accept)>;
using THTDragDropEvent = std::function<void(TBaseHoloTree* sender, TObject* source, THTDataObject* dataObject,
                                            const std::vector<String>& formats, TShiftState shift, TPoint pt,
                                            int& effect, TDropMode mode)>;
using THTStartDragEvent = std::function<void(TBaseHoloTree* sender, THTDataObject& dataObject)>;
using THTEndDragEvent = std::function<void(TBaseHoloTree* sender, TObject* target, int x, int y)>;
using THTNodeMovingEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, PHoloNode target,
                                              THTNodeAttachMode mode, bool& allowed)>;
using THTBeforeItemEraseEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node,
                                                   TRect itemRect, TColor& itemColor, TItemEraseAction& eraseAction)>;
using THTAfterItemEraseEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node, TRect itemRect)>;
using THTBeforeItemPaintEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node,
                                                   TRect itemRect, bool& customDraw)>;
using THTAfterItemPaintEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node, TRect itemRect)>;
using THTCellPaintEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, PHoloNode node,
                                             TColumnIndex column, TRect cellRect)>;
using THTPaintEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas)>;
using THTBackgroundPaintEvent = std::function<void(TBaseHoloTree* sender, TCanvas& targetCanvas, TRect r, bool& handled)>;
using THTHeaderClickEvent = std::function<void(TBaseHoloTree* sender, TColumnIndex column, TMouseButton button,
                                               TShiftState shift, int x, int y)>;
using THTColumnClickEvent = std::function<void(TBaseHoloTree* sender, TColumnIndex column, TShiftState shift)>;
using THTColumnEvent = std::function<void(TBaseHoloTree* sender, TColumnIndex column)>;
using THTHeaderMouseEvent = std::function<void(TBaseHoloTree* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using THTHeaderMouseMoveEvent = std::function<void(TBaseHoloTree* sender, TShiftState shift, int x, int y)>;
using THTNotifyEvent = std::function<void(TBaseHoloTree* sender)>;
using THTMouseEvent = std::function<void(TBaseHoloTree* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using THTMouseMoveEvent = std::function<void(TBaseHoloTree* sender, TShiftState shift, int x, int y)>;
using THTKeyEvent = std::function<void(TBaseHoloTree* sender, int& key, TShiftState shift)>;
using THTKeyPressEvent = std::function<void(TBaseHoloTree* sender, char16_t& key)>;
using THTKeyActionEvent = std::function<void(TBaseHoloTree* sender, int& charCode, TShiftState& shift, bool& doDefault)>;
using THTIncrementalSearchEvent = std::function<void(TBaseHoloTree* sender, PHoloNode node, const WideString& searchText,
                                                     int& result)>;
using THTScrollEvent = std::function<void(TBaseHoloTree* sender, int deltaX, int deltaY)>;
using THTHotNodeChangeEvent = std::function<void(TBaseHoloTree* sender, PHoloNode oldNode, PHoloNode newNode)>;
using THTUpdatingEvent = std::function<void(TBaseHoloTree* sender, THTUpdateState state)>;
using THTGetNodeDataSizeEvent = std::function<void(TBaseHoloTree* sender, int& nodeDataSize)>;

// Tree-wide states (not node states).
enum THTTreeState {
  tsEditing,          // an in-place editor is open
  tsEditPending,
  tsDragging,         // a drag started here is running
  tsDragPending,      // mouse down on a node; a move beyond the threshold starts a drag
  tsIncrementalSearching,
  tsCheckPressed,     // a check box is held down with the mouse
  tsClearing,         // Clear is running
  tsDestroying,
  tsPainting,
  tsIterating,
  tsUpdating,         // inside BeginUpdate/EndUpdate
  tsStructureChanging
};
using THTTreeStates = TSet<THTTreeState, 32>;

}  // namespace holo
