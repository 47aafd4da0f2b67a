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
  TRect CellRect;     // the whole cell
  TRect ContentRect;  // the part after indentation, check box and image
  int Level = 0;      // the node's level (0 = top)
  bool RightToLeft = false;
  bool Selected = false;
  bool Focused = false;  // the node is the focused node (and the column the focused one)
  TAlignment Alignment = taLeftJustify;
};

// Callback of IterateSubtree: tree, node, caller's data, in-out abort flag.
using THTGetNodeProc = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, void* Data, bool& Abort)>;

// ---- event types (the first argument is always the sending tree) --------

using THTInitNodeEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode ParentNode, PHoloNode Node, THTInitialStates& InitialStates)>;
using THTInitChildrenEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, std::uint32_t& ChildCount)>;
using THTNodeEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node)>;
using THTNodeAllowedEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, bool& Allowed)>;
using THTEditChangingEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, bool& Allowed)>;
using THTEditChangeEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column)>;
using THTEditCancelEvent = std::function<void(TBaseHoloTree* Sender, TColumnIndex Column)>;
using THTCreateEditorEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column,
                                                std::shared_ptr<THTEditLink>& EditLink)>;
using THTCheckChangingEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TCheckState& NewState, bool& Allowed)>;
using THTFocusChangingEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode OldNode, PHoloNode NewNode,
                                                 TColumnIndex OldColumn, TColumnIndex NewColumn, bool& Allowed)>;
using THTFocusChangeEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column)>;
using THTStructureChangeEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, THTChangeReason Reason)>;
using THTGetImageEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, THTImageKind Kind,
                                            TColumnIndex Column, bool& Ghosted, int& ImageIndex)>;
using THTGetHintEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column,
                                           THSTTextType TextType, WideString& HintText)>;
using THTCompareEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node1, PHoloNode Node2, TColumnIndex Column, int& Result)>;
using THTDragAllowedEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, bool& Allowed)>;
using THTDragOverEvent = std::function<void(TBaseHoloTree* Sender, TObject* Source, TShiftState Shift, TDragState State,
                                            TPoint Pt, TDropMode Mode, int& Effect, bool& Accept)>;
using THTDragDropEvent =
    std::function<void(TBaseHoloTree* Sender, TObject* Source, THTDataObject* DataObject,
                       const std::vector<String>& Formats, TShiftState Shift, TPoint Pt, int& Effect, TDropMode Mode)>;
using THTStartDragEvent = std::function<void(TBaseHoloTree* Sender, THTDataObject& DataObject)>;
using THTEndDragEvent = std::function<void(TBaseHoloTree* Sender, TObject* Target, int X, int Y)>;
using THTNodeMovingEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node, PHoloNode Target, THTNodeAttachMode Mode, bool& Allowed)>;
using THTBeforeItemEraseEvent = std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node,
                                                   TRect ItemRect, TColor& ItemColor, TItemEraseAction& EraseAction)>;
using THTAfterItemEraseEvent =
    std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node, TRect ItemRect)>;
using THTBeforeItemPaintEvent =
    std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node, TRect ItemRect, bool& CustomDraw)>;
using THTAfterItemPaintEvent =
    std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node, TRect ItemRect)>;
using THTCellPaintEvent = std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, PHoloNode Node,
                                             TColumnIndex Column, TRect CellRect)>;
using THTPaintEvent = std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas)>;
using THTBackgroundPaintEvent =
    std::function<void(TBaseHoloTree* Sender, TCanvas& TargetCanvas, TRect R, bool& Handled)>;
using THTHeaderClickEvent = std::function<void(TBaseHoloTree* Sender, TColumnIndex Column, TMouseButton Button,
                                               TShiftState Shift, int X, int Y)>;
using THTColumnClickEvent = std::function<void(TBaseHoloTree* Sender, TColumnIndex Column, TShiftState Shift)>;
using THTColumnEvent = std::function<void(TBaseHoloTree* Sender, TColumnIndex Column)>;
using THTHeaderMouseEvent =
    std::function<void(TBaseHoloTree* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using THTHeaderMouseMoveEvent = std::function<void(TBaseHoloTree* Sender, TShiftState Shift, int X, int Y)>;
using THTNotifyEvent = std::function<void(TBaseHoloTree* Sender)>;
using THTMouseEvent = std::function<void(TBaseHoloTree* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using THTMouseMoveEvent = std::function<void(TBaseHoloTree* Sender, TShiftState Shift, int X, int Y)>;
using THTKeyEvent = std::function<void(TBaseHoloTree* Sender, int& Key, TShiftState Shift)>;
using THTKeyPressEvent = std::function<void(TBaseHoloTree* Sender, char16_t& Key)>;
using THTKeyActionEvent =
    std::function<void(TBaseHoloTree* Sender, int& CharCode, TShiftState& Shift, bool& DoDefault)>;
using THTIncrementalSearchEvent =
    std::function<void(TBaseHoloTree* Sender, PHoloNode Node, const WideString& SearchText, int& Result)>;
using THTScrollEvent = std::function<void(TBaseHoloTree* Sender, int DeltaX, int DeltaY)>;
using THTHotNodeChangeEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode OldNode, PHoloNode NewNode)>;
using THTUpdatingEvent = std::function<void(TBaseHoloTree* Sender, THTUpdateState State)>;
using THTGetNodeDataSizeEvent = std::function<void(TBaseHoloTree* Sender, int& NodeDataSize)>;

// Tree-wide states (not node states).
enum THTTreeState {
  tsEditing,  // an in-place editor is open
  tsEditPending,
  tsDragging,     // a drag started here is running
  tsDragPending,  // mouse down on a node; a move beyond the threshold starts a drag
  tsIncrementalSearching,
  tsCheckPressed,  // a check box is held down with the mouse
  tsClearing,      // Clear is running
  tsDestroying,
  tsPainting,
  tsIterating,
  tsUpdating,  // inside BeginUpdate/EndUpdate
  tsStructureChanging
};
using THTTreeStates = TSet<THTTreeState, 32>;

}  // namespace holo
