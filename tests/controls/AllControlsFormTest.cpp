// Every control of the product through a form: each published property set
// to a value other than its default, written, read into a new form and
// compared; defaults not written; the published order kept. The table
// names all nine controls, so a control that is not registered yet fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "contracts/data/DataProperties.h"
#include "contracts/data/DataSource.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/ImageList.h"
#include "contracts/framework/ScopeGuard.h"
#include "dbtree/CheckHoloDBTree.h"
#include "dbtree/DBCheckHoloDBTree.h"
#include "dbtree/HoloDBTree.h"
#include "dbtree/HoloDBTreeProperties.h"
#include "listdata/HoloStringTreeData.h"
#include "listdata/HoloStringTreeDataProperties.h"
#include "tests/framework/FormTestKit.h"
#include "views/HoloStringList.h"
#include "views/HoloIniTree.h"
#include "views/HoloViewsProperties.h"
#include "xmltree/XMLTree.h"
#include "xmltree/XMLTreeProperties.h"

namespace holo {
namespace {

using formtest::TSampleValues;

// Makes the folder on first use and returns the same path afterwards. The process id in the name
// keeps test processes that run at the same time out of each other's files.
const String& TempDir() {
  static const String dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("holo_all_controls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

// Runs at the start of each test, so it has to bear being called repeatedly in one process.
void RegisterEverything() {
  RegisterHoloDBTreeClasses();
  RegisterHoloStringTreeDataClasses();
  RegisterHoloViewClasses();
  RegisterXMLTreeClasses();
  RegisterClass(ComponentClass<TCustomImageList>("TCustomImageList"));
  // The image list gets a description with no properties, and only if it has none yet, so a second
  // call does not register it again.
  if (!FindClassDescription("TCustomImageList")) TPropertyList<TCustomImageList>("TCustomImageList").Register();
}

// Values for properties whose setters check what they get.
TSampleValues Samples() {
  // The INI tree gets the name of a file that really exists, with two sections and three entries.
  String ini = TempDir() + "/sample.ini";
  std::ofstream(ini) << "[one]\na=1\nb=2\n[two]\nc=3\n";
  TSampleValues s;
  // The three parts of a value are the number (also used for sets), the text and the list of
  // lines; only the part that fits the property is filled.
  s["THoloIniTree.IniFile"] = TPropValue{0, ini, {}};
  // The check-list trees correct most changes of their check options; add
  // cursor tracking to what they start with.
  for (const char* cls : {"TDBCheckHoloDBTree", "TCheckHoloDBTree"}) {
    // The starting options are read from a new instance, so the sample follows the class if its
    // defaults change. The classes must be registered before this runs. The instance has no owner
    // and is deleted by hand.
    TBaseHoloDBTree* fresh = static_cast<TBaseHoloDBTree*>(FindComponentClass(cls)->Create(nullptr));
    s[String(cls) + ".DBOptions"] =
        TPropValue{(fresh->GetDBOptions() + TDBHTOptions{dboTrackCursor}).RawValue(), {}, {}};
    delete fresh;
  }
  // A document that uses a listed prefix: it parses only once the list is known.
  s["TXMLTree.XmlNamespaces"] = TPropValue{0, {}, {"x"}};
  // The prefix x is the one listed just above; the two samples have to be changed together.
  s["TXMLTree.Xml"] = TPropValue{0, "<root>\n  <x:item a=\"1\">text</x:item>\n  <!-- note -->\n</root>", {}};
  return s;
}

// Properties whose setters may keep the value they had, and why.
const std::map<String, String> kMayRefuse = {
    {"Header.MainColumn", "without header columns there is no main column to choose"},
};

// Gives each test one control of the named class in a form, together with a data source and an
// image list that reference properties can point to. All three are created with FRoot as owner, so
// the tests do not delete them.
class AllControlsFormTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    RegisterEverything();
    FClass = GetParam();
    const TComponentClass* cls = FindComponentClass(FClass);
    // Stops here if the class is unknown; otherwise the creation below would go through a null
    // pointer.
    ASSERT_TRUE(cls && FindClassDescription(FClass)) << FClass << " is not registered with its published properties";
    FSource = new TDataSource(&FRoot);
    FSource->SetName("Source1");
    FImages = new TCustomImageList(&FRoot);
    FImages->SetName("Images1");
    // The control is created last. Tests that cut the form text at "component Control1" and read
    // on to the end depend on no other component following it.
    FControl = cls->Create(&FRoot);
    FControl->SetName("Control1");
  }
  String FClass;
  TComponent FRoot;
  TDataSource* FSource = nullptr;
  TCustomImageList* FImages = nullptr;
  TComponent* FControl = nullptr;
};

// Checks the defaults from both sides: the writer leaves them out, and the getters of a new
// control return them. If only one held, a value could be lost between writing and reading.
TEST_P(AllControlsFormTest, ANewControlWritesNoPropertyAndMatchesItsDeclaredDefaults) {
  // Only the properties without a default are written.
  std::vector<String> always;
  for (const TPropInfo* p : PublishedProperties(FClass))
    if (p->AlwaysStored) always.push_back(p->Name);
  String text = WriteFormText(FRoot);
  // The whole list is compared, so an unexpected property, a missing one or a different order
  // fails.
  EXPECT_EQ(formtest::WrittenPaths(text.substr(text.find("component Control1"))), always);
  for (const TPropInfo* p : PublishedProperties(FClass)) {
    if (p->Default) {
      EXPECT_EQ(p->Get(*FControl), *p->Default) << p->Name;
    }
  }
}

// Sets everything, writes the form, reads it into an empty one and compares values, then text,
// then order.
TEST_P(AllControlsFormTest, EveryPublishedPropertyRoundTripsInPublishedOrder) {
  TFormMethods methods;
  std::vector<String> refused = formtest::SetEveryProperty(*FControl, FClass, FRoot, methods, Samples());
  // A setter that keeps its old value would leave that property untested, so each refusal must be
  // listed in kMayRefuse with its reason.
  for (const String& name : refused) EXPECT_TRUE(kMayRefuse.count(name)) << name << " kept its value";
  // List items are added for the one class that has them. They cover three levels, a sub-item, a
  // checked item and an expanded one, alongside a plain second item at the top level.
  if (auto* tree = dynamic_cast<THoloStringTreeData*>(FControl)) {
    THoloListViewItems* items = tree->Items();
    THoloListViewItem* a = items->Add();
    a->SetCaption("first");
    a->SubItems()->Add("sub one");
    THoloListViewItem* child = items->AddChild(a, "child");
    child->SetChecked(true);
    items->AddChild(child, "grandchild");
    items->Add()->SetCaption("second");
    a->SetExpanded(true);
  }
  String text = WriteFormText(FRoot);

  TComponent loaded;
  // The reader gets a copy of the handlers used for setting, so the event names in the text can be
  // found again.
  TFormMethods same = methods;
  ReadFormText(text, loaded, &same, "controls.form");
  TComponent* copy = loaded.FindComponent("Control1");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClassName(), FClass);
  // Reading must have ended the loading state; a control left in it would go on behaving as if its
  // form were still incomplete.
  EXPECT_FALSE(copy->ComponentState().Contains(csLoading));
  formtest::ExpectSamePublished(*FControl, *copy, FClass);
  // Writing the copy again must give the same text. This also catches differences outside the
  // compared properties, such as in the items.
  EXPECT_EQ(formtest::FirstDifference(WriteFormText(loaded), text), "");

