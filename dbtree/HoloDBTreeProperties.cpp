// Published properties of the database tree family: TBaseHoloDBTree's own
// properties, then the base control's set it publishes again; THoloDBTree
// and TCheckHoloDBTree publish exactly that list, TDBCheckHoloDBTree adds
// its check dataset.
#include "dbtree/HoloDBTreeProperties.h"

#include "contracts/data/DataProperties.h"
#include "contracts/framework/ClassRegistry.h"
#include "contracts/holotrees/HoloDisplayViewProperties.h"
#include "dbtree/CheckHoloDBTree.h"
#include "dbtree/DBCheckHoloDBTree.h"
#include "dbtree/HoloDBTree.h"

namespace holo {

namespace {
// Option names for the DBOptions set, handed to Set below with only a getter and a setter. The
// list holds bare strings and no enumerator values, so a name's place is all that can tie it to an
// option: keep the order in step with the option enumeration, and add a new option's name at that
// option's own place. The vector is built during static initialization, so
// RegisterHoloDBTreeClasses must not be called from another file's static initializer, which could
// run before the names exist.
const std::vector<String> kDBOptionNames{
    "dboAllowChecking", "dboAllowStructureChange", "dboAlwaysStructured", "dboCheckChildren", "dboCheckDBStructure",
    "dboListView",      "dboParentStructure",      "dboPathStructure",    "dboReadOnly",      "dboShowChecks",
    "dboTrackActive",   "dboTrackChanges",         "dboTrackCursor",      "dboViewAll",       "dboWriteLevel",
    "dboWriteSecondary"};
}  // namespace

// Makes the tree classes known by name and describes their published properties. The data classes
// are registered first, then the three component classes, then the property lists from the base
// down. The base list carries everything the trees share; the three lists after it name
// "TBaseHoloDBTree" as their parent and hold only what they add. A list takes effect through the
// Register call that ends its chain, so a property has to be added before that call.
void RegisterHoloDBTreeClasses() {
  RegisterDataClasses();
  // The string has to equal what the class's ClassName() returns and the name its property list
  // uses further down. The compiler checks the template argument but not the text, so renaming a
  // class means changing all of these together. TBaseHoloDBTree gets a property list but no
  // registration here.
  RegisterClass(ComponentClass<THoloDBTree>("THoloDBTree"));
  RegisterClass(ComponentClass<TDBCheckHoloDBTree>("TDBCheckHoloDBTree"));
  RegisterClass(ComponentClass<TCheckHoloDBTree>("TCheckHoloDBTree"));
  using B = TBaseHoloDBTree;
  // A named variable, unlike the lists further down, because it is filled in two steps: the chain
  // on the next statement adds the tree's own properties, then RepublishBase receives the same
  // object and its result is registered.
  TPropertyList<B> base("TBaseHoloDBTree");
  // Reference, Set and Str entries take a getter and a setter, so a value set by name goes through
  // the same setter as one set in code; an Event entry takes a single member. The field properties
  // hold names, not field objects. ViewFieldName sits at this level although the base does not
  // decide how the text is shown: THoloDBTree reads that field for its node text.
  base.Reference<TDataSource>("DataSource", "TDataSource", &B::DataSource, &B::SetDataSource)
      // No declared default: each class's is what its constructor stores
      // (0xFC54 for THoloDBTree, the check options for the check-list trees).
      .Set("DBOptions", &B::GetDBOptions, &B::SetDBOptions, kDBOptionNames)
      .Str("KeyFieldName", &B::KeyFieldName, &B::SetKeyFieldName)
      .Str("ParentFieldName", &B::ParentFieldName, &B::SetParentFieldName)
      .Str("PathFieldName", &B::PathFieldName, &B::SetPathFieldName)
      .Str("LevelFieldName", &B::LevelFieldName, &B::SetLevelFieldName)
      .Str("ViewFieldName", &B::ViewFieldName, &B::SetViewFieldName)
      .Event("OnOpeningDataSet", &B::OnOpeningDataSet)
      .Event("OnReadPathFromDB", &B::OnReadPathFromDB)
      .Event("OnWritePathToDB", &B::OnWritePathToDB)
      .Event("OnWritingDataSet", &B::OnWritingDataSet);
  // These entries are names only: DisplayViewProperty<B> is passed once to serve the whole list,
  // so no accessor is written here. A misspelt name still compiles, being just a string.
  // Properties come first and events after them, each group in alphabetical order. Register closes
  // the chain, so the own properties added above and these go in as one list.
  RepublishBase(base,
                {"Align",
                 "Alignment",
                 "Anchors",
                 "AnimationDuration",
                 "AutoExpandDelay",
                 "AutoScrollDelay",
                 "AutoScrollInterval",
                 "Background",
                 "BackgroundOffsetX",
                 "BackgroundOffsetY",
                 "BevelEdges",
                 "BevelInner",
                 "BevelKind",
                 "BevelOuter",
                 "BevelWidth",
                 "BiDiMode",
                 "BorderStyle",
                 "BorderWidth",
                 "ButtonFillMode",
                 "ButtonStyle",
                 "ChangeDelay",
                 "CheckImageKind",
                 "ClipboardFormats",
                 "Color",
                 "Colors",
                 "Constraints",
                 "Ctl3D",
                 "CustomCheckImages",
                 "DefaultNodeHeight",
                 "DefaultPasteMode",
                 "DefaultText",
                 "DragHeight",
                 "DragImageKind",
                 "DragKind",
                 "DragMode",
                 "DragOperations",
                 "DragType",
                 "DragWidth",
                 "DrawSelectionMode",
                 "EditDelay",
                 "Enabled",
                 "Font",
                 "Header",
                 "HintAnimation",
                 "HintMode",
                 "HotCursor",
                 "Images",
                 "IncrementalSearch",
                 "IncrementalSearchDirection",
                 "IncrementalSearchStart",
                 "IncrementalSearchTimeout",
                 "Indent",
                 "LineMode",
                 "LineStyle",
                 "Margin",
                 "NodeAlignment",
                 "ParentBiDiMode",
                 "ParentColor",
                 "ParentCtl3D",
                 "ParentFont",
                 "ParentShowHint",
                 "PopupMenu",
                 "ScrollBarOptions",
                 "SelectionCurveRadius",
                 "ShowHint",
                 "StateImages",
                 "TabOrder",
                 "TabStop",
                 "TextMargin",
                 "TreeOptions",
                 "Visible",
                 "WantTabs",
                 "OnAfterCellPaint",
                 "OnAfterItemErase",
                 "OnAfterItemPaint",
                 "OnAfterPaint",
                 "OnBeforeCellPaint",
                 "OnBeforeItemErase",
                 "OnBeforeItemPaint",
                 "OnBeforePaint",
                 "OnChange",
                 "OnChecked",
                 "OnChecking",
                 "OnClick",
                 "OnCollapsed",
                 "OnCollapsing",
                 "OnColumnClick",
                 "OnColumnDblClick",
                 "OnColumnResize",
                 "OnCompareNodes",
                 "OnCreateDataObject",
                 "OnCreateDragManager",
                 "OnCreateEditor",
                 "OnDblClick",
                 "OnDragAllowed",
                 "OnDragDrop",
                 "OnEditCancelled",
                 "OnEdited",
                 "OnEditing",
                 "OnEndDock",
                 "OnEndDrag",
                 "OnEnter",
                 "OnExit",
                 "OnExpanded",
                 "OnExpanding",
                 "OnFocusChanged",
                 "OnFocusChanging",
                 "OnFreeNode",
                 "OnGetHelpContext",
                 "OnGetHint",
                 "OnGetImageIndex",
                 "OnGetLineStyle",
                 "OnGetPopupMenu",
                 "OnGetText",
                 "OnGetUserClipboardFormats",
                 "OnHeaderClick",
                 "OnHeaderDblClick",
                 "OnHeaderDragged",
                 "OnHeaderDragging",
                 "OnHeaderDraw",
                 "OnHeaderMouseDown",
                 "OnHeaderMouseMove",
                 "OnHeaderMouseUp",
                 "OnHotChange",
                 "OnIncrementalSearch",
                 "OnInitNode",
                 "OnKeyAction",
                 "OnKeyDown",
                 "OnKeyPress",
                 "OnKeyUp",
                 "OnLoadNode",
                 "OnMouseDown",
                 "OnMouseMove",
                 "OnMouseUp",
                 "OnNewText",
                 "OnPaintBackground",
                 "OnPaintText",
                 "OnRenderOLEData",
                 "OnResetNode",
                 "OnResize",
                 "OnSaveNode",
                 "OnScroll",
                 "OnShortenString",
                 "OnStartDock",
                 "OnStartDrag",
                 "OnUpdating"},
                "TCustomStringTreeOptions", &DisplayViewProperty<B>)
      .Register();
  // Adds nothing, yet gives the class a list under its own name whose parent link leads to
  // DataSource, ViewFieldName and the rest. A property meant for this tree alone belongs here; one
  // put in the base list appears in all three trees.
  TPropertyList<THoloDBTree>("THoloDBTree", "TBaseHoloDBTree").Register();
  // The check-list trees: the same list; the one with a check dataset adds two.
  using D = TDBCheckHoloDBTree;
  // The accessors are taken from D, since the base has no part in them. CheckDataSource stands
  // beside the inherited DataSource and does not replace it, so this tree publishes two data
  // source references.
  TPropertyList<D>("TDBCheckHoloDBTree", "TBaseHoloDBTree")
      .Reference<TDataSource>("CheckDataSource", "TDataSource", &D::GetCheckDataSource, &D::SetCheckDataSource)
      .Str("ResultFieldName", &D::ResultFieldName, &D::SetResultFieldName)
      .Register();
  // Its parent is the base list, not the one just above, so CheckDataSource and ResultFieldName
  // are not published through this list.
  TPropertyList<TCheckHoloDBTree>("TCheckHoloDBTree", "TBaseHoloDBTree").Register();
}

}  // namespace holo
