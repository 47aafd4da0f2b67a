/*
 * Shows a holo tree inside a Qt scroll area and translates in both directions. Qt events become
 * the tree's own mouse, key, wheel, focus and drag calls, while the tree's requests come back as
 * repaints, scroll bar settings, hints, editors and accessibility events. FTree is the state all
 * of it shares; it may be null, and it changes only through attaching, detaching or the tree's own
 * destruction. Attaching sets host, metrics and client size before the scroll bars are computed;
 * detaching undoes the link while the tree still lives. Painting to the screen and to an image
 * share one routine, which refits row height and indent to the font first.
 */
#include "hosts/qt/HoloTreeWidget.h"

#include <QApplication>
#include <QtMath>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/HoloStringTree.h"
#include "hosts/qt/HoloTreeAccessible.h"
#include "hosts/qt/QtEditLink.h"

namespace holo {

// ---- mime data --------------------------------------------------------------

THoloMimeData::THoloMimeData(TBaseHoloTree* Source, THTDataObject* Data) : FSource(Source), FData(Data) {
  // the marker format: a drop target in another process sees a holo drag
  // but can only use the text
  setData(QString::fromLatin1(CF_HOLONODES),
          QByteArray::number(static_cast<qulonglong>(QCoreApplication::applicationPid())));
  // The data's own text wins. Without it a string tree supplies one line per dragged node, taken
  // from its main column, so nodes "a" and "b" give "a", a line break, "b". Other trees offer just
  // the marker format.
  if (Data && Data->HasText()) {
    setText(TQtCanvas::ToQString(Data->Text()));
  } else if (auto* strings = dynamic_cast<TCustomHoloStringTree*>(Source); strings && Data) {
    QStringList lines;
    for (PHoloNode n : Data->Nodes()) lines << TQtCanvas::ToQString(strings->Text(n, strings->Header().MainColumn()));
    setText(lines.join(QLatin1Char('\n')));
  }
}

// Cuts the raw pointers once a drag is over. The mime object can outlive the data it was made
// from, and after this IncomingData finds no data object and falls back to the text.
void THoloMimeData::Forget() {
  FSource = nullptr;
  FData = nullptr;
}

// ---- construction -----------------------------------------------------------

void THoloTreeWidget::TTreeWatcher::Notification(TComponent* AComponent, TOperation Operation) {
  // Notifications about other components pass by; only the removal of the shown tree matters here.
  if (Operation == opRemove && AComponent == FWidget->FTree) {
    // the tree is going: forget it without touching it again
    FWidget->FTree = nullptr;
    // release, not reset: the tree is already being destroyed, and deleting it through the owning
    // pointer would destroy it a second time.
    if (FWidget->FOwnedTree.get() == AComponent) static_cast<void>(FWidget->FOwnedTree.release());
    FWidget->FForeignData.reset();
    FWidget->FFittedTree = nullptr;
    // The accessible cells hold raw node pointers of this tree, so they go before a client can ask
    // about them again.
    if (FWidget->FAccessible) FWidget->FAccessible->Reset();
    FWidget->viewport()->update();
    FWidget->SendModelReset();
    emit FWidget->treeChanged();
  }
}

// Sets up a widget that works without a tree. Mouse tracking makes moves arrive with no button
// held, which hovering needs.
THoloTreeWidget::THoloTreeWidget(QWidget* Parent) : QAbstractScrollArea(Parent), FWatcher(this) {
  InstallHoloTreeAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setMouseTracking(true);
  // Qt no longer clears the background before a paint, so whatever paintEvent does must cover the
  // viewport; with no tree it fills the area itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Both canvases need the same default family, or text would be measured in one font and painted
  // in another. changeEvent repeats this when the widget's font changes.
  FCanvas.SetDefaultFamily(font().family());
  FMeasureCanvas.SetDefaultFamily(font().family());
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &THoloTreeWidget::OnVerticalScroll);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &THoloTreeWidget::OnHorizontalScroll);
}

// The order matters: the tree is detached while it is alive, the accessible interface lets go
// while this widget still has its members, and only then is an owned tree deleted. By that time
// FTree is null and the watcher is unregistered, so the deletion does not call back into the
// widget.
THoloTreeWidget::~THoloTreeWidget() {
  DetachTree();
  if (FAccessible) FAccessible->WidgetGone();
  FAccessible = nullptr;
  FOwnedTree.reset();
}

// Expects that no tree is attached; SetTree and SetOwnedTree detach first. A null tree leaves the
// widget empty. Metrics and client size come before UpdateScrollBars, because the ranges are
// computed from both.
void THoloTreeWidget::AttachTree(TBaseHoloTree* Tree) {
  FTree = Tree;
  if (!FTree) return;
  FWatcher.FreeNotification(FTree);
  FTree->SetHost(this);
  FitMetrics();
  SyncClientSize();
  FTree->SetFocused(hasFocus());
  UpdateScrollBars();
  viewport()->update();
}

