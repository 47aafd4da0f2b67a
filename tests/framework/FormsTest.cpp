// Published-property descriptions and form files, on a small widget class
// with one property of every kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "contracts/framework/Graphics.h"
#include "tests/framework/FormTestKit.h"

namespace holo {
namespace {

// The order counts: Describe lists the member names by position, so a member added or moved here
// must be added or moved there too.
enum TWidgetMode { wmOff, wmSlow, wmFast };
enum TWidgetOption { woA, woB, woC };
using TWidgetOptions = TSet<TWidgetOption, 8>;

class TWidgetItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  String ClassName() const override { return "TWidgetItem"; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  int Weight() const { return FWeight; }
  void SetWeight(int v) { FWeight = v; }

 private:
  String FCaption;
  int FWeight = 1;
};

// Carries a property of each kind and records how the form reader treats it. The setters of its
// own values go through Note, and Loaded keeps a snapshot, so a test can tell afterwards whether
// values arrived while loading and in which order.
class TWidget : public TComponent {
 public:
  // Widgets alive in the whole process, descendants included, since the constructor and destructor
  // here run for them too. Tests compare differences, not the absolute value.
  static inline int Alive = 0;
  explicit TWidget(TComponent* AOwner) : TComponent(AOwner), FItems(CollectionItemClass<TWidgetItem>()) { ++Alive; }
  ~TWidget() override { --Alive; }
  String ClassName() const override { return "TWidget"; }

