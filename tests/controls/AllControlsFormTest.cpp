// Every control of the product through a form: each published property set
// to a value other than its default, written, read into a new form and
// compared; defaults not written; the published order kept. The table
// names all nine controls, so a control that is not registered yet fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "contracts/data/DataProperties.h"
#include "contracts/data/DataSource.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/ImageList.h"
#include "dbtree/HoloDBTree.h"
#include "dbtree/HoloDBTreeProperties.h"
#include "listdata/HoloStringTreeData.h"
#include "listdata/HoloStringTreeDataProperties.h"
#include "tests/framework/FormTestKit.h"
#include "views/HoloViewsProperties.h"

namespace holo {
namespace {

using formtest::TSampleValues;

const String& TempDir() {
  static const String dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("holo_all_controls_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

void RegisterEverything() {
  RegisterHoloDBTreeClasses();
  RegisterHoloStringTreeDataClasses();
  RegisterHoloViewClasses();
  RegisterClass(ComponentClass<TCustomImageList>("TCustomImageList"));
  if (!FindClassDescription("TCustomImageList")) TPropertyList<TCustomImageList>("TCustomImageList").Register();
}

// Values for properties whose setters check what they get.
TSampleValues Samples() {
  String ini = TempDir() + "/sample.ini";
  std::ofstream(ini) << "[one]\na=1\nb=2\n[two]\nc=3\n";
  TSampleValues s;
  s["THoloIniTree.IniFile"] = TPropValue{0, ini, {}};
  return s;
}

// Properties whose setters may keep the value they had, and why.
const std::map<String, String> kMayRefuse = {};

class AllControlsFormTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    RegisterEverything();
    FClass = GetParam();
    const TComponentClass* cls = FindComponentClass(FClass);
    ASSERT_TRUE(cls && FindClassDescription(FClass)) << FClass << " is not registered with its published properties";
    FSource = new TDataSource(&FRoot);
    FSource->SetName("Source1");
    FImages = new TCustomImageList(&FRoot);
    FImages->SetName("Images1");
    FControl = cls->Create(&FRoot);
    FControl->SetName("Control1");
  }
  String FClass;
  TComponent FRoot;
  TDataSource* FSource = nullptr;
  TCustomImageList* FImages = nullptr;
  TComponent* FControl = nullptr;
};

TEST_P(AllControlsFormTest, ANewControlWritesNoPropertyAndMatchesItsDeclaredDefaults) {
  EXPECT_EQ(formtest::WrittenPaths(WriteFormText(FRoot).substr(WriteFormText(FRoot).find("component Control1"))),
            std::vector<String>{});
  for (const TPropInfo* p : PublishedProperties(FClass)) {
    if (p->Default) {
      EXPECT_EQ(p->Get(*FControl), *p->Default) << p->Name;
    }
  }
}

TEST_P(AllControlsFormTest, EveryPublishedPropertyRoundTripsInPublishedOrder) {
  TFormMethods methods;
  std::vector<String> refused = formtest::SetEveryProperty(*FControl, FClass, FRoot, methods, Samples());
  for (const String& name : refused) EXPECT_TRUE(kMayRefuse.count(name)) << name << " kept its value";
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
  TFormMethods same = methods;
  ReadFormText(text, loaded, &same, "controls.form");
  TComponent* copy = loaded.FindComponent("Control1");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClassName(), FClass);
  EXPECT_FALSE(copy->ComponentState().Contains(csLoading));
  formtest::ExpectSamePublished(*FControl, *copy, FClass);
  EXPECT_EQ(formtest::FirstDifference(WriteFormText(loaded), text), "");

