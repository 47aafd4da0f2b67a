#pragma once
// Shared helpers of the database tree suites: a tree subclass that opens the
// protected hooks, a fixture binding a tree to an in-memory table, and a
// compact text form of the node structure for assertions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contracts/data/DataSource.h"
#include "contracts/data/MemTable.h"
#include "contracts/framework/Exceptions.h"
#include "dbtree/HoloDBTree.h"
#include "tests/support/TreeInvariants.h"

namespace holo::testing {

// Opens the hooks a test drives directly.
class TTestDBTree : public THoloDBTree {
 public:
  using THoloDBTree::THoloDBTree;
  using TBaseHoloDBTree::CanEdit;
  using TBaseHoloDBTree::CanOpenDataSet;
  using TBaseHoloDBTree::DataLinkActiveChanged;
  using TBaseHoloDBTree::DataLinkScrolled;
  using TBaseHoloDBTree::DoWritingDataSet;
  using THoloDBTree::DoCompare;
  using THoloDBTree::DoGetText;
  using THoloDBTree::DoNewText;
  using TBaseHoloDBTree::MiscOptionsOf;
};

inline std::int32_t IdOf(const TBaseHoloDBTree& tree, PHoloNode node) {
  return node ? tree.GetDBData(node)->ID : -1;
}

// "1(2(3),4) 5": keys in tree order, children in parentheses, top-level
// nodes separated by blanks.
inline std::string Shape(const TBaseHoloDBTree& tree, PHoloNode parent = nullptr) {
  std::string out;
  for (PHoloNode n = tree.GetFirstChild(parent); n != nullptr; n = tree.GetNextSibling(n)) {
    if (!out.empty()) out += parent == nullptr ? " " : ",";
    out += std::to_string(tree.GetDBData(n)->ID);
    if (n->FirstChild != nullptr) out += "(" + Shape(tree, n) + ")";
  }
  return out;
}

// Keys and levels in tree order: "1:0 2:1 3:2".
inline std::string Levels(const TBaseHoloDBTree& tree) {
  std::string out;
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n)) {
    if (!out.empty()) out += " ";
    out += std::to_string(tree.GetDBData(n)->ID) + ":" + std::to_string(tree.GetDBData(n)->Level);
  }
  return out;
}

// Node texts in tree order, separated by "|".
inline std::string Texts(const THoloDBTree& tree) {
  std::string out;
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n)) {
    if (n != tree.GetFirst()) out += "|";
    out += WideToUTF8(tree.GetNodeText(n));
  }
  return out;
}

// The focused node, if any, is a node of the tree.
inline void ExpectFocusInTree(const TBaseHoloTree& tree) {
  if (PHoloNode focused = tree.FocusedNode()) {
    PHoloNode p = focused;
    while (p->Parent != nullptr) p = p->Parent;
    ASSERT_EQ(p, tree.RootNode()) << "the focused node is not in the tree";
  }
}

// The base tree's invariants, and no guard, bracket or disabled controls left behind.
inline void ExpectConsistent(const TBaseHoloDBTree& tree) {
  ExpectTreeInvariants(tree);
  ExpectFocusInTree(tree);
  EXPECT_FALSE(tree.GetDBStatus().Contains(dbtsDataChanging));
  EXPECT_EQ(tree.UpdateCount(), 0);
  if (TDataSet* ds = tree.DataSet()) {
    EXPECT_FALSE(ds->ControlsDisabled());
  }
}

// Sets the options and names the five fields of the test tables (id,
// parent_id, path, lvl, name); done before the data source is set, so that
// the first load already uses them.
inline void NameTestFields(TBaseHoloDBTree& tree, TDBHTOptions options) {
  tree.SetDBOptions(options);
  tree.SetKeyFieldName("id");
  tree.SetParentFieldName("parent_id");
  tree.SetPathFieldName("path");
  tree.SetLevelFieldName("lvl");
  tree.SetViewFieldName("name");
}

// A tree bound to an in-memory table with the fields id, parent_id, path, name.
class DBTreeFixture : public ::testing::Test {
 protected:
  static std::vector<TFieldSpec> Fields() {
    return {{"id", ftInteger}, {"parent_id", ftInteger}, {"path", ftString}, {"name", ftString}, {"lvl", ftInteger}};
  }

  // Builds the dataset from rows and binds a fresh tree; Options are set
  // before the source so that the first load already uses them.
  void Load(const TTableRows& rows, TDBHTOptions options = DefaultDBOptions) {
    tree.reset();
    source.reset();
    data = MakeMemDataSet(Fields(), rows);
    source = std::make_unique<TDataSource>();
    tree = std::make_unique<TTestDBTree>();
    NameTestFields(*tree, options);
    source->SetDataSet(data.get());
    tree->SetDataSource(source.get());
  }

  // Moves the cursor to the record with the key (without the tree's help).
  void MoveDataSetTo(int key) { ASSERT_TRUE(data->Locate("id", TFieldValue(key))); }
  int CurrentKey() const { return data->FieldByName("id")->AsInteger(); }

  void TearDown() override {
    if (tree) ExpectConsistent(*tree);
    tree.reset();
    source.reset();
    data.reset();
  }

  std::unique_ptr<TMemDataSet> data;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<TTestDBTree> tree;
};

}  // namespace holo::testing