// Prefers the message of the framework's Exception over what(). A running edit is cancelled before
// the signal goes out, so slots normally run with no edit open.
void THoloTreeWidget::ReportError(const std::exception& Error) {
  QString message = QString::fromUtf8(Error.what());
  if (const auto* e = dynamic_cast<const Exception*>(&Error)) message = QString::fromStdString(e->Message());
  if (FTree && FTree->IsEditing()) {
    try {
      FTree->CancelEditNode();
    } catch (const std::exception&) {
      // the edit stays as it is; the first error is the one to report
    }
  }
  viewport()->update();
  emit errorRaised(message);
}

// Safe to repeat, since without a tree it returns at once. The edit is cancelled while the tree
// still has its host; afterwards the free notification is withdrawn, so a later destruction of the
// tree no longer reaches this widget.
void THoloTreeWidget::DetachTree() {
  if (!FTree) return;
  try {
    // the editor lives on this widget's viewport
    if (FTree->IsEditing()) FTree->CancelEditNode();
  } catch (const std::exception&) {
    // detaching goes on: the tree keeps its state, the widget lets go
  }
  FTree->SetHost(nullptr);
  FWatcher.RemoveFreeNotification(FTree);
  FTree = nullptr;
  FFittedTree = nullptr;
  FForeignData.reset();
  if (FAccessible) FAccessible->Reset();
}

// Shows a tree the caller keeps owning. A previously owned tree is deleted unless it is the one
// passed, and only after DetachTree has used it. With owned A shown, SetTree(B) detaches A,
// deletes A, then attaches B.
void THoloTreeWidget::SetTree(TBaseHoloTree* Tree) {
  if (Tree == FTree) return;
  DetachTree();
  if (FOwnedTree && FOwnedTree.get() != Tree) FOwnedTree.reset();
  AttachTree(Tree);
  SendModelReset();
  emit treeChanged();
}

// Takes ownership. The move assignment deletes the tree owned before, so detaching has to come
// first. A null pointer leaves the widget empty.
void THoloTreeWidget::SetOwnedTree(std::unique_ptr<TBaseHoloTree> Tree) {
  DetachTree();
  FOwnedTree = std::move(Tree);
  AttachTree(FOwnedTree.get());
  SendModelReset();
  emit treeChanged();
}

// ---- font fitting -----------------------------------------------------------

void THoloTreeWidget::SetFitMetricsToFont(bool Value) {
  // Setting the same value again must not disturb the stored own and fitted values.
  if (FFitMetrics == Value) return;
  FFitMetrics = Value;
  if (FTree && FFittedTree == FTree && !Value) {
    // back to the application's own values
    if (FTree->DefaultNodeHeight() == FFittedHeight) FTree->SetDefaultNodeHeight(FOwnHeight);
    if (FTree->Indent() == FFittedIndent) FTree->SetIndent(FOwnIndent);
  }
  // Forgetting the fitted tree makes the next FitMetrics record the tree's values afresh; while
  // fitting is off that call returns at once.
  FFittedTree = nullptr;
  FitMetrics();
  UpdateScrollBars();
  viewport()->update();
}

// Raises the default node height to hold a line of the tree's font and widens the indent in
// proportion. Two pairs of values are kept: FOwn... is what the application chose, FFitted... what
// was last set here. A difference between the tree and the fitted value therefore means that the
// application changed it.
void THoloTreeWidget::FitMetrics() {
  if (!FTree || !FFitMetrics) return;
  if (FFittedTree != FTree) {
    FFittedTree = FTree;
    FOwnHeight = FFittedHeight = FTree->DefaultNodeHeight();
    FOwnIndent = FFittedIndent = FTree->Indent();
    // -1 means not measured yet and forces the measurement below.
    FFittedLine = -1;
  }
  // values the application set since the last fit are its own from now on
  if (FTree->DefaultNodeHeight() != FFittedHeight) FOwnHeight = FFittedHeight = FTree->DefaultNodeHeight();
  if (FTree->Indent() != FFittedIndent) FOwnIndent = FFittedIndent = FTree->Indent();
  // PaintTree calls this before every paint, so an unchanged font must end here cheaply. A height
  // the application set meanwhile stands as it is until the next measurement.
  if (FFittedLine >= 0 && FFittedFont == FTree->Font()) return;
  FFittedFont.Assign(&FTree->Font());
  FFittedLine = TextHeight(FTree->Font());
  const int height = std::max(FOwnHeight, FFittedLine + RowPadding);
  // The indent grows by the same factor as the height. With own height 18, own indent 16 and a
  // fitted height of 27 it becomes 16 * 27 / 18 = 24. The test keeps a height of 0 out of the
  // division.
  const int indent = FOwnHeight > 0 ? std::max(FOwnIndent, FOwnIndent * height / FOwnHeight) : FOwnIndent;
  FFittedHeight = height;
  FFittedIndent = indent;
  if (FTree->DefaultNodeHeight() != height) FTree->SetDefaultNodeHeight(height);
  if (FTree->Indent() != indent) FTree->SetIndent(indent);
}

