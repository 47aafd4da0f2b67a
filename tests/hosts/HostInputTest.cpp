// The host driven by real Qt events: clicks, keys, the wheel, the scroll bars
// and the in-place editor.
#include <QLineEdit>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "contracts/framework/Exceptions.h"

#include "tests/hosts/HostFixture.h"

namespace holo::testing {
namespace {

TEST_F(HostTest, ClickOnTheExpandButtonOpensAndClosesTheBranch) {
  // PointOn gives (-1, -1) when the row has no button, so the next check stops the test before it
  // clicks outside the widget.
  const QPoint button = PointOn(Fruits, hiOnItemButton);
  ASSERT_GE(button.x(), 0) << "the branch shows no expand button";
  ASSERT_FALSE(Tree.Expanded(Fruits));
  const int heightBefore = Tree.GetTotalHeight();

  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, button);
  EXPECT_TRUE(Tree.Expanded(Fruits));
  // Fruits has three children, which are leaves of the same height as Apple, so opening it adds
  // exactly three rows.
  EXPECT_EQ(Tree.GetTotalHeight(), heightBefore + 3 * Tree.NodeHeight(Apple));
  // the row under Fruits now shows its first child
  const TRect fruitsRow = Tree.GetDisplayRect(Fruits, NoColumn, false);
  EXPECT_EQ(Tree.GetNodeAt(5, fruitsRow.Bottom + 2), Apple);

  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, PointOn(Fruits, hiOnItemButton));
  EXPECT_FALSE(Tree.Expanded(Fruits));
  EXPECT_EQ(Tree.GetTotalHeight(), heightBefore);
}

TEST_F(HostTest, ClickOnTheCheckBoxTogglesItAndClickOnTheLabelDoesNot) {
  // Adds check support to the options already set instead of replacing them.
  Tree.Options().SetMiscOptions(Tree.Options().MiscOptions() + THTMiscOptions{moCheckSupport});
  Tree.SetCheckType(Grains, ctCheckBox);
  int checkedEvents = 0;
  // The comparison adds 1 for Grains and 0 for any other node, so a check event for the wrong node
  // does not raise the count.
  Tree.OnChecked = [&](TBaseHoloTree*, PHoloNode n) { checkedEvents += n == Grains; };
  const QPoint box = PointOn(Grains, hiOnItemCheckbox);
  ASSERT_GE(box.x(), 0) << "no check box on the row";

  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(Tree.CheckState(Grains), csChecked);
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Grains));
  EXPECT_EQ(Tree.CheckState(Grains), csChecked);
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(Tree.CheckState(Grains), csUnchecked);
  // Three clicks but two events: the one on the label changed nothing.
  EXPECT_EQ(checkedEvents, 2);
}

TEST_F(HostTest, SpaceTogglesTheFocusedCheckBoxAndIsNotTypedIntoTheSearch) {
  Tree.Options().SetMiscOptions(Tree.Options().MiscOptions() + THTMiscOptions{moCheckSupport});
  Tree.SetCheckType(Vegetables, ctCheckBox);
  // With the search on, a space could also be taken as a typed character. The empty buffer below
  // shows that the check box got the key instead.
  Tree.SetIncrementalSearch(isAll);
  // The click gives Vegetables the focus, and Space acts on the focused node.
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Vegetables));
  QTest::keyClick(Widget.get(), Qt::Key_Space);
  EXPECT_EQ(Tree.CheckState(Vegetables), csChecked);
  EXPECT_TRUE(Tree.SearchBuffer().empty());
  QTest::keyClick(Widget.get(), Qt::Key_Space);
  EXPECT_EQ(Tree.CheckState(Vegetables), csUnchecked);
}

TEST_F(HostTest, TypedCharactersReachTheIncrementalSearch) {
  Tree.SetIncrementalSearch(isAll);
  unsigned long long now = 1000;
  // A clock that stands still at 1000: no time passes between the two keys, so they join into the
  // search "gr" however slowly the test runs.
  Tree.TickCount = [&] { return now; };
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Fruits));
  QTest::keyClicks(Widget.get(), QStringLiteral("gr"));
  EXPECT_EQ(Tree.FocusedNode(), Grains);
  EXPECT_EQ(Tree.SearchBuffer(), u"gr");
  // Ctrl with a letter is a shortcut, not a character of the search
  QTest::keyClick(Widget.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Tree.SearchBuffer(), u"gr");
}

