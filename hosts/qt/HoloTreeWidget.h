#pragma once
// THoloTreeWidget: a Qt Widgets window for any holo tree control. It is the
// tree's host: it paints the tree through a TCanvas on QPainter, feeds it
// mouse, keyboard and wheel input, mirrors the tree's scroll offsets in its
// scroll bars, supplies the in-place QLineEdit editor, shows the hint hook's
// text as tooltips and carries drags through Qt drag and drop (inside one
// tree, between trees of one process and text dropped from elsewhere).
//
// The viewport is the tree's client area: the tree scrolls its own content,
// the scroll bars only show and set its offsets.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QMimeData>
#include <QPointer>
#include <memory>

#include "contracts/framework/Component.h"
#include "contracts/holotrees/BaseHoloTree.h"
#include "contracts/holotrees/TreeHost.h"
#include "hosts/qt/QtCanvas.h"

namespace holo {

class THoloTreeWidget;
class THoloTreeAccessible;
class TQtEditLink;

// The mime data of a drag started in a holo tree of this process: it names
// the source tree and its data object (valid while the drag runs) and offers
// the dragged nodes' texts as plain text for other targets.
class THoloMimeData : public QMimeData {
  Q_OBJECT
 public:
  THoloMimeData(TBaseHoloTree* Source, THTDataObject* Data);
  TBaseHoloTree* SourceTree() const { return FSource; }
  THTDataObject* DataObject() const { return FData; }
  // The drag is over: the pointers are no longer valid.
  void Forget();

 private:
  TBaseHoloTree* FSource;
  THTDataObject* FData;
};

class THoloTreeWidget : public QAbstractScrollArea, public TTreeHost {
  Q_OBJECT
 public:
  explicit THoloTreeWidget(QWidget* Parent = nullptr);
  ~THoloTreeWidget() override;

  // Shows Tree (not owned; the widget notices when it is destroyed). Null
  // detaches the current tree.
  void SetTree(TBaseHoloTree* Tree);
  // Shows Tree and destroys it with the widget or when another tree is set.
  void SetOwnedTree(std::unique_ptr<TBaseHoloTree> Tree);
  TBaseHoloTree* Tree() const { return FTree; }

  // Drags started here run as Qt drags (true by default, where the platform
  // can run them; under the offscreen platform the tree follows the mouse
  // itself and drags stay inside the tree).
  void SetPlatformDrag(bool Value) { FPlatformDrag = Value; }
  bool PlatformDrag() const;

  // The mime data a drag of Data from this widget's tree carries.
  THoloMimeData* CreateMimeData(THTDataObject& Data);
  // Renders the client area as it would be painted now, at the widget's
  // device pixel ratio or at Scale (an image of Scale times the pixels).
  QImage RenderImage(qreal Scale = 0);
  // Row height and indent follow the tree's font (true by default): a font
  // whose line needs more than the tree's row height raises the row height
  // to the line plus RowPadding, and the indent with it, in proportion.
  // Values the application sets itself are the floor and stay otherwise.
  void SetFitMetricsToFont(bool Value);
  bool FitMetricsToFont() const { return FFitMetrics; }
  static constexpr int RowPadding = 4;
  // The accessible interface, when a client has asked for one (else null).
  THoloTreeAccessible* AccessibleInterface() const { return FAccessible; }
  // The open in-place editor widget, null when none.
  QWidget* ActiveEditor() const;
  // Qt drop action <-> drop effect.
  static int EffectFromAction(Qt::DropAction Action);
  static Qt::DropActions ActionsFromEffects(int Effects);
  static TShiftState ShiftFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);
  // The virtual key code of a Qt key event (0 when it has none).
  static int VirtualKeyFromQt(int Key, Qt::KeyboardModifiers Modifiers);