// ---- accessibility ------------------------------------------------------------

THoloTreeAccessible* THoloTreeWidget::EventInterface() {
  // Qt delivers nothing while accessibility is off (no screen reader)
  if (!QAccessible::isActive()) return nullptr;
  // Asking Qt for the interface runs the registered factory. The result is read from FAccessible
  // afterwards, which can still be null, so callers check it.
  if (!FAccessible) QAccessible::queryAccessibleInterface(this);
  return FAccessible;
}

// Sends a plain event about one cell. Nothing goes out for a nil node or a column that is not
// shown, because CellFor gives null there; callers may loop over all columns without checking
// visibility.
void THoloTreeWidget::SendCellEvent(PHoloNode Node, TColumnIndex Column, QAccessible::Event Type) {
  THoloTreeAccessible* tree = EventInterface();
  if (!tree || !Node) return;
  if (QAccessibleInterface* cell = tree->CellFor(Node, Column)) {
    QAccessibleEvent event(cell, Type);
    QAccessible::updateAccessibility(&event);
  }
}

void THoloTreeWidget::SendModelReset() {
  // Without an accessible interface no client has seen any rows, so there is nothing to reset.
  if (!FAccessible || FModelResetPending) return;
  // many structure changes in a row (a load pass) make one event, once the
  // tree is done
  FModelResetPending = true;
  // Posted to the event loop with this widget as context, so Qt drops the call if the widget is
  // destroyed first. A hundred changes before the loop runs give one event.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the event is sent, so a change made while clients react can queue the
        // next reset.
        FModelResetPending = false;
        // Asked for again because accessibility may have been switched off since the call was
        // queued.
        if (THoloTreeAccessible* tree = EventInterface()) {
          tree->RowsChanged();
          QAccessibleTableModelChangeEvent event(tree, QAccessibleTableModelChangeEvent::ModelReset);
          QAccessible::updateAccessibility(&event);
        }
      },
      Qt::QueuedConnection);
}

void THoloTreeWidget::NodeFocusChanged(PHoloNode Node, TColumnIndex Column) {
  // a screen reader follows the focus only while the tree has it
  if (!Node || !(hasFocus() || ActiveEditor())) return;
  if (THoloTreeAccessible* tree = EventInterface()) {
    // The event goes to the cell focusChild names at this moment; Node and Column do not choose
    // it.
    if (QAccessibleInterface* cell = tree->focusChild()) {
      QAccessibleEvent event(cell, QAccessible::Focus);
      QAccessible::updateAccessibility(&event);
    }
  }
}

