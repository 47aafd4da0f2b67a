// The accessible interfaces of the Qt host: the tree (role Tree, a table of
// the shown rows) and its cells. Everything is computed from the tree when a
// client asks; the only state kept is the cell cache (node and column to the
// id Qt's registry gives the cell) and the list of shown rows with their
// content tops, which turns a row number into a node by index and a node into
// a row number by a binary search on its top (GetNodeTop costs what a few
// rows cost).
#include "hosts/qt/HoloTreeAccessible.h"

#include <QScrollBar>
#include <algorithm>
#include <mutex>

#include "contracts/holotrees/HoloStringTree.h"
#include "hosts/qt/HoloTreeWidget.h"

namespace holo {

namespace {

// Qt tries the installed factories in turn, so returning null for a foreign object leaves it to
// the others. The cast looks at the object and ignores ClassName, so subclasses of the widget are
// served too.
QAccessibleInterface* HoloTreeFactory(const QString& ClassName, QObject* Object) {
  if (auto* widget = qobject_cast<THoloTreeWidget*>(Object)) return new THoloTreeAccessible(widget);
  return nullptr;
}

// Null for a tree that holds no strings; text() and Editable() rely on that to answer empty and
// false.
TCustomHoloStringTree* StringTreeOf(TBaseHoloTree* Tree) { return dynamic_cast<TCustomHoloStringTree*>(Tree); }

// The miscellaneous options are published only by some option classes; an
// accessor class reads them from any (the member pointer names the base).
struct TMiscOptionsReader : TCustomHoloTreeOptions {
  static THTMiscOptions Of(TBaseHoloTree* Tree) {
    // Naming the member through the derived class satisfies the access check, while the pointer's
    // type belongs to the class that declares it. It can therefore be applied to an options object
    // that is not a TMiscOptionsReader, without a cast.
    constexpr auto read = &TMiscOptionsReader::MiscOptions;
    return (Tree->TreeOptions().*read)();
  }
};

}  // namespace

// May be called repeatedly and from several threads; the factory is handed to Qt once.
void InstallHoloTreeAccessibility() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(HoloTreeFactory); });
}

// ---- the tree -----------------------------------------------------------------

THoloTreeAccessible::THoloTreeAccessible(THoloTreeWidget* Widget)
    : QAccessibleWidget(Widget, QAccessible::Tree), FWidget(Widget) {
  // The widget keeps a plain pointer back to this object, which the destructor has to take away
  // again.
  Widget->FAccessible = this;
}

THoloTreeAccessible::~THoloTreeAccessible() {
  // Clears the back pointer only while it still names this object, so an interface that has since
  // taken its place stays registered with the widget.
  if (FWidget && FWidget->FAccessible == this) FWidget->FAccessible = nullptr;
  // The cells belong to Qt's registry and FCells holds just their ids, so deletion goes through
  // the registry rather than through delete.
  for (const auto& [key, id] : FCells) QAccessible::deleteAccessibleInterface(id);
}

THoloTreeWidget* THoloTreeAccessible::Widget() const { return FWidget.data(); }

// Null once the widget is gone or while it has no tree; the queries below test for this and then
// answer empty.
TBaseHoloTree* THoloTreeAccessible::Tree() const { return FWidget ? FWidget->Tree() : nullptr; }

QAccessible::State THoloTreeAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  if (TBaseHoloTree* tree = Tree(); tree && tree->TreeOptions().SelectionOptions().Contains(soMultiSelect))
    s.multiSelectable = true;
  return s;
}

// Defines the table's columns: a position in this vector is the table column, the value is the
// tree's column index. If the visible columns come as indexes 2 and 0, table column 0 is tree
// column 2. A tree without columns still gives one entry, NoColumn, whereas a tree whose columns
// are all hidden gives none.
std::vector<TColumnIndex> THoloTreeAccessible::ShownColumns() const {
  std::vector<TColumnIndex> columns;
  TBaseHoloTree* tree = Tree();
  if (!tree) return columns;
  if (tree->Header().Columns().Count() == 0) {
    columns.push_back(NoColumn);
    return columns;
  }
  for (THTColumn* c : tree->Header().Columns().VisibleColumns()) columns.push_back(c->Index());
  return columns;
}

