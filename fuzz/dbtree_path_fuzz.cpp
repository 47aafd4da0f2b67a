// libFuzzer target: the path field of the database tree. Each line of the
// input is the path of one record (keys 1, 2, ...); the tree loads them in
// path structure. The tree must be sound (every node reachable from the
// root with consistent links and counts), hold only nodes of records (no
// placeholder of a missing ancestor survives), show every record without a
// path at the top level, and load the same records again to the same shape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contracts/data/DataSource.h"
#include "contracts/data/MemTable.h"
#include "dbtree/HoloDBTree.h"
#include "fuzz/FuzzCheck.h"

namespace {

using namespace holo;

// Keys in tree order with their depth: the shape to compare two loads by.
std::string Shape(const TBaseHoloDBTree& tree) {
  std::string out;
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n)) {
    int depth = 0;
    for (PHoloNode p = n->Parent; p != tree.RootNode(); p = p->Parent) {
      Check(p != nullptr);
      ++depth;
    }
    out += std::to_string(tree.GetDBData(n)->ID) + ":" + std::to_string(depth) + " ";
  }
  return out;
}

// Links and counts: each child's parent is its parent, the sibling chain
// ends at the last child, and ChildCount counts the chain.
std::size_t CheckLinks(const TBaseHoloDBTree& tree, PHoloNode parent) {
  std::size_t total = 0;
  unsigned count = 0;
  PHoloNode last = nullptr;
  for (PHoloNode n = parent->FirstChild; n != nullptr; n = n->NextSibling) {
    Check(n->Parent == parent);
    Check(n->PrevSibling == last);
    last = n;
    ++count;
    total += 1 + CheckLinks(tree, n);
  }
  Check(parent->LastChild == last);
  Check(parent->ChildCount == count);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // a few hundred records are enough to reach every branch
  const std::string text(reinterpret_cast<const char*>(data), size);
  TTableRows rows;
  std::size_t start = 0;
  int key = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++key;
    rows.push_back({key, text.substr(start, end - start), "r" + std::to_string(key)});
    start = end + 1;
  }
  auto ds = MakeMemDataSet({{"id", ftInteger}, {"path", ftString}, {"name", ftString}}, rows);
  TDataSource source;
  source.SetDataSet(ds.get());
  THoloDBTree tree;
  tree.SetDBOptions((DefaultDBOptions - TDBHTOptions{dboParentStructure}) + TDBHTOptions{dboPathStructure});
  tree.SetKeyFieldName("id");
  tree.SetPathFieldName("path");
  tree.SetViewFieldName("name");
  tree.SetDataSource(&source);

  Check(CheckLinks(tree, tree.RootNode()) == tree.TotalCount());
  Check(!tree.GetDBStatus().Contains(dbtsDataChanging) && tree.UpdateCount() == 0);
  const std::string first = Shape(tree);
  // no placeholder outlives the pass: every node is a record's; a record
  // without a path is a top-level node
  for (PHoloNode n = tree.GetFirst(); n != nullptr; n = tree.GetNext(n)) {
    const std::int32_t id = tree.GetDBData(n)->ID;
    Check(id >= 1 && id <= key);
  }
  for (const auto& row : rows) {
    if (!row[1].Str().empty()) continue;
    PHoloNode n = tree.FindNode(nullptr, static_cast<std::int32_t>(row[0].Integer()));
    Check(n != nullptr && n->Parent == tree.RootNode());
  }
  tree.UpdateTree();
  Check(Shape(tree) == first);
  Check(CheckLinks(tree, tree.RootNode()) == tree.TotalCount());
  return 0;
}