void THoloTreeWidget::NodeSelectionChanged(PHoloNode Node, bool Selected) {
  THoloTreeAccessible* tree = EventInterface();
  if (!tree || !FTree) return;
  // A nil node stands for a change of the selection as a whole and makes one event on the tree
  // rather than one per cell.
  if (!Node) {
    QAccessibleEvent event(tree, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
    return;
  }
  // With single selection the new node replaces the old one, which is Selection; with
  // multi-selection it joins the others, which is SelectionAdd.
  const bool single = !FTree->TreeOptions().SelectionOptions().Contains(soMultiSelect);
  SendCellEvent(
      Node, NoColumn,
      Selected ? (single ? QAccessible::Selection : QAccessible::SelectionAdd) : QAccessible::SelectionRemove);
}

void THoloTreeWidget::NodeCheckStateChanged(PHoloNode Node) {
  THoloTreeAccessible* tree = EventInterface();
  if (!tree || !Node) return;
  if (QAccessibleInterface* cell = tree->CellFor(Node, NoColumn)) {
    QAccessible::State changed;
    // In a state change event the flags tell which states changed, not their new values; the
    // client reads those from the cell. Both are set because a check box may move into or out of
    // the mixed state.
    changed.checked = true;
    changed.checkStateMixed = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void THoloTreeWidget::NodeExpandedChanged(PHoloNode Node) {
  // Done before the activity check and before RowOf below: the row list must be dropped even while
  // no client listens, or a later question would be answered from the old rows.
  if (FAccessible) FAccessible->RowsChanged();
  THoloTreeAccessible* tree = EventInterface();
  if (!tree || !Node || !FTree) return;
  if (QAccessibleInterface* cell = tree->CellFor(Node, NoColumn)) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
  }
  // the rows below the node came or went
  const int row = tree->RowOf(Node);
  // The count is that of the shown branch, also after a collapse. For a node at row 4 with 3 such
  // rows the event names rows 5 to 7, inserted or removed according to the node's new state.
  const int count = tree->BranchRowCount(Node);
  if (row < 0 || count == 0) return;
  QAccessibleTableModelChangeEvent event(tree, FTree->Expanded(Node) ? QAccessibleTableModelChangeEvent::RowsInserted
                                                                     : QAccessibleTableModelChangeEvent::RowsRemoved);
  event.setFirstRow(row + 1);
  event.setLastRow(row + count);
  QAccessible::updateAccessibility(&event);
}

void THoloTreeWidget::NodeTextChanged(PHoloNode Node, TColumnIndex Column) {
  if (!EventInterface() || !FTree) return;
  // A given column, or a tree without columns, makes one event. NoColumn in a tree with columns
  // means that the whole node changed, and each shown column gets its own event below.
  if (Column != NoColumn || FTree->Header().Columns().Count() == 0) {
    SendCellEvent(Node, Column, QAccessible::NameChanged);
    return;
  }
  for (int c = 0; c < FTree->Header().Columns().Count(); ++c) SendCellEvent(Node, c, QAccessible::NameChanged);
}

// Any structure change counts as a reset of the whole model, whichever node it concerns. The row
// list is dropped at once, since a client may ask before the queued event is sent.
void THoloTreeWidget::StructureChanged(PHoloNode Node) {
  if (!FAccessible) return;
  FAccessible->RowsChanged();
  SendModelReset();
}

// Passed on even while accessibility is inactive: cells made earlier still hold the node's pointer
// and must go before the node does.
void THoloTreeWidget::NodeFreeing(PHoloNode Node) {
  if (FAccessible) FAccessible->NodeFreeing(Node);
}

// ---- host services ----------------------------------------------------------

void THoloTreeWidget::Invalidate() { viewport()->update(); }

// Paints before it returns, whereas Invalidate only schedules a paint that Qt may merge with
// others.
void THoloTreeWidget::RepaintNow() { viewport()->repaint(); }

void THoloTreeWidget::InvalidateRect(const TRect& R) {
  // An empty rectangle asks for the whole viewport, not for nothing.
  if (R.IsEmpty()) viewport()->update();
  else viewport()->update(QRect(R.Left, R.Top, R.Width(), R.Height()));
}

void THoloTreeWidget::UpdateScrollBars() {
  if (!FTree) return;
  // Setting ranges and values makes the bars emit valueChanged. The flag keeps OnVerticalScroll
  // and OnHorizontalScroll from writing a half-updated position back into the tree, and the guard
  // clears it even if a tree call throws.
  FSyncingScrollBars = true;
  TScopeGuard done([this] { FSyncingScrollBars = false; });
  const int rowArea = std::max(0, FTree->RowAreaHeight());
  const int totalHeight = FTree->GetTotalHeight();
  QScrollBar* v = verticalScrollBar();
  // The value is the content offset at the top of the row area. A total height of 1000 over 300
  // visible gives the range 0 to 700 and a page step of 300.
  v->setRange(0, std::max(0, totalHeight - rowArea));
  v->setPageStep(std::max(1, rowArea));
  v->setSingleStep(std::max(1, FTree->DefaultNodeHeight()));
  // Set after the range, because a scroll bar clamps its value to the range it has at that moment.
  v->setValue(FTree->OffsetY());
  const int totalWidth = FTree->GetTotalWidth();
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, totalWidth - FTree->ClientWidth()));
  h->setPageStep(std::max(1, FTree->ClientWidth()));
  h->setSingleStep(std::max(1, FTree->Indent()));
  h->setValue(FTree->OffsetX());
}

std::shared_ptr<THTEditLink> THoloTreeWidget::CreateEditLink(TBaseHoloTree& Tree, PHoloNode Node, TColumnIndex Column) {
  auto link = std::make_shared<TQtEditLink>(this);
  // Kept only as a weak reference, so the link lives as long as its other holders want it;
  // ActiveEditor has to lock it.
  FEditLink = link;
  return link;
}

QWidget* THoloTreeWidget::ActiveEditor() const {
  if (!FTree || !FTree->IsEditing()) return nullptr;
  auto link = FEditLink.lock();
  // An earlier link may still be alive, so it counts only if it is the one the tree is editing
  // with. CreateEditLink stores a TQtEditLink here, which is what the cast below relies on.
  if (!link || link.get() != FTree->EditLink()) return nullptr;
  return static_cast<TQtEditLink*>(link.get())->Editor();
}

