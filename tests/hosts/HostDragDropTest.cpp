// Drag and drop through the host: a mouse drag inside one tree, a drop from
// another tree's drag data, and text dropped from outside, all as Qt events.
#include <QDragEnterEvent>
#include <QMimeData>

#include "tests/hosts/HostFixture.h"

namespace holo::testing {
namespace {

// Translates where the drop mark stood into where the moved node goes. A drop on Vegetables gives
// amAddChildLast, so Apple lands behind Carrot and Leek. A mode outside the three handled ones
// yields amNoWhere.
THTNodeAttachMode AttachModeFor(TDropMode Mode) {
  switch (Mode) {
    case dmAbove: return amInsertBefore;
    case dmBelow: return amInsertAfter;
    case dmOnNode: return amAddChildLast;
    default: return amNoWhere;
  }
}

// sendEvent runs the handlers before it returns, so a test may check the tree on its next line.
// Button is the one that changed and Buttons the ones held afterwards: Left and Left for a press,
// NoButton and Left for a move, Left and NoButton for a release.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
  QMouseEvent e(Type, P, W->mapToGlobal(P), Button, Buttons, Qt::NoModifier);
  QApplication::sendEvent(W, &e);
}

TEST_F(HostTest, AMouseDragInsideTheTreeMovesTheNode) {
  Tree.SetDragMode(dmAutomatic);
  // Must come before the points are measured: Apple has no visible label while Fruits is closed,
  // and opening it pushes Vegetables down by three rows.
  Tree.SetExpanded(Fruits, true);
  int drops = 0;
  // The handler carries out the move through ProcessDrop. DropTargetNode is read inside it, while
  // the tree still knows the node under the mouse.
  Tree.OnDragDrop = [&](TBaseHoloTree*, TObject*, THTDataObject* Data, const std::vector<String>&, TShiftState,
                        TPoint, int& Effect, TDropMode Mode) {
    ++drops;
    Tree.ProcessDrop(Data, Tree.DropTargetNode(), Effect, AttachModeFor(Mode));
  };
  QWidget* vp = Widget->viewport();
  const QPoint from = LabelCenter(Apple);
  const QPoint to = LabelCenter(Vegetables);
  SendMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // travel in steps, as a hand does, past the drag threshold
  for (int i = 1; i <= 8; ++i) {
    // Multiplying before dividing makes the last step land exactly on the target: with i = 8 the
    // whole distance is added. For a distance of 40 pixels the first step is 5.
    const QPoint p = from + (to - from) * i / 8;
    SendMouse(vp, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
  }
  // Checked while the button is still down, because the release ends the drag.
  EXPECT_EQ(Tree.DropTargetNode(), Vegetables);
  SendMouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  Process();

  EXPECT_EQ(drops, 1);
  EXPECT_EQ(Tree.NodeParent(Apple), Vegetables);
  EXPECT_EQ(Tree.GetLastChild(Vegetables), Apple);
  // Banana and Cherry stay behind. MovedCount grows once in DoNodeMoved, so one drag must report
  // one move.
  EXPECT_EQ(Tree.ChildCount(Fruits), 2u);
  EXPECT_EQ(Tree.MovedCount, 1);
  EXPECT_FALSE(Tree.IsDragging());
}

TEST_F(HostTest, ASmallMouseMoveIsAClickNotADrag) {
  Tree.SetDragMode(dmAutomatic);
  int drops = 0;
  // A generic lambda takes whatever arguments the event passes, as only the number of calls
  // matters here.
  Tree.OnDragDrop = [&](auto&&...) { ++drops; };
  QWidget* vp = Widget->viewport();
  const QPoint p = LabelCenter(Grains);
  SendMouse(vp, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  // Two pixels across and one down stay under the drag threshold, so press and release must still
  // count as a click and focus Grains.
  SendMouse(vp, QEvent::MouseMove, p + QPoint(2, 1), Qt::NoButton, Qt::LeftButton);
  SendMouse(vp, QEvent::MouseButtonRelease, p + QPoint(2, 1), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(drops, 0);
  EXPECT_FALSE(Tree.IsDragging());
  EXPECT_EQ(Tree.FocusedNode(), Grains);
}

// Sends the enter, move and drop events a Qt drag delivers to a widget.
// Returns whether the widget accepted the drop; Action gets its choice.
bool DeliverDrop(THoloTreeWidget& Target, const QMimeData* Mime, QPoint At, Qt::KeyboardModifiers Modifiers,
                 Qt::DropAction* Action = nullptr) {
  // Both actions are offered so that the modifiers decide between them: the tests below expect a
  // move without a key and a copy with Ctrl.
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
  QWidget* vp = Target.viewport();
  QDragEnterEvent enter(At, offered, Mime, Qt::LeftButton, Modifiers);
  QApplication::sendEvent(vp, &enter);
  QDragMoveEvent move(At, offered, Mime, Qt::LeftButton, Modifiers);
  QApplication::sendEvent(vp, &move);
  // The answer to the move decides whether a drop follows. After a refusal the widget gets a leave
  // event instead, so it sees the end of the drag, and Action keeps the value the caller gave it.
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp, &leave);
    return false;
  }
  QDropEvent drop(QPointF(At), offered, Mime, Qt::LeftButton, Modifiers);
  QApplication::sendEvent(vp, &drop);
  // The action can be read only after the event was handled, since the widget sets its choice on
  // the event.
  if (Action) *Action = drop.dropAction();
  return drop.isAccepted();
}

// Adds a second tree in its own widget. The inherited Tree is the source of the drags and Target
// receives them.
class HostTwoTreesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Box = Target.Add(nullptr, "Basket");
    Target.Add(nullptr, "Shelf");
    TargetWidget = std::make_unique<THoloTreeWidget>();
    TargetWidget->resize(240, 200);
    TargetWidget->SetTree(&Target);
    TargetWidget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(TargetWidget.get()));
    // the target copies what arrives from another tree under the drop node
    Target.OnDragDrop = [this](TBaseHoloTree*, TObject* Source, THTDataObject* Data, const std::vector<String>& Formats,
                               TShiftState, TPoint, int& Effect, TDropMode) {
      // Formats and effect are recorded before anything is checked, so Effects holds one entry for
      // each call of this handler, even a refused one, and the effect is logged as it arrived.
      Formats_ = Formats;
      Effects.push_back(Effect);
      // The cast gives null for a source that is no TTextTree and also for a null Source. In both
      // cases nothing is added and the effect is set to none.
      auto* from = dynamic_cast<TTextTree*>(Source);
      if (!from || !Data->HasNodes()) {
        Effect = DROPEFFECT_NONE;
        return;
      }
      // Copies the text of each dragged node alone, without its children: Vegetables arrives in
      // Basket without Carrot and Leek.
      for (PHoloNode n : Data->Nodes()) Target.Add(Target.DropTargetNode(), from->TextOf(n));
    };
  }
  void TearDown() override {
    TargetWidget.reset();
    HostTest::TearDown();
  }
  QPoint TargetLabel(PHoloNode Node) {
    // The same sum as LabelCenter, which measures only nodes of Tree. The point is valid for
    // Target's viewport.
    const TRect r = Target.GetDisplayRect(Node, NoColumn, true);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  // Declared before TargetWidget and so destroyed after it, because the widget is given a pointer
  // to this tree.
  TTextTree Target;
  std::unique_ptr<THoloTreeWidget> TargetWidget;
  PHoloNode Box = nullptr;
  std::vector<int> Effects;
  std::vector<String> Formats_;
};

