// The string-list views: one row per line, the memo, the name/value list
// and the numbered memo, their settings and columns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "contracts/framework/Exceptions.h"
#include "contracts/framework/RecordingCanvas.h"
#include "tests/support/PublishedSet.h"
#include "views/HoloStringList.h"

namespace holo::testing {
namespace {

// Each of these lines fails the build if its view loses a published member or makes OnGetText
// public.
static_assert(HasDisplayViewSet<THoloMemo>);
static_assert(HasDisplayViewSet<THoloList>);
static_assert(HasDisplayViewSet<THoloNumberedMemo>);

// Steps i times from the first top-level row: 0 gives the first one, and an index past the end
// gives null.
PHoloNode Row(TBaseHoloTree& tree, int i) {
  PHoloNode n = tree.GetFirstChild(nullptr);
  while (n && i-- > 0) n = tree.GetNextSibling(n);
  return n;
}

std::vector<String> Column(TCustomHoloStringTree& tree, TColumnIndex column) {
  std::vector<String> out;
  for (PHoloNode n = tree.GetFirstChild(nullptr); n; n = tree.GetNextSibling(n))
    out.push_back(tree.TextUTF8(n, column));
  return out;
}

// ---- settings ---------------------------------------------------------------------

using ViewFactory = std::function<std::unique_ptr<THoloMemo>()>;

struct ViewCase {
  const char* Name;
  ViewFactory Make;
  // GoogleTest finds this through the type and prints the case's name; without it a failure would
  // show the struct's raw bytes.
  friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.Name; }
};

// The views are held through THoloMemo pointers, so one test body serves them all, and destroying
// them relies on a virtual destructor there.
const ViewCase ViewCases[] = {
    {"Memo", [] { return std::make_unique<THoloMemo>(); }},
    {"List", [] { return std::unique_ptr<THoloMemo>(new THoloList()); }},
    {"NumberedMemo", [] { return std::unique_ptr<THoloMemo>(new THoloNumberedMemo()); }},
};

class ViewSettingsTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewSettingsTest, ConstructorSettings) {
  std::unique_ptr<THoloMemo> view = GetParam().Make();
  // An untouched string tree supplies the defaults, so the test need not repeat them.
  TCustomHoloStringTree plain;
  EXPECT_EQ(view->DefaultNodeHeight(), 13);
  EXPECT_EQ(view->Header().Height(), 17);
  const THTPaintOptions paint = view->TreeOptions().PaintOptions();
  EXPECT_TRUE(paint.Contains(poHideFocusRect));
  for (THTPaintOption o : {poShowButtons, poShowRoot, poShowTreeLines}) EXPECT_FALSE(paint.Contains(o)) << o;
  const THTPaintOptions touched{poHideFocusRect, poShowButtons, poShowRoot, poShowTreeLines};
  // The four options checked above are taken out of both sides; what is left must equal the
  // defaults, so another paint option changed by a constructor shows up here.
  EXPECT_EQ(paint - touched, plain.TreeOptions().PaintOptions() - touched);
  EXPECT_TRUE(view->TreeOptions().SelectionOptions().Contains(soFullRowSelect));
  EXPECT_TRUE(view->ParentColor());
  EXPECT_EQ(view->TextMargin(), 0);
  EXPECT_EQ(view->NodeDataSize(), plain.NodeDataSize());
  EXPECT_NE(dynamic_cast<TStringTreeOptions*>(&view->TreeOptions()), nullptr);
  ASSERT_NE(view->Lines(), nullptr);
  EXPECT_EQ(view->Lines()->Count(), 0);
  EXPECT_EQ(view->RootNodeCount(), 0u);  // empty lines: no rows
}

// These become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Views, ViewSettingsTest, ::testing::ValuesIn(ViewCases),
                         [](const auto& info) { return String(info.param.Name); });

TEST(MemoSettings, NoColumnsAndTheHeaderUntouched) {
  THoloMemo memo;
  TCustomHoloStringTree plain;
  EXPECT_EQ(memo.Header().Columns().Count(), 0);
  EXPECT_EQ(memo.Header().Options(), plain.Header().Options());
}

struct ColumnCase {
  const char* Name;
  ViewFactory Make;
  // Texts, Widths and Alignments are read with the same column index, so they need equal lengths.
  // The width at AutoSize is not compared.
  std::vector<const char*> Texts;
  std::vector<int> Widths;
  std::vector<TAlignment> Alignments;
  TColumnIndex AutoSize;
  friend void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.Name; }
};

const ColumnCase ColumnCases[] = {
    {"List", [] { return std::unique_ptr<THoloMemo>(new THoloList()); }, {"Name", "Value"}, {100, 100},
     {taLeftJustify, taLeftJustify}, 1},
    {"NumberedMemo", [] { return std::unique_ptr<THoloMemo>(new THoloNumberedMemo()); }, {"No", "", "Text"},
     {50, 10, 100}, {taRightJustify, taLeftJustify, taLeftJustify}, 2},
};

class ColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnsTest, HeaderColumns) {
  const ColumnCase& c = GetParam();
  std::unique_ptr<THoloMemo> view = c.Make();
  const THTHeader& header = view->Header();
  // Stops the test on a mismatch, since the loop reads the expected lists by column index.
  ASSERT_EQ(header.Columns().Count(), static_cast<int>(c.Texts.size()));
  for (int i = 0; i < header.Columns().Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WideToUTF8(header.Columns()[i]->Text()), c.Texts[static_cast<size_t>(i)]);
    EXPECT_EQ(header.Columns()[i]->Alignment(), c.Alignments[static_cast<size_t>(i)]);
    // The auto-size column takes whatever width the layout leaves it.
    if (i != c.AutoSize) {
      EXPECT_EQ(header.Columns()[i]->Width(), c.Widths[static_cast<size_t>(i)]);
    }
  }
  EXPECT_EQ(header.AutoSizeIndex(), c.AutoSize);
  EXPECT_TRUE(header.Options().Contains(hoAutoResize));
  EXPECT_TRUE(header.Options().Contains(hoVisible));
  const THTHeaderOptions added{hoAutoResize, hoVisible};
  // This also requires that neither added option belongs to DefaultHeaderOptions, as the left side
  // can contain neither.
  EXPECT_EQ(header.Options() - added, DefaultHeaderOptions);
}

INSTANTIATE_TEST_SUITE_P(Views, ColumnsTest, ::testing::ValuesIn(ColumnCases),
                         [](const auto& info) { return String(info.param.Name); });

// ---- following the lines -------------------------------------------------------------

TEST(MemoLines, RowsFollowTheLines) {
  // No call asks the view to refresh: Lines() hands out the memo's own list, and changing it
  // adjusts the number of rows at once.
  THoloMemo memo;
  memo.Lines()->Add("alpha");
  memo.Lines()->Add("beta");
  memo.Lines()->Add("gamma");
  ASSERT_EQ(memo.RootNodeCount(), 3u);
  EXPECT_THAT(Column(memo, NoColumn), ::testing::ElementsAre("alpha", "beta", "gamma"));
  memo.Lines()->Add("delta");
  EXPECT_EQ(memo.RootNodeCount(), 4u);
  EXPECT_EQ(memo.TextUTF8(Row(memo, 3), NoColumn), "delta");
  memo.Lines()->Delete(0);  // the last row goes, the others show the lines that moved up
  EXPECT_EQ(memo.RootNodeCount(), 3u);
  EXPECT_THAT(Column(memo, NoColumn), ::testing::ElementsAre("beta", "gamma", "delta"));
  memo.Lines()->Put(1, "GAMMA");  // a change in place shows on the next request
  EXPECT_EQ(memo.TextUTF8(Row(memo, 1), NoColumn), "GAMMA");
  memo.Lines()->Clear();
  EXPECT_EQ(memo.RootNodeCount(), 0u);
}

TEST(MemoLines, WritingLinesCopiesThem) {
  THoloMemo memo;
  TStringList* own = memo.Lines();
  TStringList source;
  source.Add("one");
  source.Add("two");
  memo.SetLines(&source);
  // SetLines fills the memo's existing list and keeps the object, so a pointer taken from Lines()
  // earlier still refers to the current lines.
  EXPECT_EQ(memo.Lines(), own);
  EXPECT_EQ(memo.RootNodeCount(), 2u);
  source.Add("three");
  source.Put(0, "changed");
  EXPECT_EQ(memo.RootNodeCount(), 2u);
  EXPECT_THAT(Column(memo, NoColumn), ::testing::ElementsAre("one", "two"));
  // A null list leaves the lines as they were; it does not clear them.
  memo.SetLines(nullptr);
  EXPECT_EQ(memo.Lines()->Count(), 2);
}

TEST(MemoLines, EveryColumnShowsTheLine) {
  THoloMemo memo;
  // The columns are there to prove that the memo ignores the column number: four requests per row,
  // NoColumn included, give the same line.
  for (int i = 0; i < 3; ++i) memo.Header().Columns().Add()->SetWidth(80);
  memo.Lines()->SetText("first\nsecond\n");
  for (TColumnIndex c : {NoColumn, 0, 1, 2}) {
    SCOPED_TRACE(c);
    EXPECT_THAT(Column(memo, c), ::testing::ElementsAre("first", "second"));
  }
}

TEST(MemoLines, PaintShowsEveryLineInItsRow) {
  THoloMemo memo;
  memo.SetClientSize(300, 200);
  // The final line break ends the second line and does not begin a third, so two rows are
  // expected.
  memo.Lines()->SetText("first line\nsecond line\n");
  TRecordingCanvas canvas;
  memo.Paint(canvas);
  const auto texts = canvas.CallsOf(ccTextRect);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].TextUTF8(), "first line");
  EXPECT_EQ(texts[1].TextUTF8(), "second line");
  EXPECT_LT(texts[0].P1.Y, texts[1].P1.Y);
  EXPECT_EQ(texts[1].P1.Y - texts[0].P1.Y, 13);  // the memo's row height
}

// ---- the name/value list ------------------------------------------------------------

struct SplitCase {
  const char* Line;
  const char* Name;
  const char* Value;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.Line << '"'; }
};

class ListSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ListSplitTest, SplitsAtTheFirstEqualsSign) {
  THoloList list;
  // This line puts the tested one at index 1, so a view that read the first line for each row
  // would fail.
  list.Lines()->Add("before=1");
  list.Lines()->Add(GetParam().Line);
  PHoloNode row = Row(list, 1);
  EXPECT_EQ(list.TextUTF8(row, 0), GetParam().Name);
  EXPECT_EQ(list.TextUTF8(row, 1), GetParam().Value);
  EXPECT_EQ(list.Text(row, 2), list.DefaultText());  // no third column: the text passed in
  EXPECT_EQ(list.Text(row, NoColumn), list.DefaultText());
}

// A missing sign and an empty value differ: "no sign here" gives n/a as its value, while "ends="
// gives an empty one. In "a=b=c" the second sign stays in the value, b=c. The Cyrillic case checks
// the split with multi-byte characters.
INSTANTIATE_TEST_SUITE_P(Lines, ListSplitTest,
                         ::testing::Values(SplitCase{"key=value", "key", "value"},
                                           SplitCase{"a=b=c", "a", "b=c"},
                                           SplitCase{"no sign here", "no sign here", "n/a"},
                                           SplitCase{"=starts", "", "starts"}, SplitCase{"ends=", "ends", ""},
                                           SplitCase{"", "", "n/a"}, SplitCase{"ключ=значение", "ключ", "значение"}));

// ---- the numbered memo -----------------------------------------------------------------

TEST(NumberedMemo, NumbersFromZeroSpacerAndLine) {
  THoloNumberedMemo memo;
  memo.Lines()->SetText("red\ngreen\nblue\n");
  // The number is the row's index as it is, not the index plus one, so three lines give 0, 1 and
  // 2.
  EXPECT_THAT(Column(memo, 0), ::testing::ElementsAre("0", "1", "2"));
  EXPECT_THAT(Column(memo, 1), ::testing::ElementsAre("", "", ""));
  EXPECT_THAT(Column(memo, 2), ::testing::ElementsAre("red", "green", "blue"));
  EXPECT_EQ(memo.Text(Row(memo, 0), 3), memo.DefaultText());
}

TEST(NumberedMemo, PaintShowsHeaderNumbersAndLines) {
  THoloNumberedMemo memo;
  memo.SetClientSize(400, 200);
  memo.Lines()->SetText("red\ngreen\nblue\n");
  TRecordingCanvas canvas;
  memo.Paint(canvas);
  // The matcher ignores order and extra texts. The header's No and Text appear without further
  // setup, because the constructor makes the header visible.
  EXPECT_THAT(canvas.Texts(), ::testing::IsSupersetOf({"No", "Text", "0", "1", "2", "red", "green", "blue"}));
}

// ---- rows beyond the lines ----------------------------------------------------------------

TEST(RowsBeyondTheLines, MemoShowsErrorTheOthersRaiseTheListError) {
  THoloMemo memo;
  memo.Lines()->Add("only");
  // Setting the row count directly gives a second row that has no line behind it.
  memo.SetRootNodeCount(2);
  EXPECT_EQ(memo.TextUTF8(Row(memo, 0), 0), "only");
  EXPECT_EQ(memo.TextUTF8(Row(memo, 1), 0), "error");

  THoloList list;
  list.Lines()->Add("a=b");
  list.SetRootNodeCount(2);
  // Even column 5 raises, although ListSplitTest expects the default text for a column past the
  // second when the line exists: the line is fetched before the column is considered.
  for (TColumnIndex c : {0, 1, 5}) EXPECT_THROW(list.Text(Row(list, 1), c), EListError) << c;

  THoloNumberedMemo numbered;
  numbered.Lines()->Add("x");
  numbered.SetRootNodeCount(2);
  // The number comes from the row index alone and needs no line; the text column reads the lines
  // and raises.
  EXPECT_EQ(numbered.TextUTF8(Row(numbered, 1), 0), "1");
  EXPECT_THROW(numbered.Text(Row(numbered, 1), 2), EListError);
}

// ---- the text provider ---------------------------------------------------------------------

class UpperMemo : public THoloMemo {
 public:
  void MyGetText(TBaseHoloTree* Sender, PHoloNode Node, TColumnIndex Column, THSTTextType TextType,
                 WideString& Text) override {
    // The inherited version runs first and puts the line into Text; the next step then changes it
    // in place. In the other order the line would overwrite the change.
    THoloMemo::MyGetText(Sender, Node, Column, TextType, Text);
    Text = UTF8ToWide(UpperCase(WideToUTF8(Text)));
  }
};

// Asks for the text directly and through a paint, since both must go through the overridden
// method.
TEST(TextProvider, ADescendantReplacesTheTextWithoutTouchingTheEvent) {
  UpperMemo memo;
  memo.Lines()->Add("quiet");
  EXPECT_EQ(memo.TextUTF8(Row(memo, 0), 0), "QUIET");
  TRecordingCanvas canvas;
  memo.Paint(canvas);
  EXPECT_THAT(canvas.Texts(), ::testing::Contains("QUIET"));
}

}  // namespace
}  // namespace holo::testing