// The inverse of ShownColumns(); -1 means the column is hidden or does not exist, which callers
// use as their visibility test.
int THoloTreeAccessible::TableColumnOf(TColumnIndex Column) const {
  const std::vector<TColumnIndex> columns = ShownColumns();
  const auto it = std::find(columns.begin(), columns.end(), Column);
  return it == columns.end() ? -1 : static_cast<int>(it - columns.begin());
}

// Either 0 or exactly the number of shown columns. child() and indexOfChild() depend on that,
// because the header cells take the first child indexes.
int THoloTreeAccessible::HeaderCellCount() const {
  TBaseHoloTree* tree = Tree();
  if (!tree || !tree->Header().Visible() || tree->Header().Columns().Count() == 0) return 0;
  return static_cast<int>(tree->Header().Columns().VisibleColumns().size());
}

// Refreshes the row list lazily, so a run of changes costs one walk at the next question. The
// count and height comparison misses a change that leaves both equal, such as a reordering; that
// one needs FRowsValid cleared by modelChange() or a similar notice.
void THoloTreeAccessible::BuildRows() const {
  TBaseHoloTree* tree = Tree();
  // a change that came without a notice still shows in the node count, the
  // total height or another tree
  if (FRowsValid && tree == FRowsTree && tree &&
      (tree->TotalCount() != FRowsNodeCount || tree->GetTotalHeight() != FRowsHeight))
    FRowsValid = false;
  if (FRowsValid && tree == FRowsTree) return;
  FRows.clear();
  FRowTops.clear();
  FRowsTree = tree;
  // Set before the null test so that the absence of a tree is remembered as a valid, empty list.
  FRowsValid = true;
  if (!tree) return;
  FRowsNodeCount = tree->TotalCount();
  FRowsHeight = tree->GetTotalHeight();
  // Tops are running sums of the heights: heights 18, 0, 18 give tops 0, 18, 18. The list is thus
  // in ascending order, as the binary search in RowOf() requires, and must use the same measure as
  // GetNodeTop().
  int top = 0;
  for (PHoloNode n = tree->GetFirstVisible(); n; n = tree->GetNextVisible(n)) {
    FRows.push_back(n);
    FRowTops.push_back(top);
    top += n->NodeHeight;
  }
}

int THoloTreeAccessible::rowCount() const {
  BuildRows();
  return static_cast<int>(FRows.size());
}

int THoloTreeAccessible::columnCount() const { return Tree() ? static_cast<int>(ShownColumns().size()) : 0; }

// Doubles as the range check for callers: a negative row or one past the end gives null.
PHoloNode THoloTreeAccessible::RowNode(int Row) const {
  BuildRows();
  if (Row < 0 || Row >= static_cast<int>(FRows.size())) return nullptr;
  return FRows[static_cast<std::size_t>(Row)];
}

// Nodes inside collapsed or hidden branches are turned away first, since they have no entry in
// FRows. With tops 0, 18, 18, looking for the third node lands on index 1, whose node differs, and
// steps on to index 2.
int THoloTreeAccessible::RowOf(PHoloNode Node) const {
  TBaseHoloTree* tree = Tree();
  if (!tree || !Node || !tree->FullyVisible(Node)) return -1;
  BuildRows();
  const int top = tree->GetNodeTop(Node);
  // rows of height 0 share a top: look along the run for the node
  for (auto it = std::lower_bound(FRowTops.begin(), FRowTops.end(), top); it != FRowTops.end() && *it == top; ++it) {
    const std::size_t row = static_cast<std::size_t>(it - FRowTops.begin());
    if (FRows[row] == Node) return static_cast<int>(row);
  }
  return -1;
}