TEST_F(HostTwoTreesTest, NodesDraggedFromAnotherTreeArriveWithTheirSource) {
  THTDataObject data(&Tree, {Grains, Vegetables});
  // No QDrag takes the mime data over here, so the test owns it. It is declared after data and is
  // therefore destroyed first.
  std::unique_ptr<THoloMimeData> mime(Widget->CreateMimeData(data));
  EXPECT_EQ(mime->text(), QStringLiteral("Grains\nVegetables")) << "other targets get the texts";

  Qt::DropAction action = Qt::IgnoreAction;
  ASSERT_TRUE(DeliverDrop(*TargetWidget, mime.get(), TargetLabel(Box), Qt::NoModifier, &action));
  ASSERT_EQ(Target.ChildCount(Box), 2u);
  EXPECT_EQ(Target.TextOf(Target.GetFirstChild(Box)), "Grains");
  EXPECT_EQ(Target.TextOf(Target.GetLastChild(Box)), "Vegetables");
  EXPECT_EQ(Effects, std::vector<int>{DROPEFFECT_MOVE});
  EXPECT_EQ(action, Qt::MoveAction);
  EXPECT_NE(std::find(Formats_.begin(), Formats_.end(), String(CF_HOLONODES)), Formats_.end());
  // the source tree is untouched by the target's drop
  EXPECT_EQ(Tree.RootNodeCount(), 3u);
}

