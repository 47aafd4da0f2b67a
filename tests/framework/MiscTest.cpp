/*
 * Checks the input dialog hook, the component registry, colour and rectangle helpers, the
 * recording canvas and the scope guard. The dialog provider and the registry are shared by the
 * whole process, so their tests put the earlier provider back or clear the registry at the end.
 * The canvas test sets Brush, Font and Pen before it draws, because a recorded call carries the
 * state in force at that moment.
 */
#include <gtest/gtest.h>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/Graphics.h"
#include "contracts/framework/InputDialog.h"
#include "contracts/framework/RecordingCanvas.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo::testing {

TEST(InputDialog, WithoutAProviderTheAnswerIsCancelled) {
  auto previous = SetInputQueryProvider(nullptr);
  String value = "keep";
  EXPECT_FALSE(InputQuery("Caption", "Prompt", value));
  EXPECT_EQ(value, "keep");
  SetInputQueryProvider(previous);
}

TEST(InputDialog, ScriptedProviderSeesCaptionPromptAndValue) {
  std::vector<String> seen;
  auto previous = SetInputQueryProvider([&](const String& c, const String& p, String& v) {
    // The copy is taken before v is overwritten, so seen holds "initial" and not "typed".
    seen = {c, p, v};
    if (v == "no") return false;
    v = "typed";
    return true;
  });
  String value = "initial";
  EXPECT_TRUE(InputQuery("New element", "Name:", value));
  EXPECT_EQ(value, "typed");
  EXPECT_EQ(seen, (std::vector<String>{"New element", "Name:", "initial"}));
  String refused = "no";
  EXPECT_FALSE(InputQuery("c", "p", refused));
  EXPECT_EQ(refused, "no");  // a cancelled dialog leaves the value alone
  SetInputQueryProvider(previous);
}

namespace {
// Two sibling classes let the dynamic_cast below tell which of them the registry created.
class TWidget : public TComponent {
 public:
  using TComponent::TComponent;
};
class TGadget : public TComponent {
 public:
  using TComponent::TComponent;
};
}  // namespace

TEST(ClassRegistry, RegisterComponentsRecordsPaletteEntriesInOrder) {
  // The exact comparison below would fail on entries left by earlier registrations.
  ClearRegistry();
  RegisterComponents("Holo Controls", {ComponentClass<TWidget>("TWidget"), ComponentClass<TGadget>("TGadget")});
  // The same C++ class goes in under a second name, so entries follow the given name and not the
  // type.
  RegisterComponents("Other", {ComponentClass<TGadget>("TThird")});
  EXPECT_EQ(PaletteEntries(), (std::vector<TPaletteEntry>{
                                  {"Holo Controls", "TWidget"}, {"Holo Controls", "TGadget"}, {"Other", "TThird"}}));
  const TComponentClass* c = FindComponentClass("TGadget");
  ASSERT_NE(c, nullptr);
  TComponent owner;
  TComponent* made = c->Create(&owner);
  EXPECT_NE(dynamic_cast<TGadget*>(made), nullptr);
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_EQ(PalettePageOf("TWidget"), "Holo Controls");
  EXPECT_EQ(FindComponentClass("TMissing"), nullptr);
  ClearRegistry();
  EXPECT_TRUE(PaletteEntries().empty());
}

TEST(Graphics, ColoursAndSystemColours) {
  EXPECT_EQ(clWhite, 0x00FFFFFFu);
  EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);  // lowest byte red
  EXPECT_TRUE(IsSystemColor(clBtnShadow));
  // The set top bit keeps this apart from an RGB value, whose three bytes fill only the low 24
  // bits.
  EXPECT_EQ(clBtnShadow, 0x80000010u);
  EXPECT_FALSE(IsSystemColor(clRed));
  TRecordingCanvas canvas;
  EXPECT_EQ(canvas.ResolveColor(clWindow), clWhite);
  EXPECT_EQ(canvas.ResolveColor(clRed), clRed);
  EXPECT_EQ(IntersectRect(Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)), Rect(5, 5, 10, 10));
  // Plain max and min would give left 2 and right 1 here; such an inverted result must count as
  // empty.
  EXPECT_TRUE(IntersectRect(Rect(0, 0, 1, 1), Rect(2, 2, 3, 3)).IsEmpty());
}

TEST(RecordingCanvas, RecordsCallsWithTheStateAtTheTime) {
  TRecordingCanvas canvas;
  canvas.Brush.Color = clRed;
  canvas.FillRect(Rect(0, 0, 10, 10));
  canvas.Brush.Style = bsClear;
  canvas.FillRect(Rect(0, 0, 10, 10));  // a clear brush paints nothing
  canvas.Font.SetStyle(TFontStyles{fsItalic});
  canvas.Font.SetColor(clBlue);
  canvas.TextRect(Rect(0, 0, 50, 13), 2, 0, u"h\u00E9\U0001F600");
  canvas.Pen.Style = psDot;
  canvas.MoveTo(1, 1);
  canvas.LineTo(1, 9);
  // Five drawing calls leave three records: the clear fill paints nothing and MoveTo only sets
  // where the line starts. The assertion also guards the indexing below.
  ASSERT_EQ(canvas.Calls().size(), 3u);
  EXPECT_EQ(canvas.Calls()[0].BrushColor, clRed);
  const TCanvasCall& text = canvas.Calls()[1];
  EXPECT_EQ(text.Kind, ccTextRect);
  EXPECT_EQ(text.TextUTF8(), "h\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(text.FontStyle.Contains(fsItalic));
  EXPECT_EQ(text.FontColor, clBlue);
  EXPECT_EQ(canvas.Calls()[2].P2, Point(1, 9));
  EXPECT_EQ(canvas.Calls()[2].PenStyle, psDot);
  // Width counts code points: the text has four UTF-16 units, as the last character is a surrogate
  // pair, but measures three character widths.
  EXPECT_EQ(canvas.TextWidth(WideString(u"h\u00E9\U0001F600")), 3 * TRecordingCanvas::CharWidth);
  EXPECT_EQ(canvas.Texts(), (std::vector<String>{"h\xC3\xA9\xF0\x9F\x98\x80"}));
}

TEST(ScopeGuard, ReleasesWhenAnExceptionPasses) {
  int depth = 0;
  struct Counter {
    int* d;
    void Begin() { ++*d; }
    void End() { --*d; }
  } counter{&depth};
  try {
    // Begin runs here and End when bracket is destroyed. It needs a name, since a discarded
    // temporary would be destroyed at the semicolon and depth would already be 0 again.
    auto bracket = Bracket(counter, &Counter::Begin, &Counter::End);
    EXPECT_EQ(depth, 1);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(depth, 0);
}

}  // namespace holo::testing