  int Count() const { return FCount; }
  // The comma runs Note before the assignment, in this and the following one-line setters. A new
  // setter needs the same call, or the loading check cannot see it.
  void SetCount(int v) { Note(), FCount = v; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { Note(), FFlag = v; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { Note(), FCaption = v; }
  TWidgetMode Mode() const { return FMode; }
  void SetMode(TWidgetMode v) { Note(), FMode = v; }
  TWidgetOptions Options() const { return FOptions; }
  void SetOptions(TWidgetOptions v) { Note(), FOptions = v; }
  TColor Tint() const { return FTint; }
  void SetTint(TColor v) { Note(), FTint = v; }
  TFont* Font() { return &FFont; }
  TStringList* Lines() { return &FLines; }
  TCollection* Items() { return &FItems; }
  TWidget* Buddy() const { return FBuddy; }
  void SetBuddy(TWidget* v) { Note(), FBuddy = v; }
  const String& Prefix() const { return FPrefix; }
  void SetPrefix(const String& v) { Note(), FPrefix = v; }
  // Only meaningful once Prefix is known: remembers the prefix it met.
  const String& Body() const { return FBody; }
  // Copies the prefix as it is at this moment. If Body were applied before Prefix, FBodyMetPrefix
  // would stay empty, which is how a test sees the order of application.
  void SetBody(const String& v) {
    Note();
    FBody = v;
    FBodyMetPrefix = FPrefix;
  }
  int ReadOnlyCount() const { return 7; }

  std::function<void(TWidget* Sender, int& Value)> OnPing;

  int LoadedCount = 0;
  // The buddy as it was when Loaded ran. FBuddy alone could not show whether the reference was
  // resolved before or after that call.
  TWidget* BuddyAtLoaded = nullptr;
  String FBodyMetPrefix;
  int SettersOutsideLoading = 0;

 protected:
  void Loaded() override {
    ++LoadedCount;
    BuddyAtLoaded = FBuddy;
  }

 private:
  // Direct calls from a test count as well, so the counter says something about the reader only on
  // widgets that the reader made and no test has changed since.
  void Note() {
    if (!ComponentState().Contains(csLoading)) ++SettersOutsideLoading;
  }
  int FCount = 0;
  bool FFlag = true;
  String FCaption;
  TWidgetMode FMode = wmSlow;
  TWidgetOptions FOptions{woA};
  TColor FTint = clWindow;
  TFont FFont;
  TStringList FLines;
  TCollection FItems;
  TWidget* FBuddy = nullptr;
  String FPrefix;
  String FBody;
};

// Described with TWidget as its base, so its list holds the inherited properties and then Extra.
class TBigWidget : public TWidget {
 public:
  using TWidget::TWidget;
  String ClassName() const override { return "TBigWidget"; }
  int Extra() const { return FExtra; }
  void SetExtra(int v) { FExtra = v; }

 private:
  int FExtra = 0;
};

// A widget whose nested font names a type nobody described.
class TOddWidget : public TWidget {
 public:
  using TWidget::TWidget;
  String ClassName() const override { return "TOddWidget"; }
};

class TGadget : public TComponent {
 public:
  using TComponent::TComponent;
  String ClassName() const override { return "TGadget"; }
};

// Runs before each test of the fixture, so the same names are registered again and again in one
// process, and registering must accept that.
void Describe() {
  RegisterClass(ComponentClass<TWidget>("TWidget"));
  RegisterClass(ComponentClass<TBigWidget>("TBigWidget"));
  RegisterClass(ComponentClass<TGadget>("TGadget"));
  RegisterClass(ComponentClass<TOddWidget>("TOddWidget"));
  // Names no base class, so Font is the one property described here. Its type name has no
  // description on purpose, which the writer must refuse.
  TPropertyList<TOddWidget>("TOddWidget").Object("Font", "TNoSuchType", &TWidget::Font, pkFont).Register();
  TPropertyList<TWidgetItem>("TWidgetItem")
      .Str("Caption", &TWidgetItem::Caption, &TWidgetItem::SetCaption)
      .Integer("Weight", &TWidgetItem::Weight, &TWidgetItem::SetWeight)
      .Register();
  // Default and Deferred apply to the property named just before them, so they must stay directly
  // behind it. Default takes the value as a number, hence 1 for a Flag that starts true. Body
  // stands before Prefix but is deferred, so the published order and the order of application
  // differ for this pair.
  TPropertyList<TWidget>("TWidget")
      .Integer("Count", &TWidget::Count, &TWidget::SetCount)
      .Default(0)
      .Boolean("Flag", &TWidget::Flag, &TWidget::SetFlag)
      .Default(1)
      .Str("Caption", &TWidget::Caption, &TWidget::SetCaption)
      .Enum("Mode", &TWidget::Mode, &TWidget::SetMode, {"wmOff", "wmSlow", "wmFast"})
      .Default(wmSlow)
      .Set("Options", &TWidget::Options, &TWidget::SetOptions, {"woA", "woB", "woC"})
      .Color("Tint", &TWidget::Tint, &TWidget::SetTint)
      .Object("Font", "TFont", &TWidget::Font, pkFont)
      .Strings("Lines", &TWidget::Lines)
      .Collection("Items", "TWidgetItem", &TWidget::Items)
      .Reference<TWidget>("Buddy", "TWidget", &TWidget::Buddy, &TWidget::SetBuddy)
      .Str("Body", &TWidget::Body, &TWidget::SetBody)
      .Deferred()
      .Str("Prefix", &TWidget::Prefix, &TWidget::SetPrefix)
      .ReadOnlyInteger("ReadOnlyCount", &TWidget::ReadOnlyCount)
      .Event("OnPing", &TWidget::OnPing)
      .Register();
  TPropertyList<TBigWidget>("TBigWidget", "TWidget")
      .Integer("Extra", &TBigWidget::Extra, &TBigWidget::SetExtra)
      .Register();
  // Has no properties, but is needed as a registered class that is not a TWidget, for the
  // reference of the wrong class.
  TPropertyList<TGadget>("TGadget").Register();
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Describe();
    FAliveBefore = TWidget::Alive;
  }
  // Runs while FRoot and FLoaded still own their widgets, so those are subtracted first. With 5
  // alive before, 8 now and 3 found in the two trees, the result is 0; a widget that no tree holds
  // makes it positive.
  void TearDown() override { EXPECT_EQ(TWidget::Alive - FAliveBefore - Live(), 0) << "widgets leaked"; }
  // Counts the widgets below c at any depth, but not c itself. For a root with A and B, where B
  // owns Inner, it gives (1 + 0) + (1 + 1) = 3. Components that are not widgets add nothing
  // themselves but are still searched.
  static int LiveIn(const TComponent& c) {
    int n = 0;
    for (int i = 0; i < c.ComponentCount(); ++i)
      n += (dynamic_cast<TWidget*>(c.Components(i)) != nullptr) + LiveIn(*c.Components(i));
    return n;
  }
  int Live() const { return LiveIn(FRoot) + LiveIn(FLoaded); }
  // The owner frees the widget, so callers keep the pointer only to look at it or change it.
  TWidget* MakeWidget(const String& name, TComponent& owner) {
    auto* w = new TWidget(&owner);
    w->SetName(name);
    return w;
  }
  // Forms are mostly written from FRoot and read into FLoaded. With two roots, a copy can keep the
  // names of its original without a clash.
  TComponent FRoot;
  TComponent FLoaded;
  TFormMethods FMethods;
  int FAliveBefore = 0;
};

TEST_F(FormsTest, DescendantsExtendTheirBaseListInOrder) {
  auto base = PublishedProperties("TWidget");
  auto big = PublishedProperties("TBigWidget");
  ASSERT_EQ(big.size(), base.size() + 1);
  // Compares pointers: a descendant shares the very descriptions of its base instead of holding
  // copies.
  for (size_t i = 0; i < base.size(); ++i) EXPECT_EQ(big[i], base[i]);
  EXPECT_EQ(big.back()->Name, "Extra");
  EXPECT_EQ(FindPublishedProperty("TBigWidget", "Mode")->Kind, pkEnumeration);
  EXPECT_EQ(FindPublishedProperty("TBigWidget", "Nope"), nullptr);
  EXPECT_EQ(PropertyDefaultText("TWidget", *FindPublishedProperty("TWidget", "Mode")), "wmSlow");
  EXPECT_EQ(PropertyDefaultText("TWidget", *FindPublishedProperty("TWidget", "Tint")), "$80000005");
  // Options and Tint declare no default in Describe, yet one is expected: the value their fields
  // start with.
  EXPECT_EQ(PropertyDefaultText("TWidget", *FindPublishedProperty("TWidget", "Options")), "[woA]");
}

TEST_F(FormsTest, APackageListingShowsNameTypeAccessAndDefault) {
  auto rows = ListPublishedProperties("TBigWidget");
  ASSERT_EQ(rows.size(), PublishedProperties("TBigWidget").size());
  auto row = [&](const String& name) {
    for (const auto& r : rows)
      if (r.Name == name) return r;
    // An empty row for an unknown name makes the comparison fail with readable output instead of
    // ending the test.
    return TPublishedPropertyRow{};
  };
  EXPECT_EQ(row("Mode"), (TPublishedPropertyRow{"Mode", "enumeration", "read/write", "wmSlow"}));
  EXPECT_EQ(row("Flag"), (TPublishedPropertyRow{"Flag", "Boolean", "read/write", "True"}));
  EXPECT_EQ(row("ReadOnlyCount"), (TPublishedPropertyRow{"ReadOnlyCount", "integer", "read", "7"}));
  EXPECT_EQ(row("Buddy"), (TPublishedPropertyRow{"Buddy", "component reference TWidget", "read/write", ""}));
  EXPECT_EQ(rows.back().Name, "Extra");
  EXPECT_TRUE(ListPublishedProperties("TNoSuchClass").empty());
}

TEST_F(FormsTest, DescriptionsOfAnOwnerAreForgottenWithIt) {
  // Only the address matters, as the identity of an owner; the number is not used.
  int owner = 0;
  {
    // Descriptions registered while the scope lives get this owner. The block must close before
    // TFreeGadget is registered, or that one would be forgotten too.
    TDescriptionOwnerScope scope(&owner);
    TPropertyList<TGadget>("TOwnedGadget").Register();
  }
  TPropertyList<TGadget>("TFreeGadget").Register();
  ASSERT_NE(FindClassDescription("TOwnedGadget"), nullptr);
  EXPECT_EQ(FindClassDescription("TOwnedGadget")->Owner, &owner);
  EXPECT_EQ(FindClassDescription("TFreeGadget")->Owner, nullptr);
  ForgetPublishedPropertiesOf(&owner);
  EXPECT_EQ(FindClassDescription("TOwnedGadget"), nullptr);
  EXPECT_NE(FindClassDescription("TFreeGadget"), nullptr);
  EXPECT_NE(FindClassDescription("TWidget"), nullptr);
}

TEST_F(FormsTest, DeclaredDefaultsAreWhatANewWidgetHas) {
  TWidget w(nullptr);
  // Properties without a declared default are skipped here. A declared one that differed from the
  // constructor's value would be misleading to the writer, which leaves defaults out of the text.
  for (const TPropInfo* p : PublishedProperties("TWidget"))
    if (p->Default) {
      EXPECT_EQ(p->Get(w), *p->Default) << p->Name;
    }
}

TEST_F(FormsTest, ANewWidgetWritesNoProperty) {
  MakeWidget("W1", FRoot);
  // ReadOnlyCount is 7, not zero, and still must not show up, as a reader could not set it.
  EXPECT_EQ(WriteFormText(FRoot), "# Holo form\ncomponent W1: TWidget\nend\n");
}

TEST_F(FormsTest, EveryPropertyRoundTripsInPublishedOrder) {
  // Made first, so it is the first component SetEveryProperty finds when it looks for a target for
  // W1's reference.
  TWidget* buddy = MakeWidget("Buddy1", FRoot);
  TWidget* w = MakeWidget("W1", FRoot);
  std::vector<String> refused = formtest::SetEveryProperty(*w, "TWidget", FRoot, FMethods, {});
  // The message is built only on failure, so front is not called on an empty list.
  EXPECT_TRUE(refused.empty()) << refused.front();
  // SetEveryProperty leaves collections to its caller. One item gets a weight and the other a
  // caption with a line break, so each differs from a new item in another property.
  w->Items()->Add();
  static_cast<TWidgetItem*>(w->Items()->Add())->SetCaption("second\nline");
  static_cast<TWidgetItem*>(w->Items()->Items(0))->SetWeight(5);
  w->SetBuddy(buddy);
  String text = WriteFormText(FRoot);

  // Needs the same FMethods, where SetEveryProperty registered the handler as TWidget_OnPing;
  // without it the event could not be bound by name.
  auto top = ReadFormText(text, FLoaded, &FMethods, "w.form");
  ASSERT_EQ(top.size(), 2u);
  auto* w2 = dynamic_cast<TWidget*>(FLoaded.FindComponent("W1"));
  ASSERT_NE(w2, nullptr);
  formtest::ExpectSamePublished(*w, *w2, "TWidget");
  EXPECT_EQ(w2->Buddy(), FLoaded.FindComponent("Buddy1"));
  EXPECT_EQ(WriteFormText(FLoaded), text) << "a read form writes the same text again";

  // The written properties follow the published order, and every written
  // one differs from its default.
  std::vector<String> order;
  for (const TPropInfo* p : PublishedProperties("TWidget")) order.push_back(p->Name);
  size_t at = 0;
  // WrittenPaths looks only at the first component block, and Buddy1 is written before W1, so the
  // text is cut to start at W1.
  String block = text.substr(text.find("component W1"));
  for (const String& path : formtest::WrittenPaths(block)) {
    // A path that is itself a published name stays whole. One into a nested object, such as
    // Font.Something, is reduced to Font, because the order is kept per published property.
    String head = std::find(order.begin(), order.end(), path) != order.end() ? path : path.substr(0, path.find('.'));
    // The search starts at the last position found, not one past it, so several paths under Font
    // may match the same entry. A property written too early leaves a later one with nothing to
    // find, and the search ends at end().
    auto it = std::find(order.begin() + static_cast<long>(at), order.end(), head);
    ASSERT_NE(it, order.end()) << path << " out of published order";
    at = static_cast<size_t>(it - order.begin());
  }
  EXPECT_EQ(text.find("ReadOnlyCount"), String::npos);
}

TEST_F(FormsTest, ReadingSetsTheLoadingStateResolvesForwardReferencesAndCallsLoadedOnce) {
  // A names B before B exists, and B names A back, so the references cannot be resolved line by
  // line. Body comes before Prefix to test deferring, and Inner tests a component inside another.
  const String text = "component A: TWidget\n"
                      "  Count = 4\n"
                      "  Buddy = B\n"
                      "  Body = \"text\"\n"
                      "  Prefix = \"p:\"\n"
                      "end\n"
                      "component B: TWidget\n"
                      "  Buddy = A\n"
                      "  component Inner: TWidget\n"
                      "    Caption = \"inner\"\n"
                      "  end\n"
                      "end\n";
  auto top = ReadFormText(text, FLoaded, &FMethods, "refs.form");
  // Only the outermost components are returned; Inner is reached through its owner B.
  ASSERT_EQ(top.size(), 2u);
  auto* a = static_cast<TWidget*>(top[0]);
  auto* b = static_cast<TWidget*>(top[1]);
  auto* inner = dynamic_cast<TWidget*>(b->FindComponent("Inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Owner(), b);
  EXPECT_EQ(a->Owner(), &FLoaded);
  for (TWidget* w : {a, b, inner}) {
    EXPECT_EQ(w->LoadedCount, 1) << w->Name();
    // Also covers the late steps: resolved references and deferred properties must be set before
    // the loading state ends.
    EXPECT_EQ(w->SettersOutsideLoading, 0) << w->Name();
    EXPECT_FALSE(w->ComponentState().Contains(csLoading));
  }
  EXPECT_EQ(a->BuddyAtLoaded, b) << "references are resolved before Loaded";
  EXPECT_EQ(b->BuddyAtLoaded, a);
  EXPECT_EQ(a->FBodyMetPrefix, "p:") << "a deferred property is applied after the others";
  EXPECT_EQ(inner->Caption(), "inner");
}

TEST_F(FormsTest, EventsAreBoundByMethodNameAndWrittenBack) {
  int pinged = 0;
  // The function type is spelled out to match OnPing exactly, as a bare lambda has a type of its
  // own. It captures a local of this test, while the widget lives on in FLoaded, so OnPing must
  // not be called after the test body.
  FMethods.Add("Pinged", std::function<void(TWidget*, int&)>([&](TWidget*, int& v) { pinged += v; }));
  auto top = ReadFormText("component W: TWidget\n  OnPing = Pinged\nend\n", FLoaded, &FMethods);
  auto* w = static_cast<TWidget*>(top[0]);
  int three = 3;
  ASSERT_TRUE(w->OnPing);
  w->OnPing(w, three);
  EXPECT_EQ(pinged, 3);
  EXPECT_NE(WriteFormText(FLoaded).find("  OnPing = Pinged\n"), String::npos);
  // A handler assigned in code has no name and is not stored.
  auto* plain = MakeWidget("Plain", FRoot);
  plain->OnPing = [](TWidget*, int&) {};
  EXPECT_EQ(WriteFormText(FRoot).find("OnPing"), String::npos);
}

TEST_F(FormsTest, LongTextsAndStringListsStayOneValuePerLine) {
  TWidget* w = MakeWidget("W", FRoot);
  // The space after \x01 is needed: a hex escape takes all the hex digits that follow, so the e of
  // end would become part of it.
  w->SetCaption("line one\nline \"two\"\n\x01 end");
  w->Lines()->Add("a");
  w->Lines()->Add("b \\ c");
  String text = WriteFormText(FRoot);
  // The text is split after each line break, and the pieces follow on lines indented by four
  // spaces: two pieces end in \n and the last holds the rest. Quotes and the control character are
  // escaped, so no piece spans two lines.
  EXPECT_NE(text.find("  Caption = \"line one\\n\"\n    \"line \\\"two\\\"\\n\"\n    \"\\x01 end\"\n"), String::npos)
      << text;
  EXPECT_NE(text.find("  Lines = (\n    \"a\"\n    \"b \\\\ c\"\n  )\n"), String::npos) << text;
  auto top = ReadFormText(text, FLoaded);
  formtest::ExpectSamePublished(*w, *top[0], "TWidget");
}

TEST_F(FormsTest, FilesCarryTheirNameIntoErrors) {
  // The process id keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("holo_forms_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  String file = (dir / "one.form").string();
  MakeWidget("W", FRoot)->SetCount(12);
  WriteFormFile(file, FRoot);
  auto top = ReadFormFile(file, FLoaded);
  EXPECT_EQ(static_cast<TWidget*>(top[0])->Count(), 12);
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before it is read again.
  std::ofstream(file) << "component X: TWidget\n  Count = \"no\"\nend\n";
  try {
    ReadFormFile(file, FLoaded);
    ADD_FAILURE() << "no error";
  } catch (const EFormError& e) {
    EXPECT_EQ(e.FileName(), file);
    EXPECT_EQ(String(e.what()), file + ":2: property Count: expected a value of type integer");
  }
  EXPECT_THROW(ReadFormFile((dir / "missing.form").string(), FLoaded), EFormError);
  std::filesystem::remove_all(dir);
}

// One bad text and the error it must give. Line counts from 1. Property is empty when the fault
// lies in the component or the line as a whole and not in one property's value.
struct TBadForm {
  const char* Name;
  String Text;
  int Line;
  String Property;
  String Reason;  // a part of the reason
};

TEST_F(FormsTest, BadInputNamesFileLineAndPropertyAndLeavesNothingAlive) {
  // Serves twice: its name is the one already taken in the root, and as the single component of
  // FLoaded it shows that a failed read neither adds nor removes anything.
  MakeWidget("Existing", FLoaded);
  const String ok = "component Good: TWidget\n  Count = 1\nend\n";
  // 50 shifted left by 20 is 52428800 bytes, well over the limit of 16777216 that the error names.
  String huge = "component Big: TWidget\n  Caption = \"" + String(50u << 20, 'x') + "\"\nend\n";
  // Truncated texts are reported at their last line: three lines of ok plus two more give 5. A bad
  // reference is reported at the line that names it, although the search for its target may have
  // to wait until all components are read.
  const std::vector<TBadForm> rows = {
      {"unknown class", ok + "component X: TNoSuchThing\nend\n", 4, "", "unknown class TNoSuchThing"},
      {"unknown property", ok + "component X: TWidget\n  Colour = 3\nend\n", 5, "Colour", "unknown property"},
      {"unknown nested property", "component X: TWidget\n  Font.Weight = 3\nend\n", 2, "Font.Weight",
       "unknown property of TFont"},
      {"string for integer", "component X: TWidget\n  Count = \"3\"\nend\n", 2, "Count", "type integer"},
      {"integer for Boolean", "component X: TWidget\n  Flag = 1\nend\n", 2, "Flag", "type Boolean"},
      {"integer out of range", "component X: TWidget\n  Count = 99999999999\nend\n", 2, "Count", "out of range"},
      {"unknown enumeration member", "component X: TWidget\n  Mode = wmWarp\nend\n", 2, "Mode",
       "\"wmWarp\" is not a member"},
      {"unknown set member", "component X: TWidget\n  Options = [woA, woZ]\nend\n", 2, "Options",
       "\"woZ\" is not a member"},
      {"missing reference", ok + "component X: TWidget\n  Buddy = Nobody\nend\n", 5, "Buddy",
       "no component named Nobody"},
      {"reference of the wrong class", "component G: TGadget\nend\ncomponent X: TWidget\n  Buddy = G\nend\n", 4,
       "Buddy", "G is a TGadget, not a TWidget"},
      {"unbound method", "component X: TWidget\n  OnPing = Nowhere\nend\n", 2, "OnPing", "no method named Nowhere"},
      {"read-only property", "component X: TWidget\n  ReadOnlyCount = 3\nend\n", 2, "ReadOnlyCount", "read-only"},
      {"duplicate name", ok + "component Good: TWidget\nend\n", 4, "", "already exists"},
      {"name taken in the root", "component Existing: TWidget\nend\n", 1, "", "already exists"},
      {"malformed line", "component X: TWidget\n  Count 3\nend\n", 2, "", "expected \"Property = value\""},
      {"malformed set", "component X: TWidget\n  Options = [woA\nend\n", 2, "Options", "must end with"},
      {"bad escape", "component X: TWidget\n  Caption = \"a\\qb\"\nend\n", 2, "Caption", "unknown escape"},
      {"truncated in a string", ok + "component X: TWidget\n  Caption = \"abc", 5, "Caption", "unterminated string"},
      {"truncated in a component", ok + "component X: TWidget\n  Count = 2\n", 5, "", "missing \"end\""},
      {"truncated in a list", "component X: TWidget\n  Lines = (\n    \"a\"\n", 3, "Lines", "missing \")\""},
      {"truncated in a collection", "component X: TWidget\n  Items = <\n    item\n", 3, "Items", "missing \"end\""},
      {"item without parent", "component X: TWidget\n  Items = <\n    item 1\n    end\n  >\nend\n", 3, "Items",
       "no parent item"},
      {"empty file", "# nothing\n", 1, "", "no component"},
      {"not a form", "hello world\n", 1, "", "expected \"component Name: Class\""},
      {"50 MB Xml text", huge, 2, "Caption", "value longer than 16777216 bytes"},
  };
  for (const TBadForm& row : rows) {
    SCOPED_TRACE(row.Name);
    // Taken anew for each row, so a leak is blamed on the row that caused it.
    int aliveBefore = TWidget::Alive;
    try {
      ReadFormText(row.Text, FLoaded, &FMethods, "bad.form");
      ADD_FAILURE() << "no error";
    } catch (const EFormError& e) {
      EXPECT_EQ(e.FileName(), "bad.form");
      EXPECT_EQ(e.Line(), row.Line) << e.what();
      EXPECT_EQ(e.Property(), row.Property) << e.what();
      EXPECT_NE(e.Reason().find(row.Reason), String::npos) << e.what();
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with file and line.
      EXPECT_EQ(String(e.what()).rfind("bad.form:" + std::to_string(row.Line) + ": ", 0), 0u) << e.what();
    }
    EXPECT_EQ(TWidget::Alive, aliveBefore) << "nothing half-built stays alive";
    EXPECT_EQ(FLoaded.ComponentCount(), 1);
  }
}

TEST_F(FormsTest, ReadingIntoExistingComponentsAppliesTheirPropertiesAndMakesTheRest) {
  TWidget* mine = MakeWidget("Mine", FLoaded);
  const String text = "component Mine: TWidget\n  Count = 9\n  Buddy = Fresh\nend\n"
                      "component Fresh: TWidget\n  Buddy = Mine\nend\n";
  // Components in the list are matched by name and filled in place; a name not among them, here
  // Fresh, is created in the root.
  auto top = ReadFormTextInto(text, FLoaded, {mine}, nullptr, "into.form");
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], mine);
  EXPECT_EQ(mine->Count(), 9);
  EXPECT_EQ(mine->LoadedCount, 1);
  auto* fresh = dynamic_cast<TWidget*>(FLoaded.FindComponent("Fresh"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(mine->Buddy(), fresh);
  EXPECT_EQ(fresh->Buddy(), mine);

  // The wrong class, and an error later on: no new component stays, the
  // existing one is out of the loading state.
  EXPECT_THROW(ReadFormTextInto("component Mine: TBigWidget\nend\n", FLoaded, {mine}), EFormError);
  // Counted after the earlier reads, so it includes Mine and Fresh.
  int before = FLoaded.ComponentCount();
  // New can be made before its reference to Gone proves wrong, so this checks that it is taken out
  // again.
  EXPECT_THROW(
      ReadFormTextInto("component Mine: TWidget\nend\ncomponent New: TWidget\n  Buddy = Gone\nend\n", FLoaded, {mine}),
      EFormError);
  EXPECT_EQ(FLoaded.ComponentCount(), before);
  EXPECT_FALSE(mine->ComponentState().Contains(csLoading));
}

TEST_F(FormsTest, WritingRefusesWhatCouldNotBeReadBack) {
  TWidget* w = MakeWidget("W", FRoot);
  auto* anonymous = new TWidget(&FRoot);  // no name: not part of the form
  w->SetBuddy(anonymous);
  // The unnamed widget is left out of the text, so a reference to it has no name to write.
  EXPECT_THROW(WriteFormText(FRoot), EFormError);
  w->SetBuddy(nullptr);
  // One byte over the limit, the shortest text that must be refused. The buddy was cleared first
  // so that this error is the one reported.
  w->SetCaption(String(MaxFormValueBytes + 1, 'y'));
  try {
    WriteFormText(FRoot);
    ADD_FAILURE() << "no error";
  } catch (const EFormError& e) {
    EXPECT_EQ(e.Property(), "Caption");
  }
  // A nested object whose type is not described would be left out.
  {
    // A root of its own, because W in FRoot still holds the oversized caption and would raise
    // first.
    TComponent odd;
    (new TOddWidget(&odd))->SetName("Odd");
    try {
      WriteFormText(odd);
      ADD_FAILURE() << "no error";
    } catch (const EFormError& e) {
      EXPECT_EQ(e.Property(), "Font");
    }
  }
  MakeWidget("bad name", FRoot);
  // Clears the oversized caption, so that the name with a space is what is left to refuse.
  w->SetCaption("");
  EXPECT_THROW(WriteFormText(FRoot), EFormError);
}

}  // namespace
}  // namespace holo