TEST_F(HostTest, HoveringANodeShowsItsHint) {
  Tree.SetShowHint(true);
  Tree.OnGetHint = [&](TBaseHoloTree*, PHoloNode Node, TColumnIndex, THSTTextType, WideString& Hint) {
    Hint = u"Hint: " + Tree.Text(Node, NoColumn);
  };
  // The pointer has to rest over the label of Grains, as the hint is asked for the node under it.
  QTest::mouseMove(Widget->viewport(), LabelCenter(Grains));
  Process();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Hint: Grains"));
  // The tooltip is shared by the whole application, so it is hidden here to keep it out of the
  // tests that follow.
  QToolTip::hideText();
}

TEST(HostDrag, QtDragsRunWhereThePlatformCanRunThem) {
  THoloTreeWidget widget;
  // the offscreen platform ends every QDrag at once: the tree drags by itself
  EXPECT_EQ(widget.PlatformDrag(), QGuiApplication::platformName() != QLatin1String("offscreen"));
  // Switched off by hand so that the next checks give the same result on every platform.
  // ExecuteDrag then answers -1, which is no drop effect but tells the tree to run the drag
  // itself.
  widget.SetPlatformDrag(false);
  EXPECT_FALSE(widget.PlatformDrag());
  TTextTree tree;
  THTDataObject data(&tree, {tree.Add(nullptr, "x")});
  EXPECT_EQ(widget.ExecuteDrag(tree, data, DROPEFFECT_MOVE), -1) << "not handled: the tree follows the mouse";
  EXPECT_EQ(THoloTreeWidget::EffectFromAction(Qt::CopyAction), DROPEFFECT_COPY);
  EXPECT_EQ(THoloTreeWidget::EffectFromAction(Qt::IgnoreAction), DROPEFFECT_NONE);
  EXPECT_EQ(THoloTreeWidget::ActionsFromEffects(DROPEFFECT_COPY | DROPEFFECT_LINK), Qt::CopyAction | Qt::LinkAction);
}

TEST_F(HostTest, ADoubleClickOnTheLabelTogglesTheBranch) {
  QTest::mouseDClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Vegetables));
  EXPECT_TRUE(Tree.Expanded(Vegetables));
  // Opening the branch moves only the rows below it, so its own label is still found for the
  // second double click.
  QTest::mouseDClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Vegetables));
  EXPECT_FALSE(Tree.Expanded(Vegetables));
}

struct TEditCase {
  const char* Name;
  Qt::Key Finish;        // the key that ends the edit
  const char* Expected;  // the node's text afterwards
  int NewTexts;          // texts delivered to the tree
};

// Runs the whole edit once for each finishing key.
class HostEditTest : public HostTest, public ::testing::WithParamInterface<TEditCase> {};

TEST_P(HostEditTest, F2OpensTheLineEditAndTheFinishingKeyDecides) {
  const TEditCase& c = GetParam();
  // Banana must have a visible row before it can be clicked.
  Tree.SetExpanded(Fruits, true);
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Banana));
  ASSERT_EQ(Tree.FocusedNode(), Banana);

  QTest::keyClick(Widget.get(), Qt::Key_F2);
  ASSERT_TRUE(Tree.IsEditing());
  // The cast gives null if there is no editor or it is not a line edit, which the next check
  // catches before the pointer is used.
  auto* editor = qobject_cast<QLineEdit*>(Widget->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->text(), QStringLiteral("Banana"));
  // the editor sits on the edited row
  const TRect row = Tree.GetDisplayRect(Banana, NoColumn, false);
  EXPECT_TRUE(editor->geometry().intersects(QRect(row.Left, row.Top, row.Width(), row.Height())));

  QTest::keyClicks(editor, QStringLiteral("Kiwi"));  // replaces the selected text
  // From here on the test asks the tree and the widget and no longer touches editor, since this
  // key ends the edit it belonged to.
  QTest::keyClick(editor, c.Finish);
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_EQ(Tree.TextOf(Banana), c.Expected);
  // DoNewText counts the accepted texts. After Escape the typed "Kiwi" must not reach the tree, so
  // the count stays 0 and the node is still called Banana.
  EXPECT_EQ(Tree.NewTextCount, c.NewTexts);
  EXPECT_EQ(Widget->ActiveEditor(), nullptr);
  EXPECT_TRUE(Widget->hasFocus()) << "the focus goes back to the tree";
}

