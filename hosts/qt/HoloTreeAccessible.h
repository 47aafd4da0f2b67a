#pragma once
// The tree as assistive technology sees it. THoloTreeAccessible is the
// accessible interface of a THoloTreeWidget (role Tree, with the table
// interface): its children are the header's column titles, then the cells of
// the shown rows, row by row, as Qt's own tree views expose theirs. A row is a
// node whose ancestors are all expanded; a cell is one column of it.
//
// Cells are made only when a client asks for one (child, cellAt, an event
// about the node) and are kept by node and column until the node is freed or
// the widget shows another tree, so a tree of a million nodes costs nothing
// while nobody asks. The list of shown rows is built on the first question
// that needs a row number and dropped when the tree's structure or an
// expansion changes.
//
// Beyond what QAccessibleInterface offers, a cell tells its node's level, the
// cell of its parent node and those of its shown children (Level, ParentItem,
// ChildItems); a screen reader bridge reads them for the tree item's level.
#include <QAccessibleWidget>
#include <QPointer>
#include <unordered_map>
#include <vector>

#include "contracts/holotrees/BaseHoloTree.h"

namespace holo {

class THoloTreeWidget;
class THoloAccessibleCell;

// Registers the factory that gives every THoloTreeWidget its accessible
// interface; the widget's constructor calls it, later calls do nothing.
void InstallHoloTreeAccessibility();

class THoloTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit THoloTreeAccessible(THoloTreeWidget* Widget);
  ~THoloTreeAccessible() override;

  // ---- QAccessibleInterface ---------------------------------------------
  QAccessible::State state() const override;
  int childCount() const override;
  QAccessibleInterface* child(int Index) const override;
  int indexOfChild(const QAccessibleInterface* Child) const override;
  QAccessibleInterface* childAt(int X, int Y) const override;
  QAccessibleInterface* focusChild() const override;
  void* interface_cast(QAccessible::InterfaceType Type) override;

  // ---- QAccessibleTableInterface -----------------------------------------
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int Row, int Column) const override;
  int columnCount() const override;
  int rowCount() const override;
  QString columnDescription(int Column) const override;
  QString rowDescription(int Row) const override { return QString(); }
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int Column) const override { return false; }
  bool isRowSelected(int Row) const override;
  bool selectRow(int Row) override;
  bool selectColumn(int Column) override { return false; }
  bool unselectRow(int Row) override;
  bool unselectColumn(int Column) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* Event) override;

  // ---- the tree behind it --------------------------------------------------
  THoloTreeWidget* Widget() const;
  TBaseHoloTree* Tree() const;
  // The cell of Node in Column (NoColumn: the main column), made on first
  // need; null for a nil node or a column that is not shown.
  THoloAccessibleCell* CellFor(PHoloNode Node, TColumnIndex Column) const;
  // The header cell of a shown column (null without a visible header).
  THoloAccessibleCell* HeaderCellFor(TColumnIndex Column) const;
  // The shown columns in display order; one NoColumn without columns.
  std::vector<TColumnIndex> ShownColumns() const;
  // The table column of Column, -1 when it is not shown.
  int TableColumnOf(TColumnIndex Column) const;
  // The row of a node (-1 when it is not shown) and the node of a row.
  int RowOf(PHoloNode Node) const;
  PHoloNode RowNode(int Row) const;
  // The number of header cells before the rows' cells.
  int HeaderCellCount() const;
  // The cells made so far (header cells included).
  std::size_t CellCount() const { return FCells.size(); }

  // ---- what the widget tells ---------------------------------------------
  // Rows may have come, gone or moved.
  void RowsChanged() { FRowsValid = false; }
  // Node is freed: its cells go.
  void NodeFreeing(PHoloNode Node);
  // Another tree is shown (or none): every cell goes.
  void Reset();
  // The widget is being destroyed: every cell goes and the widget is forgotten
  // (Qt deletes this interface only once the widget is half gone).
  void WidgetGone();
  // How many rows become shown when Node is expanded (its shown branch).
  int BranchRowCount(PHoloNode Node) const;

 private:
  struct TCellKey {
    PHoloNode Node;
    TColumnIndex Column;
    bool operator==(const TCellKey& O) const { return Node == O.Node && Column == O.Column; }
  };
  struct TCellKeyHash {
    std::size_t operator()(const TCellKey& K) const {
      return std::hash<const void*>()(K.Node) ^ (static_cast<std::size_t>(K.Column + 2) * 0x9E3779B97F4A7C15ull);
    }
  };
  THoloAccessibleCell* Cached(const TCellKey& Key, bool Header) const;
  void BuildRows() const;

  QPointer<THoloTreeWidget> FWidget;
  mutable std::unordered_map<TCellKey, QAccessible::Id, TCellKeyHash> FCells;
  // the shown rows and their content tops, in order
  mutable std::vector<PHoloNode> FRows;
  mutable std::vector<int> FRowTops;
  mutable bool FRowsValid = false;
  // what the row list was built from, so a change nobody reported is noticed
  mutable std::size_t FRowsNodeCount = 0;
  mutable int FRowsHeight = -1;
  mutable const TBaseHoloTree* FRowsTree = nullptr;
};

// A cell of a shown row, or (with a nil node) a column title of the header.
class THoloAccessibleCell : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
 public:
  THoloAccessibleCell(THoloTreeWidget* Widget, TBaseHoloTree* Tree, PHoloNode Node, TColumnIndex Column);

  // Names of the actions beyond Qt's standard ones.
  static const QString& ExpandAction();
  static const QString& CollapseAction();
  static const QString& EditAction();

  PHoloNode Node() const { return FNode; }
  TColumnIndex Column() const { return FColumn; }
  bool IsHeader() const { return FNode == nullptr; }
  // The node's level (0: top level); -1 for a header cell.
  int Level() const;
  // The cell of the parent node's row (null at the top level).
  THoloAccessibleCell* ParentItem() const;
  // The cells of the shown children's rows (none while collapsed).
  QList<THoloAccessibleCell*> ChildItems() const;

  // ---- QAccessibleInterface ---------------------------------------------
  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int X, int Y) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int Index) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* Child) const override { return -1; }
  QString text(QAccessible::Text Type) const override;
  void setText(QAccessible::Text Type, const QString& Text) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType Type) override;

  // ---- QAccessibleTableCellInterface -------------------------------------
  bool isSelected() const override;
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override;
  int rowIndex() const override;
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override;

  // ---- QAccessibleActionInterface ----------------------------------------
  QStringList actionNames() const override;
  void doAction(const QString& ActionName) override;
  QStringList keyBindingsForAction(const QString& ActionName) const override;

 private:
  THoloTreeAccessible* TreeInterface() const;
  bool IsMainColumn() const;
  bool Checkable() const;
  bool Editable() const;

  QPointer<THoloTreeWidget> FWidget;
  TBaseHoloTree* FTree;
  PHoloNode FNode;
  TColumnIndex FColumn;
};

}  // namespace holo