// Walks depth first with its own stack, so deep trees do not use up the call stack. Node itself is
// not counted and its own expanded state is not asked; below it, only expanded nodes are entered.
// A child with two visible children, expanded, plus a plain sibling gives 4.
int THoloTreeAccessible::BranchRowCount(PHoloNode Node) const {
  TBaseHoloTree* tree = Tree();
  if (!tree || !Node) return 0;
  // the rows between Node and the next node outside its branch, counted as
  // if Node were expanded
  int count = 0;
  std::vector<PHoloNode> pending;
  for (PHoloNode c = tree->GetLastChild(Node); c; c = tree->GetPreviousSibling(c)) pending.push_back(c);
  while (!pending.empty()) {
    PHoloNode n = pending.back();
    pending.pop_back();
    // Skipping before the children are pushed leaves out the whole branch of an invisible node.
    if (!tree->IsVisible(n)) continue;
    ++count;
    if (tree->Expanded(n))
      for (PHoloNode c = tree->GetLastChild(n); c; c = tree->GetPreviousSibling(c)) pending.push_back(c);
  }
  return count;
}

// Gives the same interface for the same cell as long as it lives, so clients can compare and keep
// what they got. Key.Node is null for header cells, which keeps them apart from the cells of nodes
// in the one map.
THoloAccessibleCell* THoloTreeAccessible::Cached(const TCellKey& Key, bool Header) const {
  if (const auto it = FCells.find(Key); it != FCells.end()) {
    // The id is looked up afresh rather than a pointer being stored, because the registry may have
    // deleted the object. The downcast holds since only THoloAccessibleCell objects are entered
    // under these ids.
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second))
      return static_cast<THoloAccessibleCell*>(known);
    FCells.erase(it);  // deleted behind our back (Qt's registry going away): make it again
  }
  auto* cell = new THoloAccessibleCell(FWidget.data(), Tree(), Header ? nullptr : Key.Node, Key.Column);
  // Registering passes ownership to Qt; from here on the cell must be deleted through its id.
  FCells.emplace(Key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

// The gate for node cells: the root is no row and gives null, and so does a hidden column.
THoloAccessibleCell* THoloTreeAccessible::CellFor(PHoloNode Node, TColumnIndex Column) const {
  TBaseHoloTree* tree = Tree();
  if (!tree || !Node || Node == tree->RootNode()) return nullptr;
  // NoColumn stands for the main column when columns exist. It is resolved before the key is
  // built, otherwise one cell could be cached twice under two keys.
  if (Column == NoColumn && tree->Header().Columns().Count() > 0) Column = tree->Header().MainColumn();
  if (TableColumnOf(Column) < 0) return nullptr;
  return Cached(TCellKey{Node, Column}, false);
}

THoloAccessibleCell* THoloTreeAccessible::HeaderCellFor(TColumnIndex Column) const {
  if (HeaderCellCount() == 0 || Column < 0 || TableColumnOf(Column) < 0) return nullptr;
  return Cached(TCellKey{nullptr, Column}, true);
}

// Children are numbered header cells first, then row by row. With 3 shown columns, a header and 10
// rows that is 3 + 10 * 3 = 33.
int THoloTreeAccessible::childCount() const {
  if (!Tree()) return 0;
  return HeaderCellCount() + rowCount() * columnCount();
}

QAccessibleInterface* THoloTreeAccessible::child(int Index) const {
  if (!Tree() || Index < 0) return nullptr;
  const std::vector<TColumnIndex> columns = ShownColumns();
  const int headers = HeaderCellCount();
  // The index is within columns, because a nonzero header count equals the number of shown
  // columns.
  if (Index < headers) return HeaderCellFor(columns[static_cast<std::size_t>(Index)]);
  // With 3 headers and 3 columns, child 7 becomes cell 4, which is row 4 / 3 = 1 and column 4 % 3
  // = 1.
  const int cellIndex = Index - headers;
  const int cols = static_cast<int>(columns.size());
  if (cols == 0) return nullptr;  // every column hidden
  PHoloNode node = RowNode(cellIndex / cols);
  if (!node) return nullptr;
  return CellFor(node, columns[static_cast<std::size_t>(cellIndex % cols)]);
}

// Must stay the exact inverse of child(): row 1, column 1 under 3 headers gives 3 + 1 * 3 + 1 = 7.
// Cells of another tree, stale cells and cells no longer shown give -1.
int THoloTreeAccessible::indexOfChild(const QAccessibleInterface* Child) const {
  const auto* cell = dynamic_cast<const THoloAccessibleCell*>(Child);
  if (!cell || !cell->isValid() || cell->table() != this) return -1;
  const int column = TableColumnOf(cell->Column());
  if (column < 0) return -1;
  if (cell->IsHeader()) return column;
  const int row = RowOf(cell->Node());
  if (row < 0) return -1;
  return HeaderCellCount() + row * columnCount() + column;
}

QAccessibleInterface* THoloTreeAccessible::childAt(int X, int Y) const {
  TBaseHoloTree* tree = Tree();
  if (!tree) return nullptr;
  // Clients ask in screen coordinates, while the tree's hit test works in those of the viewport.
  const QPoint p = FWidget->viewport()->mapFromGlobal(QPoint(X, Y));
  if (!FWidget->viewport()->rect().contains(p)) return nullptr;
  const THTHitInfo hit = tree->GetHitTestInfoAt(p.x(), p.y());
  if (hit.HitPositions.Contains(hiOnHeader)) return HeaderCellFor(hit.HitColumn);
  if (!hit.HitNode) return nullptr;
  // A hit on a node outside any column may carry NoColumn, which CellFor() turns into the main
  // column.
  return CellFor(hit.HitNode, hit.HitColumn);
}

// The focused column counts only with soExtendedFocus; otherwise the main column's cell stands for
// the focused row. If the focused column is hidden and has no cell, the last line falls back to
// the main column as well.
QAccessibleInterface* THoloTreeAccessible::focusChild() const {
  TBaseHoloTree* tree = Tree();
  if (!tree || !tree->FocusedNode()) return nullptr;
  TColumnIndex column = NoColumn;
  if (tree->TreeOptions().SelectionOptions().Contains(soExtendedFocus)) column = tree->FocusedColumn();
  if (THoloAccessibleCell* cell = CellFor(tree->FocusedNode(), column)) return cell;
  return CellFor(tree->FocusedNode(), NoColumn);
}

void* THoloTreeAccessible::interface_cast(QAccessible::InterfaceType Type) {
  // The result travels as void*, so the pointer must be converted to the requested base here; with
  // several base classes their addresses can differ.
  if (Type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(Type);
}

QAccessibleInterface* THoloTreeAccessible::cellAt(int Row, int Column) const {
  const std::vector<TColumnIndex> columns = ShownColumns();
  if (Column < 0 || Column >= static_cast<int>(columns.size())) return nullptr;
  PHoloNode node = RowNode(Row);
  return node ? CellFor(node, columns[static_cast<std::size_t>(Column)]) : nullptr;
}

QString THoloTreeAccessible::columnDescription(int Column) const {
  TBaseHoloTree* tree = Tree();
  const std::vector<TColumnIndex> columns = ShownColumns();
  if (!tree || Column < 0 || Column >= static_cast<int>(columns.size())) return QString();
  const TColumnIndex c = columns[static_cast<std::size_t>(Column)];
  // The single column of a tree without columns has no column object to take a text from.
  if (c == NoColumn) return QString();
  return TQtCanvas::ToQString(tree->Header().Columns().Items(c)->Text());
}

// Selected nodes in collapsed or hidden branches have no row and are left out, so the list can be
// shorter than the tree's selection. Sorting makes the result independent of the order in which
// the tree walks its selection.
QList<int> THoloTreeAccessible::selectedRows() const {
  QList<int> rows;
  TBaseHoloTree* tree = Tree();
  if (!tree) return rows;
  for (PHoloNode n = tree->GetFirstSelected(); n; n = tree->GetNextSelected(n))
    if (const int row = RowOf(n); row >= 0) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  return rows;
}

int THoloTreeAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

int THoloTreeAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> THoloTreeAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  const int columns = columnCount();
  for (int row : selectedRows())
    for (int c = 0; c < columns; ++c) cells.push_back(cellAt(row, c));
  return cells;
}

bool THoloTreeAccessible::isRowSelected(int Row) const {
  TBaseHoloTree* tree = Tree();
  PHoloNode node = RowNode(Row);
  return tree && node && tree->Selected(node);
}

bool THoloTreeAccessible::selectRow(int Row) {
  TBaseHoloTree* tree = Tree();
  PHoloNode node = RowNode(Row);
  if (!tree || !node) return false;
  // The tree is asked again afterwards, so the answer tells whether the node really ended up
  // selected, not merely that the call went through.
  return FWidget->Guarded([&] { tree->SetSelected(node, true); }) && tree->Selected(node);
}

bool THoloTreeAccessible::unselectRow(int Row) {
  TBaseHoloTree* tree = Tree();
  PHoloNode node = RowNode(Row);
  if (!tree || !node) return false;
  return FWidget->Guarded([&] { tree->SetSelected(node, false); }) && !tree->Selected(node);
}

// The kind and range of the change are ignored: the whole list is dropped and rebuilt when next
// needed. The cells stay, as they are keyed by node and column rather than by row number.
void THoloTreeAccessible::modelChange(QAccessibleTableModelChangeEvent* Event) { FRowsValid = false; }

// Has to run before the node's memory can be reused. A later node at the same address would
// otherwise match the old key and inherit its cell.
void THoloTreeAccessible::NodeFreeing(PHoloNode Node) {
  FRowsValid = false;
  if (FCells.empty()) return;
  auto drop = [&](TColumnIndex Column) {
    if (const auto it = FCells.find(TCellKey{Node, Column}); it != FCells.end()) {
      const QAccessible::Id id = it->second;
      // The entry goes before the object, so the cache never holds the id of a deleted cell.
      FCells.erase(it);
      QAccessible::deleteAccessibleInterface(id);
    }
  };
  // Covers cells made while the tree had no columns. The loop then goes over all columns, hidden
  // ones included, because a cell may have been cached while its column was still shown.
  drop(NoColumn);
  if (TBaseHoloTree* tree = Tree())
    for (int c = 0; c < tree->Header().Columns().Count(); ++c) drop(c);
}

void THoloTreeAccessible::Reset() {
  // The map is emptied into a local first, so the cache is already empty while the cells are being
  // deleted. The clear() is needed because a moved-from container has no guaranteed content.
  auto cells = std::move(FCells);
  FCells.clear();
  for (const auto& [key, id] : cells) QAccessible::deleteAccessibleInterface(id);
  FRowsValid = false;
  FRows.clear();
  FRowTops.clear();
  FRowsTree = nullptr;
}

// After this Tree() is null, and an interface that a client still holds answers as an empty table.
void THoloTreeAccessible::WidgetGone() {
  Reset();
  FWidget = nullptr;
}

// ---- the cells ------------------------------------------------------------------

THoloAccessibleCell::THoloAccessibleCell(THoloTreeWidget* Widget, TBaseHoloTree* Tree, PHoloNode Node,
                                         TColumnIndex Column)
    : FWidget(Widget), FTree(Tree), FNode(Node), FColumn(Column) {}

// The three action names are function statics so that a reference can be returned; doAction() and
// keyBindingsForAction() compare against these same strings.
const QString& THoloAccessibleCell::ExpandAction() {
  static const QString name = QStringLiteral("expand");
  return name;
}

const QString& THoloAccessibleCell::CollapseAction() {
  static const QString name = QStringLiteral("collapse");
  return name;
}

const QString& THoloAccessibleCell::EditAction() {
  static const QString name = QStringLiteral("edit");
  return name;
}

// Asked from Qt each time instead of being stored, so a cell does not hold a pointer to a tree
// interface that may be gone.
THoloTreeAccessible* THoloAccessibleCell::TreeInterface() const {
  if (!FWidget) return nullptr;
  return dynamic_cast<THoloTreeAccessible*>(QAccessible::queryAccessibleInterface(FWidget.data()));
}

bool THoloAccessibleCell::isValid() const {
  // a freed node's cells are deleted with it; another tree drops them all
  if (!FWidget || FWidget->Tree() != FTree || !FTree) return false;
  // A column index beyond the current count means that columns were removed after the cell was
  // made.
  if (FColumn >= FTree->Header().Columns().Count()) return false;
  return IsHeader() ? FColumn >= 0 : true;
}

QWindow* THoloAccessibleCell::window() const { return FWidget ? FWidget->window()->windowHandle() : nullptr; }

QAccessibleInterface* THoloAccessibleCell::parent() const { return TreeInterface(); }

QAccessibleInterface* THoloAccessibleCell::table() const { return TreeInterface(); }

// In a tree without columns the only cell of a row is the main one. Expansion, check state and the
// TreeItem role are tied to this cell, so each row reports them once.
bool THoloAccessibleCell::IsMainColumn() const {
  if (!isValid() || IsHeader()) return false;
  return FTree->Header().Columns().Count() == 0 || FColumn == FTree->Header().MainColumn();
}

bool THoloAccessibleCell::Checkable() const {
  const THTMiscOptions misc = TMiscOptionsReader::Of(FTree);
  return IsMainColumn() && misc.Contains(moCheckSupport) && FNode->CheckType != ctNone;
}

bool THoloAccessibleCell::Editable() const {
  const THTMiscOptions misc = TMiscOptionsReader::Of(FTree);
  return !IsHeader() && StringTreeOf(FTree) && misc.Contains(moEditable) && !misc.Contains(moReadOnly) &&
         !FTree->IsDisabled(FNode);
}

int THoloAccessibleCell::Level() const { return isValid() && !IsHeader() ? FTree->GetNodeLevel(FNode) : -1; }

// A top-level node's parent is the root, for which CellFor() gives null, so top-level items have
// no parent item.
THoloAccessibleCell* THoloAccessibleCell::ParentItem() const {
  THoloTreeAccessible* tree = isValid() && !IsHeader() ? TreeInterface() : nullptr;
  return tree ? tree->CellFor(FTree->NodeParent(FNode), NoColumn) : nullptr;
}

// Follows what is on show: a collapsed node reports no children even when it has some.
QList<THoloAccessibleCell*> THoloAccessibleCell::ChildItems() const {
  QList<THoloAccessibleCell*> items;
  THoloTreeAccessible* tree = isValid() && !IsHeader() ? TreeInterface() : nullptr;
  if (!tree || !FTree->Expanded(FNode)) return items;
  for (PHoloNode c = FTree->GetFirstChild(FNode); c; c = FTree->GetNextSibling(c))
    if (FTree->IsVisible(c)) items.push_back(tree->CellFor(c, NoColumn));
  return items;
}

// Name is the cell's text, Description the static text and Help the node's hint. A header cell
// knows only its name, and other kinds of text come back empty.
QString THoloAccessibleCell::text(QAccessible::Text Type) const {
  if (!isValid()) return QString();
  if (IsHeader()) {
    if (Type != QAccessible::Name) return QString();
    return TQtCanvas::ToQString(FTree->Header().Columns().Items(FColumn)->Text());
  }
  TCustomHoloStringTree* strings = StringTreeOf(FTree);
  if (!strings) return QString();
  WideString result;
  FWidget->Guarded([&] {
    if (Type == QAccessible::Name) result = strings->Text(FNode, FColumn);
    else if (Type == QAccessible::Description) result = strings->StaticText(FNode, FColumn);
    else if (Type == QAccessible::Help) result = FTree->GetNodeHint(FNode, FColumn);
  });
  return TQtCanvas::ToQString(result);
}

QRect THoloAccessibleCell::rect() const {
  if (!isValid()) return QRect();
  TRect r;
  if (IsHeader()) {
    const int height = FTree->Header().VisibleHeight();
    // Header cells are laid out by adding widths from the scrolled left edge. With an offset of 30
    // and widths of 100 and 80, the second column starts at -30 + 100 = 70.
    int x = -FTree->OffsetX();
    for (THTColumn* c : FTree->Header().Columns().VisibleColumns()) {
      if (c->Index() == FColumn) {
        r = TRect{x, 0, x + c->Width(), height};
        break;
      }
      x += c->Width();
    }
  } else {
    r = FTree->GetDisplayRect(FNode, FColumn, false);
  }
  if (r.IsEmpty()) return QRect();
  // The rectangle is in viewport coordinates up to here, and accessibility clients expect screen
  // coordinates.
  const QPoint origin = FWidget->viewport()->mapToGlobal(QPoint(r.Left, r.Top));
  return QRect(origin, QSize(r.Width(), r.Height()));
}

QAccessible::Role THoloAccessibleCell::role() const {
  if (IsHeader()) return QAccessible::ColumnHeader;
  return IsMainColumn() ? QAccessible::TreeItem : QAccessible::Cell;
}

QAccessible::State THoloAccessibleCell::state() const {
  QAccessible::State s;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  if (IsHeader()) return s;
  // The viewport in screen coordinates, to match what rect() returns.
  const QRect shown(FWidget->viewport()->mapToGlobal(QPoint(0, 0)), FWidget->viewport()->size());
  // Invisible means that the node has no row at all, because it or a parent is hidden or
  // collapsed; offscreen means that it has a row which is scrolled out of view.
  if (!FTree->FullyVisible(FNode)) s.invisible = true;
  else if (!rect().intersects(shown)) s.offscreen = true;
  s.focusable = true;
  s.selectable = true;
  if (FTree->TreeOptions().SelectionOptions().Contains(soMultiSelect)) s.multiSelectable = s.extSelectable = true;
  if (FTree->Selected(FNode)) s.selected = true;
  if (FTree->FocusedNode() == FNode) {
    const bool extended = FTree->TreeOptions().SelectionOptions().Contains(soExtendedFocus);
    // At most one cell of the focused row qualifies: the focused column's with extended focus, or
    // the main column's without it or when no column is focused. An open editor counts as focus
    // too, since it takes the keyboard focus from the widget.
    if ((extended && FTree->FocusedColumn() == FColumn) || (!extended && IsMainColumn()) ||
        (extended && FTree->FocusedColumn() == NoColumn && IsMainColumn()))
      s.focused = FWidget->hasFocus() || FWidget->ActiveEditor() != nullptr;
  }
  if (FTree->IsDisabled(FNode)) s.disabled = true;
  if (Editable()) s.editable = true;
  if (IsMainColumn() && FTree->HasChildren(FNode)) {
    s.expandable = true;
    s.expanded = FTree->Expanded(FNode);
    s.collapsed = !s.expanded;
  }
  if (Checkable()) {
    s.checkable = true;
    const TCheckState c = FNode->CheckState;
    // A state held down by mouse or key is reported as the state it was pressed from.
    s.checked = c == csChecked || c == csCheckedPressed;
    s.checkStateMixed = c == csMixed || c == csMixedPressed;
  }
  return s;
}

void* THoloAccessibleCell::interface_cast(QAccessible::InterfaceType Type) {
  // Header cells have no node, so they offer neither the table cell nor the action interface.
  if (IsHeader()) return nullptr;
  if (Type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
  if (Type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

bool THoloAccessibleCell::isSelected() const { return isValid() && !IsHeader() && FTree->Selected(FNode); }

// Empty when the header is hidden, as HeaderCellFor() then gives null.
QList<QAccessibleInterface*> THoloAccessibleCell::columnHeaderCells() const {
  QList<QAccessibleInterface*> cells;
  if (THoloTreeAccessible* tree = isValid() ? TreeInterface() : nullptr)
    if (THoloAccessibleCell* header = tree->HeaderCellFor(FColumn)) cells.push_back(header);
  return cells;
}

int THoloAccessibleCell::columnIndex() const {
  THoloTreeAccessible* tree = isValid() ? TreeInterface() : nullptr;
  return tree ? tree->TableColumnOf(FColumn) : -1;
}

int THoloAccessibleCell::rowIndex() const {
  THoloTreeAccessible* tree = isValid() && !IsHeader() ? TreeInterface() : nullptr;
  return tree ? tree->RowOf(FNode) : -1;
}

// The list depends on the present state: an expanded node offers collapse and a collapsed one
// expand. Toggling is left out for read-only trees and disabled nodes, although state() still
// shows such a cell as checkable.
QStringList THoloAccessibleCell::actionNames() const {
  QStringList names;
  if (!isValid() || IsHeader()) return names;
  names << setFocusAction();
  if (IsMainColumn() && FTree->HasChildren(FNode))
    names << (FTree->Expanded(FNode) ? CollapseAction() : ExpandAction());
  if (Checkable() && !TMiscOptionsReader::Of(FTree).Contains(moReadOnly) && !FTree->IsDisabled(FNode))
    names << toggleAction();
  if (Editable()) names << EditAction();
  return names;
}

void THoloAccessibleCell::doAction(const QString& ActionName) {
  // The list is made anew here, so an action that no longer applies, such as expanding a node that
  // is already open, is dropped.
  if (!isValid() || IsHeader() || !actionNames().contains(ActionName)) return;
  // Everything needed later is copied to locals, so that the code after a call into the tree does
  // not touch members of this cell.
  TBaseHoloTree* tree = FTree;
  PHoloNode node = FNode;
  const TColumnIndex column = FColumn;
  THoloTreeWidget* widget = FWidget.data();
  // the calls below may free this cell (a node's hooks may rebuild the tree)
  if (ActionName == setFocusAction()) {
    widget->Guarded([&] {
      tree->SetFocusedNode(node);
      if (tree->TreeOptions().SelectionOptions().Contains(soExtendedFocus)) tree->SetFocusedColumn(column);
      tree->SetSelected(node, true);
    });
  } else if (ActionName == ExpandAction() || ActionName == CollapseAction()) {
    widget->Guarded([&] { tree->SetExpanded(node, ActionName == ExpandAction()); });
  } else if (ActionName == toggleAction()) {
    widget->Guarded([&] {
      TCheckState s = node->CheckState;
      // Relies on the enum order: each pressed state comes directly after its resting state, so
      // subtracting one gives the latter.
      if (s == csUncheckedPressed || s == csCheckedPressed || s == csMixedPressed) s = static_cast<TCheckState>(s - 1);
      if (node->CheckType == ctRadioButton) {
        // a radio button is only switched on; its siblings go off
        if (s == csChecked) return;
        tree->SetCheckState(node, csChecked);
        // The siblings are cleared only once the tree has accepted the new state; had it refused,
        // the group would otherwise be left with no button on.
        if (node->CheckState == csChecked)
          for (PHoloNode sib = tree->GetFirstChild(tree->NodeParent(node)); sib; sib = tree->GetNextSibling(sib))
            if (sib != node && sib->CheckType == ctRadioButton) tree->SetCheckState(sib, csUnchecked);
      } else {
        // A mixed state goes to checked, like an unchecked one; only checked goes to unchecked.
        tree->SetCheckState(node, s == csChecked ? csUnchecked : csChecked);
      }
    });
  } else if (ActionName == EditAction()) {
    // The widget takes the focus before the editor opens; the other way round it would pull the
    // focus away from the new editor.
    widget->setFocus(Qt::OtherFocusReason);
    widget->Guarded([&] { tree->EditNode(node, column); });
  }
  widget->viewport()->update();
}

// Only tells clients which keys belong to an action and binds nothing, so it has to be kept in
// step with the tree's own key handling.
QStringList THoloAccessibleCell::keyBindingsForAction(const QString& ActionName) const {
  if (ActionName == ExpandAction()) return {QStringLiteral("Right")};
  if (ActionName == CollapseAction()) return {QStringLiteral("Left")};
  if (ActionName == toggleAction()) return {QStringLiteral("Space")};
  if (ActionName == EditAction()) return {QStringLiteral("F2")};
  return {};
}

}  // namespace holo
