/*
 * Starts one QApplication for the test run and gives each test a fresh tree in a shown widget.
 * SetUp fills the tree before attaching it and waits until the window is exposed, so the helpers
 * can then measure nodes. They turn a node into a client point to which tests send events.
 * TearDown destroys the widget while the tree it shows still exists.
 */
#include "tests/hosts/HostFixture.h"

namespace holo::testing {

namespace {

// One QApplication for the whole test program, made before the first test.
class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "hosts_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) FApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

void HostTest::SetUp() {
  Fruits = Tree.Add(nullptr, "Fruits");
  Apple = Tree.Add(Fruits, "Apple");
  Banana = Tree.Add(Fruits, "Banana");
  Cherry = Tree.Add(Fruits, "Cherry");
  Vegetables = Tree.Add(nullptr, "Vegetables");
  Carrot = Tree.Add(Vegetables, "Carrot");
  Leek = Tree.Add(Vegetables, "Leek");
  Grains = Tree.Add(nullptr, "Grains");
  Widget = std::make_unique<THoloTreeWidget>();
  Widget->resize(320, 240);
  Widget->SetTree(&Tree);
  Widget->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget.get()));
  Widget->activateWindow();
  Widget->setFocus();
  Process();
}

void HostTest::TearDown() {
  Widget.reset();
  Process();
}

QPoint HostTest::LabelCenter(PHoloNode Node) {
  const TRect r = Tree.GetDisplayRect(Node, NoColumn, true);
  return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Scans the middle line of the row from the left and returns the centre of the first run with
// Part, away from its edges. A run from x = 10 to 18 gives 14.
QPoint HostTest::PointOn(PHoloNode Node, THTHitPosition Part) {
  const TRect row = Tree.GetDisplayRect(Node, NoColumn, false);
  const int y = (row.Top + row.Bottom) / 2;
  for (int x = row.Left; x < row.Right; ++x) {
    const THTHitInfo hit = Tree.GetHitTestInfoAt(x, y);
    if (hit.HitNode == Node && hit.HitPositions.Contains(Part)) {
      // the middle of the run of points with that part
      int end = x;
      while (end + 1 < row.Right && Tree.GetHitTestInfoAt(end + 1, y).HitPositions.Contains(Part)) ++end;
      return QPoint((x + end) / 2, y);
    }
  }
  return QPoint(-1, -1);
}

QImage HostTest::Grab() { return Widget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace holo::testing
