/*
 * Adds stored settings and event slots to a tree control by inheriting from the class given as
 * TBase. Values go from a setter into a private field and come back unchanged from the getter,
 * with no range check, repaint or notice on the way. THoloDisplayView stacks on THoloPublishedSet
 * and narrows access to one event of the base. The property table of the views reaches these
 * members by name through pointers to them, so getters, setters and events have to stay public.
 */
#pragma once
// The published face shared by the controls built on the string tree.
//
// THoloPublishedSet<TBase> holds the settings and events that a control
// publishes but the toolkit-free base control does not keep (window-frame,
// docking and streaming settings): they are plain settings with their usual
// defaults, so that forms and code that set them keep working; they do not
// change what the tree paints or does, and the events among them are never
// raised (contracts/holotrees/README.md lists them). Everything else of the
// published set comes straight from the base control. The database trees
// stand on this building block.
//
// THoloDisplayView<TBase> is the common face of the display views (the
// list-view tree, the INI tree and the string-list views): the same set, and
// the base's text event OnGetText kept to itself, because the views provide
// their texts and an application cannot replace them.
#include <vector>

#include "contracts/framework/StringList.h"
#include "contracts/holotrees/HoloStringTree.h"

namespace holo {

// The names in displayview_names::Align stand in this same order, so a value added or moved here
// needs the same change there.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// Used as elements of TAnchors, which has room for 8 of them; the name list Anchors follows this
// order.
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind, 8>;
// The order starts left, top like TAnchorKind, but this is a separate type with its own name list.
enum TBevelEdge { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge, 8>;
// One type serves both the inner and the outer bevel, so both share one list of names.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
// Chooses the kind of bevel, apart from the cut of its two edges.
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
// Border style of the control's window frame; the matching names are in
// displayview_names::BorderStyle.
enum TFormBorderStyle { bsNone, bsSingle };
// Kept as a setting only: choosing dkDock starts no docking by itself.
enum TDragKind { dkDrag, dkDock };
// The value is stored for the form and has no effect on a drag image here.
enum THTDragImageKind { diComplete, diMainColumnOnly, diNoImage };
// The last value, hatSystemDefault, is the one a new control starts with.
enum THTHintAnimationType { hatNone, hatFade, hatSlide, hatSystemDefault };
// Used inside THTScrollBarOptions rather than as a setting of its own.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
using TCursor = int;
// A cursor is a plain integer, so the property table can treat HotCursor as a number.
constexpr TCursor crDefault = 0;

// Size limits of the control (0: no limit).
struct TSizeConstraints {
  // Limits are independent numbers: nothing here compares a minimum with its maximum.
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  // Compares all four limits member by member, so two values are equal only if each limit matches.
  bool operator==(const TSizeConstraints&) const = default;
};

// Groups the scroll bar settings so that they are read and replaced as one value. To change one
// part, copy the structure, edit the copy and pass it to SetScrollBarOptions.
struct THTScrollBarOptions {
  bool AlwaysVisible = false;
  int HorizontalIncrement = 20;
  int VerticalIncrement = 20;
  TScrollStyle ScrollBars = ssBoth;
  // A new member joins this comparison by itself, but it still needs its own entry in the property
  // table to be published.
  bool operator==(const THTScrollBarOptions&) const = default;
};

using THTCreateDataObjectEvent = std::function<void(TBaseHoloTree* Sender, THTDataObject*& DataObject)>;
using THTCreateDragManagerEvent = std::function<void(TBaseHoloTree* Sender, TObject*& DragManager)>;
using THTEndDockEvent = std::function<void(TBaseHoloTree* Sender, TObject* Target, int X, int Y)>;
using THTStartDockEvent = std::function<void(TBaseHoloTree* Sender, TObject*& DragObject)>;
using THTHelpContextEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column,
                                               int& HelpContext)>;
using THTGetLineStyleEvent = std::function<void(TBaseHoloTree* Sender, const void*& Bits)>;
using THTPopupEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, TPoint P,
                                         bool& AskParent, TComponent*& PopupMenu)>;
using THTGetUserClipboardFormatsEvent = std::function<void(TBaseHoloTree* Sender, std::vector<String>& Formats)>;
using THTHeaderDraggedEvent = std::function<void(TBaseHoloTree* Sender, TColumnIndex Column, int OldPosition)>;
using THTHeaderDraggingEvent = std::function<void(TBaseHoloTree* Sender, TColumnIndex Column, bool& Allowed)>;
using THTHeaderPaintEvent = std::function<void(TBaseHoloTree* Sender, TCanvas& HeaderCanvas, THTColumn* Column,
                                               TRect R, bool Hover, bool Pressed, TDropMode DropMark)>;
using THTNodeStreamEvent = std::function<void(TBaseHoloTree* Sender, PHoloNode Node, TObject* Stream)>;
using THTRenderOLEDataEvent = std::function<void(TBaseHoloTree* Sender, const String& Format,
                                                 THTDataObject& DataObject, bool ForClipboard, int& Result)>;