// Return and the keypad's Enter are different keys in Qt, so both are tried. The lambda turns Name
// into the end of the test's name, so the names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, HostEditTest,
                         ::testing::Values(TEditCase{"Enter", Qt::Key_Return, "Kiwi", 1},
                                           TEditCase{"KeypadEnter", Qt::Key_Enter, "Kiwi", 1},
                                           TEditCase{"Escape", Qt::Key_Escape, "Banana", 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HostTest, LeavingTheEditorAcceptsTheTextTyped) {
  // another input of the same window takes the focus
  QLineEdit elsewhere(Widget.get());
  // The line edit lives on the stack as a child of Widget. It is destroyed when the test body
  // ends, before TearDown resets the parent, and takes itself off the parent's list, so it is not
  // deleted twice.
  elsewhere.setGeometry(200, 200, 80, 20);
  // A child added to a window that is already visible stays hidden until it is shown, and a hidden
  // widget cannot take the focus.
  elsewhere.show();
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Grains));
  QTest::keyClick(Widget.get(), Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(Widget->ActiveEditor());
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("Rice"));
  // No finishing key is sent: losing the focus alone must accept the text. Process then handles
  // the events this leaves in the queue.
  elsewhere.setFocus(Qt::TabFocusReason);
  Process();
  EXPECT_FALSE(Tree.IsEditing());
  EXPECT_EQ(Tree.TextOf(Grains), "Rice");
}

TEST_F(HostTest, AnErrorWhileAcceptingTheEditIsReportedAndTheEditAbandoned) {
  // a tree whose writes fail, as a database tree's do when the dataset refuses
  Tree.OnNewText = [](TBaseHoloTree*, PHoloNode, TColumnIndex, const WideString&) {
    throw EDatabaseError("Field 'name' cannot be modified");
  };
  QStringList errors;
  // Exceptions must not travel through Qt's event loop, so the widget has to catch the error and
  // pass its message on as a signal, which is collected here.
  QObject::connect(Widget.get(), &THoloTreeWidget::errorRaised, [&](const QString& m) { errors << m; });
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Grains));
  QTest::keyClick(Widget.get(), Qt::Key_F2);
  QWidget* editor = Widget->ActiveEditor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("Rye"));
  QTest::keyClick(editor, Qt::Key_Return);  // the exception stops at the host
  EXPECT_EQ(errors, QStringList{QStringLiteral("Field 'name' cannot be modified")});
  EXPECT_FALSE(Tree.IsEditing()) << "the failed edit is abandoned";
  EXPECT_EQ(Widget->ActiveEditor(), nullptr);
  // the tree goes on working
  QTest::keyClick(Widget.get(), Qt::Key_Home);
  // The focus was on Grains, the last root, so reaching Fruits shows that keys work again after
  // the failed edit.
  EXPECT_EQ(Tree.FocusedNode(), Fruits);
}

struct TKeyCase {
  const char* Name;
  std::vector<Qt::Key> Keys;
  const char* Focused;  // text of the focused node afterwards
  bool FruitsExpanded;
};

// Each case starts with Fruits focused and closed, then sends its keys one after another.
class HostKeyTest : public HostTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(HostKeyTest, ArrowKeysMoveTheFocus) {
  const TKeyCase& c = GetParam();
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, LabelCenter(Fruits));
  ASSERT_EQ(Tree.FocusedNode(), Fruits);
  for (Qt::Key k : c.Keys) QTest::keyClick(Widget.get(), k);
  // Stops here without a focused node, because TextOf reads the node's data.
  ASSERT_NE(Tree.FocusedNode(), nullptr);
  EXPECT_EQ(Tree.TextOf(Tree.FocusedNode()), c.Focused);
  EXPECT_EQ(Tree.Expanded(Fruits), c.FruitsExpanded);
}

// Whether Fruits is open decides where Down leads: to Vegetables when closed, to Apple after
// Right. In the parent case Left on Apple returns to Fruits and leaves it open. Vegetables stays
// closed throughout, so End reaches Grains.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HostKeyTest,
    ::testing::Values(TKeyCase{"Down", {Qt::Key_Down}, "Vegetables", false},
                      TKeyCase{"DownDownUp", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "Vegetables", false},
                      TKeyCase{"RightExpands", {Qt::Key_Right}, "Fruits", true},
                      TKeyCase{"RightThenDownEnters", {Qt::Key_Right, Qt::Key_Down}, "Apple", true},
                      TKeyCase{"LeftGoesToTheParent", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left}, "Fruits", true},
                      TKeyCase{"End", {Qt::Key_End}, "Grains", false},
                      TKeyCase{"EndHome", {Qt::Key_End, Qt::Key_Home}, "Fruits", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Adds 300 roots to the three of the fixture, far more than the widget can show, so there is
// something to scroll.
class HostScrollTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    for (int i = 0; i < 300; ++i) Tree.Add(nullptr, "Row " + IntToStr(i));
    // Brings the bars up to date with the new rows before a test reads their range.
    Widget->UpdateScrollBars();
    Process();
  }
  // Delta is the wheel's angle, 120 for each notch. A negative value turns the wheel towards the
  // user and scrolls down. The pixel delta is left empty, so only the angle counts.
  void Wheel(int Delta) {
    const QPoint p(40, 60);
    QWheelEvent e(p, Widget->viewport()->mapToGlobal(p), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Widget->viewport(), &e);
  }
};

