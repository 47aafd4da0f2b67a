#pragma once
// Shared pieces of the XML tree suites: a test subclass that opens the
// protected hooks, loading helpers and readers of what the rows show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/framework/RecordingCanvas.h"
#include "tests/support/TreeInvariants.h"
#include "xmltree/XMLTree.h"

namespace holo::testing {

class TTestXMLTree : public TXMLTree {
 public:
  using TXMLTree::TXMLTree;
  using TXMLTree::DoBeforeCellPaint;
  using TXMLTree::DoBeforeItemErase;
  using TXMLTree::DoCanEdit;
  using TXMLTree::DoGetBackColor;
  using TXMLTree::DoGetImageIndex;
  using TXMLTree::DoGetNodeHint;
  using TXMLTree::DoNewText;

  // A tree with "Tree" and "Value" columns, value column 1.
  static void AddColumns(TXMLTree& Tree) {
    THTColumn* name = Tree.Header().Columns().Add();
    name->SetText(String("Tree"));
    name->SetWidth(150);
    THTColumn* value = Tree.Header().Columns().Add();
    value->SetText(String("Value"));
    value->SetWidth(150);
    Tree.Header().SetOptions(Tree.Header().Options() + THTHeaderOptions{hoVisible});
    Tree.SetValueColumn(1);
  }
};

// The path keys of every node in tree order (through collapsed branches).
inline std::vector<String> AllPaths(TXMLTree& Tree) {
  std::vector<String> out;
  for (PHoloNode n = Tree.GetFirst(); n; n = Tree.GetNext(n)) out.push_back(Tree.GetData(n)->Path.Get());
  return out;
}

// The node whose path key is Path, initialising the tree along the way.
inline PHoloNode NodeByPath(TXMLTree& Tree, const String& Path) {
  for (PHoloNode n = Tree.GetFirst(); n; n = Tree.GetNext(n)) {
    Tree.ValidateNode(n, false);
    if (Tree.GetData(n)->Path.Get() == Path) return n;
  }
  return nullptr;
}

inline String Cell(TXMLTree& Tree, PHoloNode Node, TColumnIndex Column) { return Tree.TextUTF8(Node, Column); }

// Paints the whole tree on a recording canvas of the given size.
inline void PaintOnce(TXMLTree& Tree, TRecordingCanvas& Canvas, int Width = 400, int Height = 400) {
  Tree.SetClientSize(Width, Height);
  Tree.Paint(Canvas);
}

// The message of the exception F raises ("" when none).
template <typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace holo::testing