// TBase must be a control class that can be built from a TComponent owner and has a virtual
// ClassName. The members are added on top of it, so a member here hides one of the same name in
// TBase for code that uses the derived type.
template <class TBase>
class THoloPublishedSet : public TBase {
 public:
  // The owner goes straight to the base; the settings take their starting values from the member
  // initializers below.
  explicit THoloPublishedSet(TComponent* AOwner = nullptr) : TBase(AOwner) {}
  // A concrete control built on this template overrides the name again, or it reports this one.
  String ClassName() const override { return "THoloPublishedSet"; }

  // ---- settings the base control does not keep ------------------------------
  TAlign Align() const { return FAlign; }
  // Only the value is kept: the control is not moved or resized.
  void SetAlign(TAlign Value) { FAlign = Value; }
  TAlignment Alignment() const { return FAlignment; }
  // Separate from the alignment of a THTColumn; setting it changes no column.
  void SetAlignment(TAlignment Value) { FAlignment = Value; }
  TAnchors Anchors() const { return FAnchors; }
  // Replaces the whole set. To add one edge, read the set, include the edge and write it back.
  void SetAnchors(TAnchors Value) { FAnchors = Value; }
  int AutoScrollDelay() const { return FAutoScrollDelay; }
  // Stored as given, negative numbers included.
  void SetAutoScrollDelay(int Value) { FAutoScrollDelay = Value; }
  int AutoScrollInterval() const { return FAutoScrollInterval; }
  void SetAutoScrollInterval(int Value) { FAutoScrollInterval = Value; }
  // The background picture, named by its file.
  const String& Background() const { return FBackground; }
  // Keeps the name as text; no picture is loaded and the file need not exist.
  void SetBackground(const String& Value) { FBackground = Value; }
  int BackgroundOffsetX() const { return FBackgroundOffsetX; }
  void SetBackgroundOffsetX(int Value) { FBackgroundOffsetX = Value; }
  int BackgroundOffsetY() const { return FBackgroundOffsetY; }
  void SetBackgroundOffsetY(int Value) { FBackgroundOffsetY = Value; }
  TBevelEdges BevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges Value) { FBevelEdges = Value; }
  TBevelCut BevelInner() const { return FBevelInner; }
  // Inner and outer cut are stored apart, so changing one leaves the other as it was.
  void SetBevelInner(TBevelCut Value) { FBevelInner = Value; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value) { FBevelOuter = Value; }
  TBevelKind BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind Value) { FBevelKind = Value; }
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value) { FBevelWidth = Value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  THTButtonFillMode ButtonFillMode() const { return FButtonFillMode; }
  void SetButtonFillMode(THTButtonFillMode Value) { FButtonFillMode = Value; }
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value) { FBorderWidth = Value; }
  THTCheckImageKind CheckImageKind() const { return FCheckImageKind; }
  void SetCheckImageKind(THTCheckImageKind Value) { FCheckImageKind = Value; }
  // Returns the list inside the control, never null, so a caller can edit it in place. The control
  // owns it and the caller must not delete it.
  TStringList* ClipboardFormats() { return &FClipboardFormats; }
  void SetClipboardFormats(const TStrings* Value) {
    // The entries are taken over into the control's own list. A null argument leaves the current
    // entries as they are.
    if (Value) FClipboardFormats.Assign(Value);
  }
  const TSizeConstraints& Constraints() const { return FConstraints; }
  // Replaces all four limits together, so a caller who wants to change one must start from the
  // current value.
  void SetConstraints(const TSizeConstraints& Value) { FConstraints = Value; }
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value) { FCtl3D = Value; }
  TCustomImageList* CustomCheckImages() const { return FCustomCheckImages; }
  // The pointer is stored without taking ownership: the caller keeps the image list alive for as
  // long as the control may hand it out.
  void SetCustomCheckImages(TCustomImageList* Value) { FCustomCheckImages = Value; }
  THTNodeAttachMode DefaultPasteMode() const { return FDefaultPasteMode; }
  void SetDefaultPasteMode(THTNodeAttachMode Value) { FDefaultPasteMode = Value; }
  int DragHeight() const { return FDragHeight; }
  void SetDragHeight(int Value) { FDragHeight = Value; }
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }
  THTDragImageKind DragImageKind() const { return FDragImageKind; }
  void SetDragImageKind(THTDragImageKind Value) { FDragImageKind = Value; }
  int DragWidth() const { return FDragWidth; }
  void SetDragWidth(int Value) { FDragWidth = Value; }
  THTDrawSelectionMode DrawSelectionMode() const { return FDrawSelectionMode; }
  void SetDrawSelectionMode(THTDrawSelectionMode Value) { FDrawSelectionMode = Value; }
  THTHintAnimationType HintAnimation() const { return FHintAnimation; }
  void SetHintAnimation(THTHintAnimationType Value) { FHintAnimation = Value; }
  THTHintMode HintMode() const { return FHintMode; }
  void SetHintMode(THTHintMode Value) { FHintMode = Value; }
  TCursor HotCursor() const { return FHotCursor; }
  void SetHotCursor(TCursor Value) { FHotCursor = Value; }
  THTNodeAlignment NodeAlignment() const { return FNodeAlignment; }
  void SetNodeAlignment(THTNodeAlignment Value) { FNodeAlignment = Value; }
  bool ParentBiDiMode() const { return FParentBiDiMode; }
  // Turning this on takes nothing from the parent at this point, and the same holds for the other
  // Parent flags below.
  void SetParentBiDiMode(bool Value) { FParentBiDiMode = Value; }
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value) { FParentCtl3D = Value; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value) { FParentFont = Value; }
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value) { FParentShowHint = Value; }
  // The context menu component; the host decides what it is.
  TComponent* PopupMenu() const { return FPopupMenu; }
  // Not owned either; null means that no menu is set.
  void SetPopupMenu(TComponent* Value) { FPopupMenu = Value; }
  const THTScrollBarOptions& ScrollBarOptions() const { return FScrollBarOptions; }
  // The structure is copied, so later edits to the caller's variable do not reach the control.
  void SetScrollBarOptions(const THTScrollBarOptions& Value) { FScrollBarOptions = Value; }
  int SelectionCurveRadius() const { return FSelectionCurveRadius; }
  void SetSelectionCurveRadius(int Value) { FSelectionCurveRadius = Value; }

  // ---- events the base control does not raise --------------------------------
  THTCreateDataObjectEvent OnCreateDataObject;
  // The events are public function objects that start empty and are assigned directly. Whatever a
  // handler captures must outlive the control or be removed first.
  THTCreateDragManagerEvent OnCreateDragManager;
  THTEndDockEvent OnEndDock;
  // Parameters passed by non-const reference, like HelpContext here, are where a handler puts its
  // answer.
  THTHelpContextEvent OnGetHelpContext;
  THTGetLineStyleEvent OnGetLineStyle;
  // Has two such answers, AskParent and PopupMenu.
  THTPopupEvent OnGetPopupMenu;
  THTGetUserClipboardFormatsEvent OnGetUserClipboardFormats;
  THTHeaderDraggedEvent OnHeaderDragged;
  THTHeaderDraggingEvent OnHeaderDragging;
  THTHeaderPaintEvent OnHeaderDraw;
  // Shares its type with OnSaveNode, so one handler signature fits both directions.
  THTNodeStreamEvent OnLoadNode;
  THTRenderOLEDataEvent OnRenderOLEData;
  THTNodeStreamEvent OnSaveNode;
  THTStartDockEvent OnStartDock;

 private:
  // These initial values are what the getters return until a setter is called, for instance while
  // a form is read.
  TAlign FAlign = alNone;
  TAlignment FAlignment = taLeftJustify;
  TAnchors FAnchors{akLeft, akTop};
  int FAutoScrollDelay = 1000;
  int FAutoScrollInterval = 1;
  String FBackground;
  int FBackgroundOffsetX = 0;
  int FBackgroundOffsetY = 0;
  // All four edges are on from the start, yet bkNone below is the initial bevel kind.
  TBevelEdges FBevelEdges{beLeft, beTop, beRight, beBottom};
  TBevelCut FBevelInner = bvRaised;
  TBevelCut FBevelOuter = bvLowered;
  TBevelKind FBevelKind = bkNone;
  int FBevelWidth = 1;
  TFormBorderStyle FBorderStyle = bsSingle;
  THTButtonFillMode FButtonFillMode = fmTreeColor;
  int FBorderWidth = 0;
  THTCheckImageKind FCheckImageKind = ckLightCheck;
  // Held by value, so it is created and destroyed together with the control.
  TStringList FClipboardFormats;
  TSizeConstraints FConstraints;
  bool FCtl3D = true;
  TCustomImageList* FCustomCheckImages = nullptr;
  THTNodeAttachMode FDefaultPasteMode = amAddChildLast;
  int FDragHeight = 350;
  TDragKind FDragKind = dkDrag;
  THTDragImageKind FDragImageKind = diComplete;
  int FDragWidth = 200;
  THTDrawSelectionMode FDrawSelectionMode = smDottedRectangle;
  THTHintAnimationType FHintAnimation = hatSystemDefault;
  THTHintMode FHintMode = hmDefault;
  TCursor FHotCursor = crDefault;
  THTNodeAlignment FNodeAlignment = naProportional;
  bool FParentBiDiMode = true;
  bool FParentCtl3D = true;
  bool FParentFont = true;
  bool FParentShowHint = true;
  TComponent* FPopupMenu = nullptr;
  THTScrollBarOptions FScrollBarOptions;
  int FSelectionCurveRadius = 0;
};

// The common base for views that supply their own texts. The protected using declaration makes
// OnGetText unreachable through a view's type, while classes derived from it can still use it. It
// also means that TBase must have a member of that name, or the template does not compile.
template <class TBase>
class THoloDisplayView : public THoloPublishedSet<TBase> {
 public:
  explicit THoloDisplayView(TComponent* AOwner = nullptr) : THoloPublishedSet<TBase>(AOwner) {}
  String ClassName() const override { return "THoloDisplayView"; }

 protected:
  // The views answer the text requests themselves.
  using TBase::OnGetText;
};

}  // namespace holo
