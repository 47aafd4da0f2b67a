#pragma once
// Small types shared by the base tree control, its hosts and its subclasses:
// shift state, mouse buttons, virtual key codes, drop effects, drag and drop
// modes, column constants and the painting enumerations.
#include <cstdint>
#include "contracts/framework/Graphics.h"
#include "contracts/framework/Set.h"

namespace holo {

// ---- keyboard and mouse -------------------------------------------------

enum TShiftStateMember { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateMember, 8>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual key codes as the host reports them to KeyDown. Letters and digits
// use their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;  // Page Up
constexpr int VK_NEXT = 0x22;   // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_APPS = 0x5D;
constexpr int VK_MULTIPLY = 0x6A;  // "*" on the number pad
constexpr int VK_ADD = 0x6B;       // "+" on the number pad
constexpr int VK_SUBTRACT = 0x6D;  // "-" on the number pad
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;

// ---- drag and drop ------------------------------------------------------

constexpr int DROPEFFECT_NONE = 0;
constexpr int DROPEFFECT_COPY = 1;
constexpr int DROPEFFECT_MOVE = 2;
constexpr int DROPEFFECT_LINK = 4;

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// Where a drop lands relative to the drop target node.
enum TDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };
// Whether a mouse drag on a node starts a drag by itself.
enum TDragMode { dmManual, dmAutomatic };
// dtSystem: drags go through the host's drag and drop; dtInternal: inside the tree only.
enum THTDragType { dtSystem, dtInternal };

enum THTNodeAttachMode {
  amNoWhere,        // 0: do nothing
  amInsertBefore,   // 1: as the previous sibling of the target
  amInsertAfter,    // 2: as the next sibling of the target
  amAddChildFirst,  // 3: as the first child of the target
  amAddChildLast    // 4: as the last child of the target
};

// ---- columns and layout -------------------------------------------------

using TColumnIndex = int;
constexpr TColumnIndex NoColumn = -1;       // the header has no columns
constexpr TColumnIndex InvalidColumn = -2;  // no column at all

enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TSortDirection { sdAscending, sdDescending };

enum THTLineMode { lmNormal, lmBands };
enum THTLineStyle { lsCustomStyle, lsDotted, lsSolid };
enum THTButtonStyle { bsRectangle, bsTriangle };
enum THTButtonFillMode { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum THTNodeAlignment { naFromBottom, naFromTop, naProportional };
enum THTDrawSelectionMode { smDottedRectangle, smBlendedRectangle };
enum THTHintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum THTCheckImageKind { ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckCustom, ckSystem };

// What the erase hook asks the painter to do with a row's background.
enum TItemEraseAction {
  eaColor,    // 0: erase with the colour handed back by the hook
  eaDefault,  // erase with the tree's colour (or the band colour)
  eaNone      // leave the background alone
};

enum THTImageKind { ikNormal, ikSelected, ikState, ikOverlay };

// The text kinds of a string tree's cell.
enum THSTTextType { ttNormal, ttStatic };

// ---- hit testing --------------------------------------------------------

enum THTHitPosition {
  hiAbove,
  hiBelow,
  hiNowhere,
  hiOnItem,
  hiOnItemButton,
  hiOnItemCheckbox,
  hiOnItemIndent,
  hiOnItemLabel,
  hiOnItemLeft,
  hiOnItemRight,
  hiOnNormalIcon,
  hiOnStateIcon,
  hiToLeft,
  hiToRight,
  hiOnHeader
};
using THTHitPositions = TSet<THTHitPosition, 16>;

// ---- incremental search -------------------------------------------------

enum THTIncrementalSearch { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum THTSearchDirection { sdForward, sdBackward };
enum THTSearchStart { ssAlwaysStartOver, ssLastHit, ssFocusedNode };

// ---- notifications ------------------------------------------------------

enum THTChangeReason { crIgnore, crAccumulated, crChildAdded, crChildDeleted, crNodeAdded, crNodeCopied, crNodeMoved };
enum THTUpdateState { usBegin, usBeginSynch, usSynch, usEnd, usEndSynch, usUpdate };

}  // namespace holo