// Measures on a canvas of its own, so the font FCanvas is painting with stays untouched when the
// tree asks for a width during a paint.
int THoloTreeWidget::TextWidth(const TFont& Font, const WideString& Text) {
  FMeasureCanvas.Font.Assign(&Font);
  return FMeasureCanvas.TextWidth(Text);
}

int THoloTreeWidget::TextHeight(const TFont& Font) {
  FMeasureCanvas.Font.Assign(&Font);
  return FMeasureCanvas.TextHeight(WideString());
}

bool THoloTreeWidget::PlatformDrag() const {
  if (!FPlatformDrag) return false;
  // these platforms end every QDrag at once without a drop
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The caller owns the new object. It refers to Data without owning it, so Data has to outlive it
// or Forget has to be called.
THoloMimeData* THoloTreeWidget::CreateMimeData(THTDataObject& Data) { return new THoloMimeData(FTree, &Data); }

// Runs a drag through the platform and returns the resulting DROPEFFECT value; -1 means that no
// platform drag took place, which differs from a drag that ended with no effect.
int THoloTreeWidget::ExecuteDrag(TBaseHoloTree& Tree, THTDataObject& Data, int AllowedEffects) {
  if (!PlatformDrag()) return -1;  // the tree follows the mouse itself
  auto* drag = new QDrag(this);
  auto* mime = new THoloMimeData(&Tree, &Data);
  // The drag owns the mime object from here on.
  drag->setMimeData(mime);
  const Qt::DropActions actions = ActionsFromEffects(AllowedEffects);
  const Qt::DropAction preferred = (AllowedEffects & DROPEFFECT_MOVE) ? Qt::MoveAction : Qt::CopyAction;
  // Blocks until the drop or cancel while events keep being handled, so this widget can receive
  // its own drag in the meantime.
  const Qt::DropAction result = drag->exec(actions, preferred);
  // The drag is deleted only later, from the event loop, and its mime object with it. Data belongs
  // to the caller and may be gone by then, so the pointers are cut now.
  mime->Forget();
  drag->deleteLater();
  return EffectFromAction(result);
}

void THoloTreeWidget::ShowHint(const TPoint& P, const WideString& Text) {
  // An empty text takes a shown hint away. The position is in viewport coordinates and is mapped
  // to the screen for Qt.
  if (Text.empty()) QToolTip::hideText();
  else QToolTip::showText(viewport()->mapToGlobal(QPoint(P.X, P.Y)), TQtCanvas::ToQString(Text), viewport());
}

void THoloTreeWidget::SetFocus() { setFocus(Qt::OtherFocusReason); }

// ---- conversions ------------------------------------------------------------

int THoloTreeWidget::EffectFromAction(Qt::DropAction Action) {
  // TargetMoveAction, where the target itself takes over the data, still counts as a move. An
  // ignored drop falls to the default.
  switch (Action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
  }
}

// Effects are bits and may be combined: copy and move together give both Qt actions. Bits other
// than the three tested are dropped.
Qt::DropActions THoloTreeWidget::ActionsFromEffects(int Effects) {
  Qt::DropActions a;
  if (Effects & DROPEFFECT_COPY) a |= Qt::CopyAction;
  if (Effects & DROPEFFECT_MOVE) a |= Qt::MoveAction;
  if (Effects & DROPEFFECT_LINK) a |= Qt::LinkAction;
  return a;
}

// Key events carry no mouse buttons, so their handlers pass the modifiers alone.
TShiftState THoloTreeWidget::ShiftFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState s;
  if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
  if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
  if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
  if (Buttons & Qt::LeftButton) s.Include(ssLeft);
  if (Buttons & Qt::RightButton) s.Include(ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

int THoloTreeWidget::VirtualKeyFromQt(int Key, Qt::KeyboardModifiers Modifiers) {
  // The keypad is tested first because Qt reports its operators with ordinary key codes. A slash
  // gives VK_DIVIDE only from the keypad; from the main keys it ends as 0 and reaches the tree
  // just as a character.
  if (Modifiers & Qt::KeypadModifier) {
    switch (Key) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  switch (Key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    default: break;
  }
  // Both sides number the function keys consecutively, so F5 becomes VK_F1 + 4. Letters and digits
  // have the same codes in Qt as virtual keys and pass unchanged.
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return VK_F1 + (Key - Qt::Key_F1);
  if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9)) return Key;
  // 0 means that there is no virtual key; the key handlers then skip KeyDown and KeyUp.
  return 0;
}

// ---- painting and geometry --------------------------------------------------

void THoloTreeWidget::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  if (!FTree) {
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    return;
  }
  try {
    PaintTree(painter);
  } catch (const std::exception& e) {
    // no dialog may open inside a paint event: report once the paint is over
    const QString message = QString::fromUtf8(e.what());
    // The lambda holds its own copy of the message, because the exception is gone by the time it
    // runs.
    QMetaObject::invokeMethod(
        this, [this, message] { emit errorRaised(message); }, Qt::QueuedConnection);
  }
}