  // Written in published order (dotted parts after their head).
  std::vector<String> order;
  for (const TPropInfo* p : PublishedProperties(FClass)) order.push_back(p->Name);
  size_t at = 0;
  auto written = formtest::WrittenPaths(text.substr(text.find("component Control1")));
  EXPECT_GT(written.size(), 20u);
  for (const String& path : written) {
    String head = std::find(order.begin(), order.end(), path) != order.end() ? path : path.substr(0, path.find('.'));
    auto it = std::find(order.begin() + static_cast<long>(at), order.end(), head);
    ASSERT_NE(it, order.end()) << path << " out of published order";
    at = static_cast<size_t>(it - order.begin());
  }
}

TEST_P(AllControlsFormTest, PublishedNamesAreThoseOfTheClass) {
  // Every name is published once; the ones this build cannot provide yet are
  // listed as such and reported here.
  std::set<String> seen;
  for (const TPropInfo* p : PublishedProperties(FClass)) EXPECT_TRUE(seen.insert(p->Name).second) << p->Name;
  const bool displayView = FClass != "THoloDBTree" && FClass != "TDBCheckHoloDBTree" &&
                           FClass != "TCheckHoloDBTree" && FClass != "TXMLTree";
  if (displayView) {
    EXPECT_EQ(seen.count("OnGetText"), 0u) << "the text event is the view's own";
    EXPECT_EQ(PublishedProperties(FClass).size(), 155u + (FClass == "THoloStringTreeData" ? 3u : 1u) +
                                                      /* flattened parts */ 15u + 3u + 3u)
        << "the standard set of 155, then the class's own";
  }
  const TClassDescription* d = FindClassDescription(FClass);
  for (; d && d->Unavailable.empty() && !d->BaseName.empty();) d = FindClassDescription(d->BaseName);
  if (d && !d->Unavailable.empty()) {
    String missing;
    for (const String& n : d->Unavailable) missing += " " + n;
    RecordProperty("unavailable", missing);
    std::cout << FClass << " publishes, not provided yet:" << missing << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Nine, AllControlsFormTest,
                         ::testing::Values("THoloDBTree", "TDBCheckHoloDBTree", "TCheckHoloDBTree", "TXMLTree",
                                           "THoloStringTreeData", "THoloIniTree", "THoloMemo", "THoloList",
                                           "THoloNumberedMemo"));

// ---- the database tree's option set ------------------------------------------

using TOpts = TDBHTOptions;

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
  const TPropInfo* prop = FindPublishedProperty("THoloDBTree", "DBOptions");
  ASSERT_NE(prop, nullptr);
  for (TOpts opts : rows) {
    SCOPED_TRACE(FormatPropValue(*prop, TPropValue{opts.RawValue(), {}, {}}));
    THoloDBTree atRunTime(nullptr);
    atRunTime.SetDBOptions(opts);
    TComponent root;
    ReadFormText("component T: THoloDBTree\n  DBOptions = " + FormatPropValue(*prop, TPropValue{opts.RawValue(), {}, {}}) +
                     "\nend\n",
                 root);
    auto* tree = dynamic_cast<THoloDBTree*>(root.FindComponent("T"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetDBOptions().RawValue(), atRunTime.GetDBOptions().RawValue());
    EXPECT_EQ(tree->TreeOptions().PaintOptions().RawValue(), atRunTime.TreeOptions().PaintOptions().RawValue());
  }
}

// A whole database page: connection, dataset, source and tree over a real
// SQLite file; the read form shows the same records as the written one.
TEST(DBTreeFormTest, ADatabasePageReadsBackShowingTheSameRecords) {
  RegisterEverything();
  String db = TempDir() + "/page.db";
  std::filesystem::remove(db);
  {
    TSqliteConnection c(nullptr);
    c.SetDatabaseName(db);
    c.Open();
    c.ExecSQL(
        "CREATE TABLE items(id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT);"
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
  tree->SetDBOptions(tree->GetDBOptions() + TOpts{dboParentStructure});
  tree->SetDataSource(src);
  ds->Open();
  ASSERT_EQ(tree->TotalCount(), 4u);
  String text = WriteFormText(page);
  EXPECT_NE(text.find("  Active = True\n"), String::npos) << text;

  TComponent again;
  ReadFormText(text, again, nullptr, "page.form");
  auto* tree2 = dynamic_cast<THoloDBTree*>(again.FindComponent("Tree"));
  ASSERT_NE(tree2, nullptr);
  EXPECT_EQ(tree2->DataSource(), again.FindComponent("ItemsSource"));
  EXPECT_EQ(tree2->TotalCount(), 4u);
  std::vector<String> before, after;
  for (PHoloNode n = tree->GetFirst(); n; n = tree->GetNext(n)) before.push_back(WideToUTF8(tree->Text(n, NoColumn)));
  for (PHoloNode n = tree2->GetFirst(); n; n = tree2->GetNext(n)) after.push_back(WideToUTF8(tree2->Text(n, NoColumn)));
  EXPECT_EQ(after, before);
  EXPECT_EQ(formtest::FirstDifference(WriteFormText(again), text), "");
}

}  // namespace
}  // namespace holo
