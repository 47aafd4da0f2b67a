#pragma once
// The "every step fails once" scenario of the database tree: a list of
// named operations on a tree bound to a dataset, run against a back end
// whose every read, write, Post, Delete and cursor move can be made to fail.
//
// The scenario is data: StandardTreeScenario() lists the loads, edits,
// inserts, deletes and option changes made through the dataset and the
// tree's operations; the writing operations of the tree (editing, deleting,
// drag and drop by the tree) append their own steps to the same list, and
// every database tree class is one row of the runner's table of trees, so
// both are covered by the same runner without further changes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/data/DataSource.h"
#include "dbtree/HoloDBTree.h"
#include "tests/faults/FaultPlan.h"

namespace holo::testing {

// One back end under test: builds the dataset fresh for every run and says
// what the database holds, read around the dataset (a second connection).
class TScenarioBackEnd {
 public:
  virtual ~TScenarioBackEnd() = default;
  // A fresh database with the start rows; the dataset returned is closed.
  virtual TDataSet* Fresh(TFaultPlan& Plan) = 0;
  // Every stored row, in key order, as text; must not count as a step.
  virtual std::string Stored() = 0;
};

struct TScenarioContext {
  TBaseHoloDBTree& Tree;
  TDataSet& DataSet;
  TScenarioBackEnd& BackEnd;
};

struct TScenarioStep {
  std::string Name;
  std::function<void(TScenarioContext&)> Run;
};

// The start rows: id, parent_id, path, name.
struct TStartRow {
  int Id, ParentId;
  const char* Path;
  const char* Name;
};
inline const std::vector<TStartRow>& StartRows() {
  static const std::vector<TStartRow> rows = {
      {1, 0, "", "root"},   {2, 1, "1", "two"},      {3, 1, "1", "three"},
      {4, 2, "1.2", "four"}, {5, 0, "", "five"},     {6, 5, "5", "six"},
  };
  return rows;
}

namespace detail {

inline void MoveTo(TDataSet& ds, int key) {
  if (!ds.Locate("id", TFieldValue(key))) throw EDatabaseError("no record " + std::to_string(key));
}

inline void SetOptions(TBaseHoloDBTree& tree, TDBHTOptions add, TDBHTOptions remove) {
  tree.SetDBOptions((tree.GetDBOptions() - remove) + add);
}

}  // namespace detail

inline std::vector<TScenarioStep> StandardTreeScenario() {
  using detail::MoveTo;
  using detail::SetOptions;
  return {
      {"open the dataset (first load pass)", [](TScenarioContext& c) { c.DataSet.Open(); }},
      {"focus a node (moves the cursor)",
       [](TScenarioContext& c) { c.Tree.SetFocusToNode(c.Tree.FindNode(nullptr, 4)); }},
      {"edit a name",
       [](TScenarioContext& c) {
         MoveTo(c.DataSet, 3);
         c.DataSet.Edit();
         c.DataSet.FieldByName("name")->SetAsString("three, renamed");
         c.DataSet.Post();
       }},
      {"insert a child",
       [](TScenarioContext& c) {
         c.DataSet.Append();
         c.DataSet.FieldByName("id")->SetAsInteger(7);
         c.DataSet.FieldByName("parent_id")->SetAsInteger(3);
         c.DataSet.FieldByName("path")->SetAsString("1.3");
         c.DataSet.FieldByName("name")->SetAsString("seven");
         c.DataSet.Post();
       }},
      {"move a record under another parent",
       [](TScenarioContext& c) {
         MoveTo(c.DataSet, 6);
         c.DataSet.Edit();
         c.DataSet.FieldByName("parent_id")->SetAsInteger(2);
         c.DataSet.FieldByName("path")->SetAsString("1.2");
         c.DataSet.Post();
       }},
      {"delete a record",
       [](TScenarioContext& c) {
         MoveTo(c.DataSet, 4);
         c.DataSet.Delete();
       }},
      {"switch to the list view", [](TScenarioContext& c) { SetOptions(c.Tree, {dboListView}, {}); }},
      {"switch back to the tree", [](TScenarioContext& c) { SetOptions(c.Tree, {}, {dboListView}); }},
      {"switch to the path structure",
       [](TScenarioContext& c) { SetOptions(c.Tree, {dboPathStructure}, {dboParentStructure}); }},
      {"reload the tree", [](TScenarioContext& c) { c.Tree.UpdateTree(); }},
      {"focus the new record",
       [](TScenarioContext& c) { c.Tree.SetFocusToNode(c.Tree.FindNode(nullptr, 7)); }},
      {"close the dataset", [](TScenarioContext& c) { c.DataSet.Close(); }},
  };
}

}  // namespace holo::testing