void THoloTreeWidget::PaintTree(QPainter& Painter) {
  // Fitting here picks up a font the application gave the tree since the last paint, before any
  // row is laid out at the old height.
  FitMetrics();
  FCanvas.SetPalette(palette());
  FCanvas.SetPainter(&Painter);
  // The painter is a local of the caller. The guard takes it out of FCanvas even if the tree
  // throws, so no dangling pointer stays behind.
  TScopeGuard unset([this] { FCanvas.SetPainter(nullptr); });
  FTree->Paint(FCanvas);
}

// Paints the viewport's content into an image, at the screen's pixel ratio when Scale is 0 or
// less. Errors from painting reach the caller, unlike in paintEvent.
QImage THoloTreeWidget::RenderImage(qreal Scale) {
  SyncClientSize();
  const qreal ratio = Scale > 0 ? Scale : viewport()->devicePixelRatioF();
  const QSize logical = viewport()->size();
  // Rounded up so that no partial pixel is cut off: 301 by 200 at a ratio of 1.5 gives 452 by 300
  // pixels. With the ratio set on the image, the tree still paints in logical coordinates.
  QImage image(QSize(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio)), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(palette().color(QPalette::Base));
  if (!FTree) return image;
  QPainter painter(&image);
  PaintTree(painter);
  return image;
}

void THoloTreeWidget::SyncClientSize() {
  if (!FTree) return;
  const QSize s = viewport()->size();
  if (FTree->ClientWidth() != s.width() || FTree->ClientHeight() != s.height())
    FTree->SetClientSize(s.width(), s.height());
}

void THoloTreeWidget::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The tree must know the new size before the scroll bars are computed from it.
  SyncClientSize();
  UpdateScrollBars();
}

void THoloTreeWidget::scrollContentsBy(int DX, int DY) {
  // the tree scrolls its own content; the offsets are set from the bars
  viewport()->update();
}

void THoloTreeWidget::OnVerticalScroll(int Value) {
  // A change made by UpdateScrollBars came from the tree itself and must not be sent back.
  if (FSyncingScrollBars || !FTree) return;
  Guarded([&] { FTree->SetOffsetY(Value); });
  viewport()->update();
}

void THoloTreeWidget::OnHorizontalScroll(int Value) {
  if (FSyncingScrollBars || !FTree) return;
  Guarded([&] { FTree->SetOffsetX(Value); });
  viewport()->update();
}

void THoloTreeWidget::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    FCanvas.SetDefaultFamily(font().family());
    FMeasureCanvas.SetDefaultFamily(font().family());
    // The tree's own font may be unchanged while the default family used for measuring is not, so
    // the height has to be measured again.
    FFittedLine = -1;
    FitMetrics();
    UpdateScrollBars();
  }
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::FontChange) viewport()->update();
}

// ---- mouse, keyboard, wheel -------------------------------------------------