  // ---- TTreeHost --------------------------------------------------------
  void Invalidate() override;
  void InvalidateRect(const TRect& R) override;
  void RepaintNow() override;
  void UpdateScrollBars() override;
  std::shared_ptr<THTEditLink> CreateEditLink(TBaseHoloTree& Tree, PHoloNode Node, TColumnIndex Column) override;
  int TextWidth(const TFont& Font, const WideString& Text) override;
  int TextHeight(const TFont& Font) override;
  int ExecuteDrag(TBaseHoloTree& Tree, THTDataObject& Data, int AllowedEffects) override;
  void ShowHint(const TPoint& P, const WideString& Text) override;
  void SetFocus() override;
  void NodeFocusChanged(PHoloNode Node, TColumnIndex Column) override;
  void NodeSelectionChanged(PHoloNode Node, bool Selected) override;
  void NodeCheckStateChanged(PHoloNode Node) override;
  void NodeExpandedChanged(PHoloNode Node) override;
  void NodeTextChanged(PHoloNode Node, TColumnIndex Column) override;
  void StructureChanged(PHoloNode Node) override;
  void NodeFreeing(PHoloNode Node) override;

  QSize sizeHint() const override { return QSize(320, 400); }

  // Runs a call into the tree from an event handler. An exception (a
  // dataset's error reaching the tree's caller) must not cross Qt's event
  // loop: it is caught, an open edit is abandoned, and errorRaised reports
  // the message. Returns whether the call finished.
  template <typename F>
  bool Guarded(F&& Call);

 signals:
  // The tree was set, replaced or detached.
  void treeChanged();
  // A call made for an event failed with this message.
  void errorRaised(const QString& Message);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;
  bool focusNextPrevChild(bool Next) override;
  void scrollContentsBy(int DX, int DY) override;
  void changeEvent(QEvent* Event) override;

 private:
  // Tells the widget when the shown tree is destroyed.
  class TTreeWatcher : public TComponent {
   public:
    explicit TTreeWatcher(THoloTreeWidget* Owner) : FWidget(Owner) {}
    void Notification(TComponent* AComponent, TOperation Operation) override;

   private:
    THoloTreeWidget* FWidget;
  };

  friend class THoloTreeAccessible;
  void ReportError(const std::exception& Error);
  // The accessible interface to send events through: null while
  // accessibility is not active, so nothing is made for nobody.
  THoloTreeAccessible* EventInterface();
  // Sends the event of Type about Node's cell in Column.
  void SendCellEvent(PHoloNode Node, TColumnIndex Column, QAccessible::Event Type);
  void SendModelReset();
  // Applies FitMetricsToFont to the tree (cheap when nothing changed).
  void FitMetrics();
  void PaintTree(QPainter& Painter);
  void AttachTree(TBaseHoloTree* Tree);
  void DetachTree();
  void SyncClientSize();
  void OnVerticalScroll(int Value);
  void OnHorizontalScroll(int Value);
  // The data object of a drag arriving here: the source tree's own, or one
  // made for dropped text; null when the drag carries neither.
  THTDataObject* IncomingData(const QMimeData* Mime);
  bool HandleDragMove(QDropEvent* Event, TDragState State);

  TBaseHoloTree* FTree = nullptr;
  std::unique_ptr<TBaseHoloTree> FOwnedTree;
  TTreeWatcher FWatcher;
  TQtCanvas FCanvas;         // paints (a painter is set for the span of a paint event)
  TQtCanvas FMeasureCanvas;  // measures outside painting
  bool FSyncingScrollBars = false;
  bool FPlatformDrag = true;
  std::unique_ptr<THTDataObject> FForeignData;  // text dropped from outside
  std::weak_ptr<THTEditLink> FEditLink;
  THoloTreeAccessible* FAccessible = nullptr;  // set and cleared by the interface itself
  bool FModelResetPending = false;
  // font fitting: the font and the values last fitted, and the application's own
  bool FFitMetrics = true;
  const TBaseHoloTree* FFittedTree = nullptr;
  TFont FFittedFont;
  int FFittedLine = -1;
  int FFittedHeight = 0, FFittedIndent = 0;
  int FOwnHeight = 0, FOwnIndent = 0;
};

template <typename F>
bool THoloTreeWidget::Guarded(F&& Call) {
  try {
    Call();
    return true;
  } catch (const std::exception& e) {
    ReportError(e);
    return false;
  }
}

}  // namespace holo