TEST_F(HostScrollTest, TheScrollBarsShowTheTreesExtent) {
  QScrollBar* v = Widget->verticalScrollBar();
  // The largest offset puts the last row at the lower edge. With 5000 pixels of rows and 240
  // visible it would be 4760.
  EXPECT_EQ(v->maximum(), Tree.GetTotalHeight() - Tree.RowAreaHeight());
  EXPECT_EQ(v->pageStep(), Tree.RowAreaHeight());
  // A higher window shows more rows, so the maximum must shrink and the page step grow with it.
  Widget->resize(320, 400);
  Process();
  EXPECT_EQ(v->maximum(), Tree.GetTotalHeight() - Tree.RowAreaHeight()) << "a resize updates the range";
  EXPECT_EQ(Tree.ClientHeight(), Widget->viewport()->height());
}

TEST_F(HostScrollTest, TheWheelScrollsTheTreeAndTheBarFollows) {
  PHoloNode top = Tree.TopNode();
  Wheel(-120);
  EXPECT_GT(Tree.OffsetY(), 0);
  EXPECT_NE(Tree.TopNode(), top);
  EXPECT_EQ(Widget->verticalScrollBar()->value(), Tree.OffsetY());
  const int oneNotch = Tree.OffsetY();
  // The offset adds up: one notch before and two now make three. If a notch moves 60 pixels, the
  // tree stands at 180, and the 360 sent next brings it back to 0.
  Wheel(-240);
  EXPECT_EQ(Tree.OffsetY(), 3 * oneNotch) << "two notches scroll twice as far";
  Wheel(360);
  EXPECT_EQ(Tree.OffsetY(), 0);
  EXPECT_EQ(Tree.TopNode(), top);
}

TEST_F(HostScrollTest, MovingTheScrollBarScrollsTheTree) {
  QScrollBar* v = Widget->verticalScrollBar();
  // setValue emits its signal at once, so the tree has already scrolled when the next line reads
  // its offset.
  v->setValue(v->maximum());
  EXPECT_EQ(Tree.OffsetY(), v->maximum());
  EXPECT_EQ(Tree.BottomNode(), Tree.GetLastVisible());
  // keyboard navigation to the top brings the bar back
  QTest::mouseClick(Widget->viewport(), Qt::LeftButton, {}, QPoint(40, 30));
  // The click focused a row near the end of the tree, so Home has to scroll all the way back, and
  // the bar must follow a scroll it did not start.
  QTest::keyClick(Widget.get(), Qt::Key_Home);
  EXPECT_EQ(Tree.OffsetY(), 0);
  EXPECT_EQ(v->value(), 0);
}

// Some pairs depend on more than the key. The keypad's Enter shares VK_RETURN, while its plus has
// a code of its own. Qt reports Shift+Tab as Key_Backtab, which must become plain VK_TAB. Letters
// and digits use their character codes, and a key without a match gives 0.
TEST(HostKeys, QtKeysMapToVirtualKeys) {
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int Expected;
  } cases[] = {
      {Qt::Key_Return, {}, VK_RETURN},   {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
      {Qt::Key_Escape, {}, VK_ESCAPE},   {Qt::Key_F2, {}, VK_F2},
      {Qt::Key_Left, {}, VK_LEFT},       {Qt::Key_PageDown, {}, VK_NEXT},
      {Qt::Key_Space, {}, VK_SPACE},     {Qt::Key_A, {}, 'A'},
      {Qt::Key_7, {}, '7'},              {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
      {Qt::Key_Asterisk, Qt::KeypadModifier, VK_MULTIPLY},
      {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
      {Qt::Key_Eacute, {}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(THoloTreeWidget::VirtualKeyFromQt(c.Key, c.Modifiers), c.Expected) << "Qt key " << c.Key;
  // Keyboard modifiers and mouse buttons end up in one set. The flags that were not passed are
  // checked too, so a conversion that sets too much also fails.
  const TShiftState s = THoloTreeWidget::ShiftFromQt(Qt::ShiftModifier | Qt::ControlModifier, Qt::RightButton);
  EXPECT_TRUE(s.Contains(ssShift) && s.Contains(ssCtrl) && s.Contains(ssRight));
  EXPECT_FALSE(s.Contains(ssAlt) || s.Contains(ssLeft));
}

}  // namespace
}  // namespace holo::testing