static TMouseButton ButtonFromQt(Qt::MouseButton B) {
  if (B == Qt::RightButton) return mbRight;
  if (B == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

void THoloTreeWidget::mousePressEvent(QMouseEvent* Event) {
  if (!FTree) return;
  // Taken before the press is passed on, so the tree already counts as focused when it handles the
  // click.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPoint p = Event->position().toPoint();
  Guarded([&] {
    FTree->MouseDown(ButtonFromQt(Event->button()), ShiftFromQt(Event->modifiers(), Event->buttons()), p.x(), p.y());
  });
  Event->accept();
}

void THoloTreeWidget::mouseReleaseEvent(QMouseEvent* Event) {
  if (!FTree) return;
  const QPoint p = Event->position().toPoint();
  // the released button is no longer in buttons(); report it as VCL does
  Guarded([&] {
    FTree->MouseUp(ButtonFromQt(Event->button()), ShiftFromQt(Event->modifiers(), Event->buttons()), p.x(), p.y());
  });
  Event->accept();
}

void THoloTreeWidget::mouseMoveEvent(QMouseEvent* Event) {
  if (!FTree) return;
  const QPoint p = Event->position().toPoint();
  Guarded([&] { FTree->MouseMove(ShiftFromQt(Event->modifiers(), Event->buttons()), p.x(), p.y()); });
  Event->accept();
}

void THoloTreeWidget::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (!FTree) return;
  const QPoint p = Event->position().toPoint();
  TShiftState shift = ShiftFromQt(Event->modifiers(), Event->buttons());
  // Qt sends this event in place of the second press, so ssDouble is how the tree tells it from an
  // ordinary click.
  shift.Include(ssDouble);
  Guarded([&] { FTree->DoubleClick(ButtonFromQt(Event->button()), shift, p.x(), p.y()); });
  Event->accept();
}

void THoloTreeWidget::keyPressEvent(QKeyEvent* Event) {
  if (!FTree) {
    Event->ignore();
    return;
  }
  const TShiftState shift = ShiftFromQt(Event->modifiers());
  bool used = false;
  const bool finished = Guarded([&] {
    if (const int vk = VirtualKeyFromQt(Event->key(), Event->modifiers())) used = FTree->KeyDown(vk, shift);
    // characters go on as key presses unless the key itself was used; Ctrl
    // and Alt combinations are shortcuts, not characters
    const QString text = Event->text();
    if (!used && !text.isEmpty() && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Each printable character is offered, even after an earlier one was used; that is why
      // KeyPress stands before the || below. Control characters and Delete (0x7F) are left out.
      for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
          used = FTree->KeyPress(static_cast<char16_t>(c.unicode())) || used;
    }
  });
  // A call that failed counts as used, so the key does not travel on to the parent widget after
  // its error.
  used = used || !finished;
  if (used) Event->accept();
  else Event->ignore();
}

void THoloTreeWidget::keyReleaseEvent(QKeyEvent* Event) {
  if (!FTree) {
    Event->ignore();
    return;
  }
  const int vk = VirtualKeyFromQt(Event->key(), Event->modifiers());
  bool used = false;
  // A key without a virtual code is not offered to the tree and goes on to the parent.
  if (vk) Guarded([&] { used = FTree->KeyUp(vk, ShiftFromQt(Event->modifiers())); });
  if (used) Event->accept();
  else Event->ignore();
}

bool THoloTreeWidget::event(QEvent* Event) {
  // with WantTabs the tree takes Tab itself instead of moving the focus on
  if (Event->type() == QEvent::KeyPress && FTree && FTree->WantTabs()) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      // Called directly, because the base class would try to move the focus on Tab first. The
      // event counts as handled whether or not the tree used the key.
      keyPressEvent(k);
      return true;
    }
  }
  return QAbstractScrollArea::event(Event);
}

bool THoloTreeWidget::focusNextPrevChild(bool Next) {
  if (FTree && FTree->WantTabs()) return false;
  return QAbstractScrollArea::focusNextPrevChild(Next);
}

void THoloTreeWidget::wheelEvent(QWheelEvent* Event) {
  if (!FTree) return;
  const QPoint delta = Event->angleDelta();
  const TShiftState shift = ShiftFromQt(Event->modifiers(), Event->buttons());
  bool used = false;
  Guarded([&] {
    if (delta.y() != 0) used = FTree->MouseWheel(delta.y(), shift);
    if (delta.x() != 0) {
      const int before = FTree->OffsetX();
      // Three indents per wheel notch of 120: with an indent of 18, a delta of 120 lowers the
      // offset by 54.
      FTree->SetOffsetX(before - delta.x() / 120 * 3 * std::max(1, FTree->Indent()));
      // An offset that did not move, as at the edge, leaves the event unused, so a surrounding
      // scroll area can take it.
      used = used || FTree->OffsetX() != before;
    }
  });
  UpdateScrollBars();
  if (used) Event->accept();
  else Event->ignore();
}

void THoloTreeWidget::focusInEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusInEvent(Event);
  if (FTree) Guarded([&] { FTree->SetFocused(true); });
  // the item that has the focus inside the tree
  if (FTree && FTree->FocusedNode()) NodeFocusChanged(FTree->FocusedNode(), FTree->FocusedColumn());
  viewport()->update();
}

void THoloTreeWidget::focusOutEvent(QFocusEvent* Event) {
  QAbstractScrollArea::focusOutEvent(Event);
  // the in-place editor taking the focus leaves the tree focused
  const QWidget* editor = ActiveEditor();
  // Without the test for the editor, the tree would be told that it lost the focus whenever its
  // own editor opens.
  if (FTree && !(editor && editor->hasFocus())) Guarded([&] { FTree->SetFocused(false); });
  viewport()->update();
}

void THoloTreeWidget::leaveEvent(QEvent* Event) {
  QAbstractScrollArea::leaveEvent(Event);
  if (FTree) Guarded([&] { FTree->MouseLeave(); });
}

bool THoloTreeWidget::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(Event);
    WideString text;
    QRect area;
    if (FTree && FTree->ShowHint()) {
      Guarded([&] {
        const THTHitInfo hit = FTree->GetHitTestInfoAt(help->pos().x(), help->pos().y());
        if (hit.HitNode) {
          text = FTree->GetNodeHint(hit.HitNode, hit.HitColumn);
          // Qt takes the hint away once the mouse leaves this rectangle.
          const TRect r = FTree->GetDisplayRect(hit.HitNode, NoColumn, false);
          area = QRect(r.Left, r.Top, r.Width(), r.Height());
        }
      });
    }
    if (text.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), TQtCanvas::ToQString(text), viewport(), area);
    // Handled even with no text, so the base class does not show a tool tip of its own.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(Event);
}