TEST_F(HostTwoTreesTest, CtrlAsksForACopy) {
  THTDataObject data(&Tree, {Grains});
  std::unique_ptr<THoloMimeData> mime(Widget->CreateMimeData(data));
  Qt::DropAction action = Qt::IgnoreAction;
  ASSERT_TRUE(DeliverDrop(*TargetWidget, mime.get(), TargetLabel(Box), Qt::ControlModifier, &action));
  EXPECT_EQ(Effects, std::vector<int>{DROPEFFECT_COPY});
  EXPECT_EQ(action, Qt::CopyAction);
}

TEST_F(HostTwoTreesTest, TextDroppedFromOutsideArrivesAsText) {
  // the target accepts text and adds it where it lands
  Target.OnDragOver = [](TBaseHoloTree*, TObject* Source, TShiftState, TDragState, TPoint, TDropMode, int&,
                         bool& Accept) { Accept = Source == nullptr; };
  WideString dropped;
  // Replaces the fixture's handler, which would refuse a null Source. A failing ASSERT leaves only
  // this lambda, not the test, so the checks after the drop still run.
  Target.OnDragDrop = [&](TBaseHoloTree*, TObject* Source, THTDataObject* Data, const std::vector<String>&,
                          TShiftState, TPoint, int&, TDropMode) {
    ASSERT_EQ(Source, nullptr);
    ASSERT_TRUE(Data->HasText());
    dropped = Data->Text();
    Target.Add(Target.DropTargetNode(), WideToUTF8(Data->Text()));
  };
  QMimeData mime;
  mime.setText(QStringLiteral("Plum ☂"));
  ASSERT_TRUE(DeliverDrop(*TargetWidget, &mime, TargetLabel(Box), Qt::NoModifier));
  EXPECT_EQ(dropped, u"Plum ☂");
  ASSERT_EQ(Target.ChildCount(Box), 1u);
  EXPECT_EQ(Target.TextOf(Target.GetFirstChild(Box)), "Plum ☂");
}

TEST_F(HostTwoTreesTest, DataWithoutTextOrNodesIsRefused) {
  int drops = 0;
  // Accepts everything, so the refusal expected below must come from the data and not from the
  // tree's own rule.
  Target.OnDragOver = [](TBaseHoloTree*, TObject*, TShiftState, TDragState, TPoint, TDropMode, int&, bool& Accept) {
    Accept = true;
  };
  Target.OnDragDrop = [&](auto&&...) { ++drops; };
  QMimeData mime;
  mime.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
  EXPECT_FALSE(DeliverDrop(*TargetWidget, &mime, TargetLabel(Box), Qt::NoModifier));
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(Target.ChildCount(Box), 0u);
}

TEST_F(HostTwoTreesTest, TheTreesDragOverRuleCanRefuseADrop) {
  Target.OnDragOver = [](TBaseHoloTree*, TObject*, TShiftState, TDragState, TPoint, TDropMode, int&, bool& Accept) {
    Accept = false;
  };
  THTDataObject data(&Tree, {Grains});
  std::unique_ptr<THoloMimeData> mime(Widget->CreateMimeData(data));
  EXPECT_FALSE(DeliverDrop(*TargetWidget, mime.get(), TargetLabel(Box), Qt::NoModifier));
  // The fixture's drop handler is still in place and logs each call first, so an empty list shows
  // that it never ran.
  EXPECT_TRUE(Effects.empty());
  EXPECT_EQ(Target.ChildCount(Box), 0u);
}

}  // namespace
}  // namespace holo::testing