  // Written in published order (dotted parts after their head).
  std::vector<String> order;
  for (const TPropInfo* p : PublishedProperties(FClass)) order.push_back(p->Name);
  // Position in the published list up to which the written paths have been matched. It only moves
  // forward.
  size_t at = 0;
  auto written = formtest::WrittenPaths(text.substr(text.find("component Control1")));
  // Keeps the loop below from passing merely because hardly anything was written.
  EXPECT_GT(written.size(), 20u);
  for (const String& path : written) {
    // A path published under its full dotted name stands for itself; any other is looked up by the
    // part before its first dot.
    String head = std::find(order.begin(), order.end(), path) != order.end() ? path : path.substr(0, path.find('.'));
    // The search starts at the last match and not after it, so several parts of one property,
    // which all reduce to the same head, may follow each other.
    auto it = std::find(order.begin() + static_cast<long>(at), order.end(), head);
    ASSERT_NE(it, order.end()) << path << " out of published order";
    at = static_cast<size_t>(it - order.begin());
  }
}

// Tests the columns separately from the other properties, as their positions, widths and the
// auto-sized column depend on each other. All nine controls must have the common tree base.
TEST_P(AllControlsFormTest, TheHeaderWithItsColumnsRoundTrips) {
  auto* tree = dynamic_cast<TBaseHoloTree*>(FControl);
  ASSERT_NE(tree, nullptr);
  THTHeader& header = tree->Header();
  // Removes whatever columns the class made for itself, so the four below have the indexes 0 to 3.
  header.Columns().Clear();
  // Without auto-sizing while the columns are made (a new column would be
  // the auto-sized last one, whose width the header works out).
  header.SetOptions(header.Options() - THTHeaderOptions{hoAutoResize});
  TFormMethods methods;
  for (int i = 0; i < 4; ++i) {
    THTColumn* column = header.Columns().Add();
    std::vector<String> refused = formtest::SetEveryProperty(*column, "THTColumn", FRoot, methods, {});
    // Only Position may keep its value: the first column, for one, has no other place to go while
    // it is alone.
    for (const String& name : refused) EXPECT_EQ(name, "Position") << "column " << i << " kept its " << name;
    // Each text is unique, so the columns can be told apart after reading. The widths are 40, 47,
    // 54 and 61.
    column->SetText("column " + std::to_string(i));
    column->SetWidth(40 + 7 * i);
  }
  // A display order that moving the columns one by one in index order does
  // not give back (each set where it goes, from the left).
  const std::vector<int> order = {2, 3, 1, 0};
  // Places the columns slot by slot from the left: column 3 first, then 2, 0 and 1. By index
  // instead, column 0 would be moved to 2, but the later moves would push it to 1.
  for (int slot = 0; slot < 4; ++slot)
    for (int i = 0; i < 4; ++i)
      if (order[static_cast<size_t>(i)] == slot) header.Columns().Items(i)->SetPosition(slot);
  // Auto-sizing returns only after widths and positions are settled, and before the auto-sized
  // column is chosen.
  header.SetOptions(header.Options() + THTHeaderOptions{hoAutoResize, hoVisible});
  header.SetAutoSizeIndex(1);
  header.SetMainColumn(2);
  // Set relative to the current height, so it differs from it whatever the class starts with.
  header.SetHeight(header.Height() + 6);
  const String text = WriteFormText(FRoot);
  // The first and the last occurrence are the same place only if the text occurs once.
  EXPECT_EQ(text.find("column 0"), text.rfind("column 0")) << "each column written once";

  TComponent loaded;
  TFormMethods same = methods;
  ReadFormText(text, loaded, &same, "columns.form");
  auto* copy = dynamic_cast<TBaseHoloTree*>(loaded.FindComponent("Control1"));
  ASSERT_NE(copy, nullptr);
  // The count is asserted before the loop, which would otherwise ask for columns that do not
  // exist.
  ASSERT_EQ(copy->Header().Columns().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(copy->Header().Columns().Items(i)->Position(), order[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(copy->Header().Columns().Items(i)->Text(), header.Columns().Items(i)->Text()) << i;
  }
  EXPECT_EQ(copy->Header().MainColumn(), 2);
  formtest::ExpectSamePublished(header, copy->Header(), "THTHeader", "Header.");
  EXPECT_EQ(formtest::FirstDifference(WriteFormText(loaded), text), "");

  // Emptied, the header stays empty after reading, whatever columns a new
  // control of the class makes for itself.
  header.Columns().Clear();
  TComponent emptied;
  ReadFormText(WriteFormText(FRoot), emptied, &same, "columns.form");
  auto* none = dynamic_cast<TBaseHoloTree*>(emptied.FindComponent("Control1"));
  ASSERT_NE(none, nullptr);
  // Expects the written form to state that there are no columns. If it said nothing, a class that
  // makes its own columns would bring them back on reading.
  EXPECT_EQ(none->Header().Columns().Count(), 0);
}

// Checks the published list itself; no form is written. The second half only reports and cannot
// fail the test.
TEST_P(AllControlsFormTest, PublishedNamesAreThoseOfTheClass) {
  // Every name is published once; the ones this build cannot provide yet are
  // listed as such and reported here.
  std::set<String> seen;
  // Inserting a name that is already there reports false, so a duplicate fails with its name.
  for (const TPropInfo* p : PublishedProperties(FClass)) EXPECT_TRUE(seen.insert(p->Name).second) << p->Name;
  const bool displayView =
      FClass != "THoloDBTree" && FClass != "TDBCheckHoloDBTree" && FClass != "TCheckHoloDBTree" && FClass != "TXMLTree";
  if (displayView) {
    EXPECT_EQ(seen.count("OnGetText"), 0u) << "the text event is the view's own";
    // The sum is 155 + 1 + 15 + 3 + 3 = 177, or 179 for THoloStringTreeData, which adds 3 of its
    // own instead of 1. Publishing or dropping a property means changing this number.
    EXPECT_EQ(PublishedProperties(FClass).size(), 155u + (FClass == "THoloStringTreeData" ? 3u : 1u) +
                                                      /* flattened parts */ 15u + 3u + 3u)
        << "the standard set of 155, then the class's own";
  }
  const TClassDescription* d = FindClassDescription(FClass);
  // Climbs from the class to its bases and stops at the first one that lists unavailable names. It
  // ends with null if a base has no description.
  for (; d && d->Unavailable.empty() && !d->BaseName.empty();) d = FindClassDescription(d->BaseName);
  if (d && !d->Unavailable.empty()) {
    String missing;
    for (const String& n : d->Unavailable) missing += " " + n;
    // Puts the names into the test report, and the line below prints them as well.
    RecordProperty("unavailable", missing);
    std::cout << FClass << " publishes, not provided yet:" << missing << "\n";
  }
}

// ---- loading state and Loaded on the real controls ---------------------------

// How often Loaded ran on each component made through the counting classes.
std::map<const TComponent*, int>& LoadedCalls() {
  // Keyed by address and shared by all the counting classes, so a test can look up a component
  // without knowing its template type.
  static std::map<const TComponent*, int> calls;
  return calls;
}

// A control of class C that counts its Loaded calls; it keeps C's class name,
// so the form reads and writes it as a C.
template <class C>
class TCounted : public C {
 public:
  using C::C;
  // Removes the entry with the component; a later one at the same address would otherwise start
  // with the old count.
  ~TCounted() override { LoadedCalls().erase(this); }

 protected:
  void Loaded() override {
    // A missing entry starts at 0, so the first call gives 1. The real Loaded still runs
    // afterwards, since the test is about the control's own behaviour.
    ++LoadedCalls()[this];
    C::Loaded();
  }
};

// Gives a class entry under the original name whose factory makes the counting version. Registered
// in place of the real one, it lets the reader create counted controls from unchanged form text.
template <class C>
TComponentClass CountedClass(const String& Name) {
  return TComponentClass{Name, [](TComponent* AOwner) -> TComponent* { return new TCounted<C>(AOwner); }};
}

// Has to name the same classes as the parameter list of the fixture; a control added only there
// fails where the loading test looks it up.
const std::map<String, TComponentClass>& CountedClasses() {
  static const std::map<String, TComponentClass> classes = {
      {"THoloDBTree", CountedClass<THoloDBTree>("THoloDBTree")},
      {"TDBCheckHoloDBTree", CountedClass<TDBCheckHoloDBTree>("TDBCheckHoloDBTree")},
      {"TCheckHoloDBTree", CountedClass<TCheckHoloDBTree>("TCheckHoloDBTree")},
      {"TXMLTree", CountedClass<TXMLTree>("TXMLTree")},
      {"THoloStringTreeData", CountedClass<THoloStringTreeData>("THoloStringTreeData")},
      {"THoloIniTree", CountedClass<THoloIniTree>("THoloIniTree")},
      {"THoloMemo", CountedClass<THoloMemo>("THoloMemo")},
      {"THoloList", CountedClass<THoloList>("THoloList")},
      {"THoloNumberedMemo", CountedClass<THoloNumberedMemo>("THoloNumberedMemo")},
  };
  return classes;
}

// While alive, every setter of the class's published list notes whether its
// component was loading when it ran.
class TSetterSpy {
 public:
  // Wraps the setters in the registered descriptions themselves, so the effect reaches every use
  // of the class, not only one object. Keep the spy's life short.
  explicit TSetterSpy(const String& cls) {
    for (const TPropInfo* p : PublishedProperties(cls)) {
      // A property without a setter is read-only and has nothing to wrap.
      if (!p->Set) continue;
      auto* q = const_cast<TPropInfo*>(p);
      FSaved.emplace_back(q, q->Set);
      // The original setter is copied into the new one before it is replaced, so the call is still
      // carried out. The new one also holds the address of this spy, which must therefore not be
      // moved or copied.
      q->Set = [this, inner = q->Set](TPersistent& o, const TPropValue& v) {
        ++Calls;
        auto* c = dynamic_cast<TComponent*>(&o);
        // Only components have a loading state. A setter called on another kind of object counts
        // in Calls but is not judged here.
        if (c && !c->ComponentState().Contains(csLoading)) ++OutsideLoading;
        inner(o, v);
      };
    }
  }
  // Puts the original setters back; a wrapped one left behind would write to a spy that no longer
  // exists.
  ~TSetterSpy() {
    for (auto& [p, set] : FSaved) p->Set = set;
  }
  int Calls = 0;
  int OutsideLoading = 0;

 private:
  // Each changed description with the setter it had before.
  std::vector<std::pair<TPropInfo*, std::function<void(TPersistent&, const TPropValue&)>>> FSaved;
};

// Reads a fully set control through its counting class and checks three things: every setter call
// on a component came during loading, Loaded ran once, and the state is off at the end.
TEST_P(AllControlsFormTest, ReadingSetsTheLoadingStateAndCallsLoadedOnce) {
  TFormMethods methods;
  formtest::SetEveryProperty(*FControl, FClass, FRoot, methods, Samples());
  const String text = WriteFormText(FRoot);
  auto counted = CountedClasses().find(FClass);
  ASSERT_NE(counted, CountedClasses().end());
  // Copied by value, because the next line registers another entry under the same name.
  const TComponentClass plain = *FindComponentClass(FClass);
  RegisterClass(counted->second);
  // Restores the plain class however the test ends, including a failed assertion, which returns
  // early. The other tests share the registry.
  TScopeGuard restore([&] { RegisterClass(plain); });
  TComponent loaded;
  {
    // The inner block limits the spy to the reading itself.
    TSetterSpy spy(FClass);
    ReadFormText(text, loaded, &methods, "loading.form");
    // Shows that the wrapped setters were really used; with no calls, the zero expected below
    // would mean nothing.
    EXPECT_GT(spy.Calls, 20);
    EXPECT_EQ(spy.OutsideLoading, 0) << "every stored value is set with the loading state on";
  }
  TComponent* copy = loaded.FindComponent("Control1");
  ASSERT_NE(copy, nullptr);
  // Exactly one: neither forgotten nor repeated once references are resolved.
  EXPECT_EQ(LoadedCalls()[copy], 1);
  EXPECT_FALSE(copy->ComponentState().Contains(csLoading));
}

// Runs each TEST_P above once per class, 5 tests for 9 classes, 45 in all.
INSTANTIATE_TEST_SUITE_P(Nine, AllControlsFormTest,
                         ::testing::Values("THoloDBTree", "TDBCheckHoloDBTree", "TCheckHoloDBTree", "TXMLTree",
                                           "THoloStringTreeData", "THoloIniTree", "THoloMemo", "THoloList",
                                           "THoloNumberedMemo"));

// ---- the database tree's option set ------------------------------------------

using TOpts = TDBHTOptions;

TEST(DBTreeFormTest, TheDatabaseTreesStartWithTheirOwnOptionSets) {
  RegisterEverything();
  THoloDBTree tree(nullptr);
  // Compares the raw number, so one option more or less in the starting set is noticed.
  EXPECT_EQ(tree.GetDBOptions().RawValue(), 0xFC54);
  // A new tree of each class writes no DBOptions: its default is its own.
  for (const char* cls : {"THoloDBTree", "TDBCheckHoloDBTree", "TCheckHoloDBTree"}) {
    TComponent root;
    TComponent* c = FindComponentClass(cls)->Create(&root);
    c->SetName("T");
    // The form holds nothing but this tree, so a search of the whole text is enough.
    EXPECT_EQ(WriteFormText(root).find("DBOptions"), String::npos) << cls;
  }
}

// Setting options while a form loads must end in the same state as setting them in code, for each
// of the three tree classes and for sets from empty to full.
TEST(DBTreeFormTest, AStoredOptionSetGivesWhatTheSameAssignmentGivesAtRunTime) {
  RegisterEverything();
  const std::vector<TOpts> rows = {
      TOpts{},
      TOpts{dboListView},
      TOpts{dboParentStructure, dboPathStructure},
      TOpts{dboListView, dboParentStructure, dboPathStructure},
      TOpts{dboShowChecks},
      TOpts{dboShowChecks, dboAllowChecking, dboCheckChildren},
      TOpts{dboViewAll, dboListView, dboTrackCursor},
      TOpts{dboReadOnly, dboAllowStructureChange, dboWriteLevel, dboWriteSecondary},
      TOpts::FromRaw(0xFFFF),
  };
  // One description formats the value for all three classes, since it is only used to write the
  // set as text.
  const TPropInfo* prop = FindPublishedProperty("THoloDBTree", "DBOptions");
  ASSERT_NE(prop, nullptr);
  for (const char* cls : {"THoloDBTree", "TDBCheckHoloDBTree", "TCheckHoloDBTree"}) {
    for (TOpts opts : rows) {
      const String text = FormatPropValue(*prop, TPropValue{opts.RawValue(), {}, {}});
      SCOPED_TRACE(String(cls) + " " + text);
      std::unique_ptr<TBaseHoloDBTree> atRunTime(
          static_cast<TBaseHoloDBTree*>(FindComponentClass(cls)->Create(nullptr)));
      // The expected result comes from a real assignment and not from the row itself, because a
      // tree may correct the options it is given.
      atRunTime->SetDBOptions(opts);
      TComponent root;
      ReadFormText("component T: " + String(cls) + "\n  DBOptions = " + text + "\nend\n", root);
      auto* tree = dynamic_cast<TBaseHoloDBTree*>(root.FindComponent("T"));
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(tree->GetDBOptions().RawValue(), atRunTime->GetDBOptions().RawValue());
      // The paint options are compared too, so that what the database options change elsewhere in
      // the tree also matches.
      EXPECT_EQ(tree->TreeOptions().PaintOptions().RawValue(), atRunTime->TreeOptions().PaintOptions().RawValue());
    }
  }
}

// A whole database page: connection, dataset, source and tree over a real
// SQLite file; the read form shows the same records as the written one.
TEST(DBTreeFormTest, ADatabasePageReadsBackShowingTheSameRecords) {
  RegisterEverything();
  String db = TempDir() + "/page.db";
  // A file left by an earlier run would make CREATE TABLE fail.
  std::filesystem::remove(db);
  {
    // This connection lives only in the inner block and is gone before the page opens the same
    // file.
    TSqliteConnection c(nullptr);
    c.SetDatabaseName(db);
    c.Open();
    // Four records on three levels: 2 and 3 belong to 1, and 4 belongs to 2. Parent 0 matches no
    // record, which makes 1 the root.
    c.ExecSQL("CREATE TABLE items(id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT);"
              "INSERT INTO items VALUES(1,0,'root'),(2,1,'child'),(3,1,'other'),(4,2,'leaf');");
  }
  TComponent page;
  auto* conn = new TSqliteConnection(&page);
  conn->SetName("Db");
  conn->SetDatabaseName(db);
  auto* ds = new TSqliteDataSet(&page);
  ds->SetName("Items");
  ds->SetConnection(conn);
  ds->SetTableName("items");
  auto* src = new TDataSource(&page);
  src->SetName("ItemsSource");
  src->SetDataSet(ds);
  auto* tree = new THoloDBTree(&page);
  tree->SetName("Tree");
  tree->SetKeyFieldName("id");
  tree->SetParentFieldName("parent_id");
  tree->SetViewFieldName("name");
  // Adds the parent structure to the options the tree starts with, keeping the rest.
  tree->SetDBOptions(tree->GetDBOptions() + TOpts{dboParentStructure});
  tree->SetDataSource(src);
  ds->Open();
  // Counts the nodes of all levels. It is asserted before writing, since comparing two empty trees
  // would prove nothing.
  ASSERT_EQ(tree->TotalCount(), 4u);
  String text = WriteFormText(page);
  // The open state has to be in the text: the test never opens the second dataset itself, so its
  // records can only come from this line.
  EXPECT_NE(text.find("  Active = True\n"), String::npos) << text;

  TComponent again;
  ReadFormText(text, again, nullptr, "page.form");
  auto* tree2 = dynamic_cast<THoloDBTree*>(again.FindComponent("Tree"));
  ASSERT_NE(tree2, nullptr);
  // The reference must lead to the source of the new page, not to that of the page that was
  // written.
  EXPECT_EQ(tree2->DataSource(), again.FindComponent("ItemsSource"));
  EXPECT_EQ(tree2->TotalCount(), 4u);
  std::vector<String> before, after;
  // Walks both trees in node order and collects their captions, so a record under the wrong parent
  // shows as a different sequence.
  for (PHoloNode n = tree->GetFirst(); n; n = tree->GetNext(n)) before.push_back(WideToUTF8(tree->Text(n, NoColumn)));
  for (PHoloNode n = tree2->GetFirst(); n; n = tree2->GetNext(n)) after.push_back(WideToUTF8(tree2->Text(n, NoColumn)));
  EXPECT_EQ(after, before);
  EXPECT_EQ(formtest::FirstDifference(WriteFormText(again), text), "");
}

// ---- the XML tree ---------------------------------------------------------------

// Xml comes before XmlNamespaces in the published order; a document that
// uses a listed prefix must still load, whatever order the file has.
TEST(XMLTreeFormTest, ADocumentWithListedPrefixesLoadsWhateverTheStoredOrder) {
  RegisterEverything();
  const String doc = "<root>\n  <x:item>one</x:item>\n  <y:item/>\n</root>";
  TComponent page;
  auto* tree = new TXMLTree(&page);
  tree->SetName("Xml1");
  // Both prefixes are added before the document is set, as it does not parse without them.
  tree->GetXmlNamespaces()->Add("x");
  tree->GetXmlNamespaces()->Add("y");
  tree->SetXml(doc);
  const String text = WriteFormText(page);
  // The swap below moves the namespace block forward and needs it to come second here, so this is
  // asserted.
  ASSERT_LT(text.find("  Xml = "), text.find("  XmlNamespaces = ")) << text;
  String swapped = text;  // the other order too
  {
    size_t a = swapped.find("  Xml = "), b = swapped.find("  XmlNamespaces = ");
    // The block ends with the line that closes its list. That line has four characters with its
    // line break, and the 4 includes them.
    size_t bEnd = swapped.find("  )\n", b) + 4;
    String ns = swapped.substr(b, bEnd - b);
    // The later block is removed first, so the position a in front of it stays valid for the
    // insertion.
    swapped.erase(b, bEnd - b);
    swapped.insert(a, ns);
  }
  for (const String& form : {text, swapped}) {
    TComponent again;
    ReadFormText(form, again, nullptr, "xml.form");
    auto* copy = dynamic_cast<TXMLTree*>(again.FindComponent("Xml1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetXml(), tree->GetXml());
    EXPECT_EQ(copy->RootNodeCount(), tree->RootNodeCount());
    // Both forms are compared with the unswapped text: whatever order was read, the writer goes
    // back to the published one.
    EXPECT_EQ(formtest::FirstDifference(WriteFormText(again), text), "");
  }
}

// One faulty form and the error it must cause. Line counts from 1 within Text, and Reason is only
// a part of the expected message.
struct TBadControlForm {
  const char* Name;
  String Text;
  int Line;
  String Property;
  String Reason;
};

// An item's parent follows from its place in the tree. It can be read through the published list,
// but it must come back after reading without being stored.
TEST(ListViewFormTest, AnItemsParentIsListedReadOnlyAndNeverWritten) {
  RegisterEverything();
  const TPropInfo* parent = FindPublishedProperty("THoloListViewItem", "Parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(PropKindName(parent->Kind) + " " + parent->TypeName, "class THoloListViewItem");
  EXPECT_FALSE(parent->Writable);
  EXPECT_TRUE(FindClassDescription("THoloListViewItem")->Unavailable.empty());

  TComponent root;
  auto* tree = new THoloStringTreeData(&root);
  tree->SetName("List");
  THoloListViewItem* top = tree->Items()->Add();
  top->SetCaption("top");
  THoloListViewItem* child = tree->Items()->AddChild(top, "child");
  THoloListViewItem* grandchild = tree->Items()->AddChild(child, "grandchild");
  const std::vector<std::pair<THoloListViewItem*, THoloListViewItem*>> cases = {
      {top, nullptr}, {child, top}, {grandchild, child}};
  // Reads the parent through the property description and expects null for an item at the top
  // level.
  for (const auto& [item, expected] : cases) EXPECT_EQ(parent->Object(*item), expected) << item->Caption();

  const String text = WriteFormText(root);
  // The word must not occur anywhere in the form, so nothing in it can set a parent.
  EXPECT_EQ(text.find("Parent"), String::npos) << text;
  TComponent loaded;
  ReadFormText(text, loaded, nullptr, "list.form");
  auto* again = dynamic_cast<THoloStringTreeData*>(loaded.FindComponent("List"));
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Items()->Count(), 3);
  // Items are numbered through all levels, so 0 to 2 reach the top item, the child and the
  // grandchild.
  for (int i = 0; i < 3; ++i) {
    THoloListViewItem* a = tree->Items()->GetItem(i);
    THoloListViewItem* b = again->Items()->GetItem(i);
    auto* pa = static_cast<THoloListViewItem*>(parent->Object(*a));
    auto* pb = static_cast<THoloListViewItem*>(parent->Object(*b));
    // The two trees have different objects, so parents are compared by caption, with "(none)" for
    // a missing one.
    EXPECT_EQ(pa ? pa->Caption() : "(none)", pb ? pb->Caption() : "(none)") << i;
  }
}

// Each form has one fault. The error must name the place where it stands, and the form must be
// left empty.
TEST(XMLTreeFormTest, BadControlFormsNameFileLineAndPropertyAndLeaveNothing) {
  RegisterEverything();
  const String head = "component Source1: TDataSource\nend\n";
  const std::vector<TBadControlForm> rows = {
      {"50 MB Xml text", head + "component X: TXMLTree\n  Xml = \"<a>" + String(50u << 20, 'x') + "</a>\"\nend\n", 4,
       "Xml", "value longer than"},
      {"malformed document", head + "component X: TXMLTree\n  ValueColumn = 1\n  Xml = \"<a><b></a>\"\nend\n", 5, "Xml",
       "Parse Error"},
      {"undeclared prefix", head + "component X: TXMLTree\n  Xml = \"<a><p:b/></a>\"\nend\n", 4, "Xml", "Parse Error"},
      {"unknown grid mode", head + "component X: TXMLTree\n  GridMode = gmStripes\nend\n", 4, "GridMode",
       "not a member"},
      {"unknown option", head + "component X: THoloDBTree\n  DBOptions = [dboFly]\nend\n", 4, "DBOptions",
       "not a member"},
      {"reference to a missing source", head + "component X: THoloDBTree\n  DataSource = Source2\nend\n", 4,
       "DataSource", "no component named Source2"},
      {"dataset where a source belongs",
       "component D: TSqliteDataSet\nend\ncomponent X: THoloDBTree\n  DataSource = D\nend\n", 4, "DataSource",
       "not a TDataSource"},
      {"unknown item property",
       head + "component X: THoloStringTreeData\n  Items = <\n    item\n      Colour = 1\n"
              "    end\n  >\nend\n",
       6, "Colour", "unknown property of THoloListViewItem"},
      {"an item's parent set",
       head + "component X: THoloStringTreeData\n  Items = <\n    item\n      Parent = Y\n"
              "    end\n  >\nend\n",
       6, "Parent", "read-only"},
      {"a property set through an item's parent",
       head + "component X: THoloStringTreeData\n  Items = <\n    item\n    end\n    item 1\n"
              "      Parent.Caption = \"x\"\n    end\n  >\nend\n",
       8, "Parent.Caption", "read-only"},
  };
  for (const TBadControlForm& row : rows) {
    SCOPED_TRACE(row.Name);
    TComponent root;
    try {
      ReadFormText(row.Text, root, nullptr, "page.form");
      // Reached only if the bad form was accepted; without it such a row would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EFormError& e) {
      EXPECT_EQ(e.Line(), row.Line) << e.what();
      EXPECT_EQ(e.Property(), row.Property) << e.what();
      EXPECT_NE(e.Reason().find(row.Reason), String::npos) << e.what();
      // A search from the end limited to position 0 succeeds only if the message begins with this
      // text: file, line, then property.
      EXPECT_EQ(String(e.what()).rfind("page.form:" + std::to_string(row.Line) + ": property " + row.Property, 0), 0u)
          << e.what();
    }
    // Components read without error before the fault, such as Source1, must be gone as well.
    EXPECT_EQ(root.ComponentCount(), 0) << "nothing half-built stays alive";
  }
}

}  // namespace
}  // namespace holo