// ---- drag and drop ----------------------------------------------------------

THTDataObject* THoloTreeWidget::IncomingData(const QMimeData* Mime) {
  // A drag from this process brings its real data object, with nodes and source tree. A forgotten
  // or foreign one can offer only its text. The caller does not own the result.
  if (const auto* holo = qobject_cast<const THoloMimeData*>(Mime); holo && holo->DataObject())
    return holo->DataObject();
  if (Mime->hasText()) {
    const QString text = Mime->text();
    const WideString wide(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    // Drag moves arrive continually with the same text, so the wrapper is kept and rebuilt only
    // when the text differs. Replacing or resetting it invalidates pointers returned earlier.
    if (!FForeignData || FForeignData->Text() != wide) FForeignData = std::make_unique<THTDataObject>(wide);
    return FForeignData.get();
  }
  return nullptr;
}

static int EffectFor(const QDropEvent* Event) {
  // Gives the starting effect that the tree may then change. Ctrl with only a move possible still
  // gives a move, and a link is chosen only when neither move nor copy is possible.
  const Qt::DropActions possible = Event->possibleActions();
  // Ctrl asks for a copy; otherwise a move where allowed
  if ((Event->modifiers() & Qt::ControlModifier) && (possible & Qt::CopyAction)) return DROPEFFECT_COPY;
  if (possible & Qt::MoveAction) return DROPEFFECT_MOVE;
  if (possible & Qt::CopyAction) return DROPEFFECT_COPY;
  if (possible & Qt::LinkAction) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

bool THoloTreeWidget::HandleDragMove(QDropEvent* Event, TDragState State) {
  THTDataObject* data = FTree ? IncomingData(Event->mimeData()) : nullptr;
  if (!data) {
    Event->ignore();
    return false;
  }
  int effect = EffectFor(Event);
  const QPoint p = Event->position().toPoint();
  bool accept = false;
  // The effect goes in as a proposal and comes back as the tree's choice. If the call fails,
  // accept stays false and the position is refused.
  Guarded([&] {
    accept = FTree->DragOver(data->SourceTree(), ShiftFromQt(Event->modifiers(), Event->buttons()), State,
                             TPoint{p.x(), p.y()}, effect);
  });
  viewport()->update();
  if (accept && effect != DROPEFFECT_NONE) {
    // When several effect bits are set, move goes before copy and copy before link, as in
    // dropEvent.
    Event->setDropAction(effect & DROPEFFECT_MOVE   ? Qt::MoveAction
                         : effect & DROPEFFECT_COPY ? Qt::CopyAction
                                                    : Qt::LinkAction);
    Event->accept();
    return true;
  }
  Event->ignore();
  return false;
}

void THoloTreeWidget::dragEnterEvent(QDragEnterEvent* Event) {
  if (!HandleDragMove(Event, dsDragEnter)) {
    // keep hearing of the drag: another row may accept it
    if (FTree && IncomingData(Event->mimeData())) Event->accept();
  }
}

void THoloTreeWidget::dragMoveEvent(QDragMoveEvent* Event) { HandleDragMove(Event, dsDragMove); }

void THoloTreeWidget::dragLeaveEvent(QDragLeaveEvent* Event) {
  if (FTree) FTree->DragLeave();
  // The text wrapper serves one drag; the next one builds its own.
  FForeignData.reset();
  viewport()->update();
  Event->accept();
}

void THoloTreeWidget::dropEvent(QDropEvent* Event) {
  THTDataObject* data = FTree ? IncomingData(Event->mimeData()) : nullptr;
  if (!data) {
    Event->ignore();
    return;
  }
  int effect = EffectFor(Event);
  const QPoint p = Event->position().toPoint();
  if (!Guarded([&] {
        FTree->DragDrop(*data, ShiftFromQt(Event->modifiers(), Event->buttons()), TPoint{p.x(), p.y()}, effect);
      }))
    effect = DROPEFFECT_NONE;
  // Only now, after the drop has been handled, since data may point to this very object.
  FForeignData.reset();
  // A drop can add or move nodes and so change the total height.
  UpdateScrollBars();
  viewport()->update();
  if (effect == DROPEFFECT_NONE) {
    Event->ignore();
    return;
  }
  // The action set here is what the drag's source gets back as its result. An ignored drop tells
  // it that nothing was taken.
  Event->setDropAction(effect & DROPEFFECT_MOVE   ? Qt::MoveAction
                       : effect & DROPEFFECT_COPY ? Qt::CopyAction
                                                  : Qt::LinkAction);
  Event->accept();
}

}  // namespace holo
