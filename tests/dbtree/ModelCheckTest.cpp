// Randomized check of the load pass against a small reference model that
// does what the loaders are described to do, scan by scan: walk the tree in
// order for every record, stop where the scan stops, create placeholders at
// the end of the top level, swap roles on a parent found below the record's
// node, sweep what was not confirmed. The tree under test uses key indexes
// instead of scans; both must end with the same nodes, parents, sibling
// order, levels, statuses, texts and focus.
//
// Random tables in parent and path structure (cycles, orphans, duplicate and
// null keys, bad paths) in random record orders are loaded, then changed from
// outside in random steps: cursor moves, appends, edits, deletes, inserts
// posted or cancelled, edits looked at while open, focus changes, list view
// and tracking switched, the structure kind changed without tracking. Each
// pass is taken apart: the model starts from a snapshot of the tree made when
// the pass asks to open the dataset, with the dataset's rows and cursor of
// that moment. After every step the tree's links are checked, and that the
// tree is in step with the dataset: no node shows another record's text, and
// while the cursor is followed the focused node is the current record's.
// Every kind of step is counted, so that none can fall out of reach.
#include "tests/dbtree/DBTreeTestKit.h"

#include "contracts/framework/ScopeGuard.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace holo::testing {
namespace {

using O = TDBHTOptions;
const O D = DefaultDBOptions;

// ---- the reference model ---------------------------------------------------------------

struct MNode {
  std::int32_t id = 0;
  std::int32_t level = 0;
  TDBHTNodeStatus status = dbnsInited;
  std::uint32_t stamp = 0;  // of the name the node was last read from
  MNode* listParent = nullptr;
  WideString text;
  MNode* parent = nullptr;
  std::vector<MNode*> kids;
};

struct Rec {
  std::int32_t key = 0;
  std::int32_t parent = 0;
  std::string path;
  std::string name;
};

class RefTree {
 public:
  MNode root;
  MNode* focused = nullptr;

  MNode* Add(MNode* parent) {
    pool_.push_back(std::make_unique<MNode>());
    MNode* n = pool_.back().get();
    n->parent = parent;
    parent->kids.push_back(n);
    return n;
  }
  void Clear() {
    root.kids.clear();
    focused = nullptr;
  }
  MNode* First() const { return root.kids.empty() ? nullptr : root.kids.front(); }
  MNode* NextSibling(MNode* n) const {
    auto& s = n->parent->kids;
    auto it = std::find(s.begin(), s.end(), n);
    return it + 1 == s.end() ? nullptr : *(it + 1);
  }
  MNode* NextNotChild(MNode* n) const {
    for (; n != &root; n = n->parent)
      if (MNode* s = NextSibling(n)) return s;
    return nullptr;
  }
  MNode* Next(MNode* n) const { return n->kids.empty() ? NextNotChild(n) : n->kids.front(); }
  void Detach(MNode* n) {
    auto& s = n->parent->kids;
    s.erase(std::find(s.begin(), s.end(), n));
  }
  void MoveLast(MNode* n, MNode* parent) {
    Detach(n);
    n->parent = parent;
    parent->kids.push_back(n);
  }
  bool Contains(MNode* branch, MNode* n) const {
    for (; n != nullptr; n = n->parent)
      if (n == branch) return true;
    return false;
  }
  bool HasAsParent(MNode* n, MNode* anc) const { return n != anc && Contains(anc, n); }
  bool InTree(MNode* n) const {
    while (n->parent != nullptr) n = n->parent;
    return n == &root;
  }

 private:
  std::vector<std::unique_ptr<MNode>> pool_;
};

struct ModelState {
  O options;
  bool structured = false;
  std::vector<Rec> records;
  std::vector<int> visits;  // row indexes in walk order
  std::int32_t curKey = 0;
};

class ModelPass {
 public:
  ModelPass(RefTree& t, const ModelState& s) : t_(t), s_(s) {}

  bool Run() {  // returns the new dbtsStructured
    const O& o = s_.options;
    bool structured = s_.structured;
    if (o.Contains(dboAlwaysStructured)) {
      if (!structured)
        t_.Clear();
      else if (o.Contains(dboListView))
        Restore();
      structured = true;
    } else if (o.Contains(dboListView)) {
      structured = false;
    } else {
      if (!structured) t_.Clear();
      structured = true;
    }
    structured_ = structured;
    empty_ = t_.First() == nullptr;
    for (MNode* n = t_.First(); n; n = t_.Next(n))
      if (n->status == dbnsRefreshed) n->status = dbnsNone;
    for (int row : s_.visits) {
      rec_ = &s_.records[static_cast<std::size_t>(row)];
      if (!structured)
        Flat();
      else if (o.Contains(dboPathStructure))
        Path();
      else
        Parent();
    }
    if (o.Contains(dboTrackCursor)) t_.focused = nullptr;
    Sweep();
    if (o.Contains(dboAlwaysStructured) && o.Contains(dboListView)) Flatten();
    return structured;
  }

 private:
  MNode* NewNode(MNode* parent, std::int32_t id, std::int32_t level) {
    MNode* n = t_.Add(parent);
    n->id = id;
    n->level = level;
    n->status = dbnsInited;
    return n;
  }
  void Read(MNode* n) {
    // a node only confirmed is read again when its record's name is not the one it was read from
    const std::uint32_t stamp = TBaseHoloDBTree::ViewStamp(rec_->name);
    const bool stale = n->status == dbnsNone && n->stamp != stamp;
    if ((n->status != dbnsNone && n->status != dbnsRefreshed) || stale) {
      n->text = UTF8ToWide(rec_->name);
      n->stamp = stamp;
    }
    n->status = dbnsRefreshed;
  }
  MNode* FindChild(MNode* parent, std::int32_t id) {
    for (MNode* k : parent->kids)
      if (k->id == id) return k;
    return nullptr;
  }
  void Flat() {
    MNode* n = empty_ ? nullptr : FindChild(&t_.root, rec_->key);
    if (!n) n = NewNode(&t_.root, rec_->key, 0);
    Read(n);
  }
  void Parent() {
    const std::int32_t key = rec_->key;
    std::int32_t pk = rec_->parent;
    if (key == 0) return;
    MNode* target = nullptr;
    if (pk == 0 || pk == key) {
      pk = 0;
      target = &t_.root;
    }
    MNode* node = nullptr;
    for (MNode* n = t_.First(); n; n = t_.Next(n)) {
      if (n->id == key) {
        if (n->status == dbnsRefreshed) return;
        node = n;
      }
      if (pk != 0 && n->id == pk) target = n;
      if (node && target) break;
    }
    if (!target) target = NewNode(&t_.root, pk, 0);
    bool created = false;
    if (node) {
      if (node->parent == target) {
      } else if (target != &t_.root && t_.HasAsParent(target, node)) {
        if (target->status == dbnsRefreshed) return;
        std::swap(node, target);
        target->id = pk;
        for (MNode* n : {node, target})
          if (n->status == dbnsNone) n->status = dbnsInited;
      } else {
        t_.MoveLast(node, target);
      }
    } else {
      node = NewNode(target, key, 0);
      created = true;
    }
    node->id = key;
    if (created) node->status = dbnsInited;
    Read(node);
  }
  void Path() {
    std::string path = rec_->path;
    path = path.empty() ? std::to_string(rec_->key) : path + "." + std::to_string(rec_->key);
    std::vector<std::string> segs;
    std::size_t start = 0;
    for (;;) {
      std::size_t dot = path.find('.', start);
      segs.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
      if (start == path.size()) {
        segs.push_back("");  // a trailing "." leaves an empty segment
        break;
      }
    }
    MNode* cur = &t_.root;
    std::size_t i = 0;
    for (; i < segs.size(); ++i) {
      int v = 0;
      if (!TryStrToInt(segs[i], v)) return;
      MNode* c = FindChild(cur, v);
      if (!c) break;
      cur = c;
    }
    if (i < segs.size()) {
      std::int32_t level = cur == &t_.root ? -1 : cur->level;
      for (; i < segs.size(); ++i) {
        int v = 0;
        if (!TryStrToInt(segs[i], v)) return;
        cur = NewNode(cur, v, ++level);
      }
    }
    Read(cur);
  }
  void Sweep() {
    const bool levels = structured_ && s_.options.Contains(dboParentStructure);
    MNode* n = t_.First();
    while (n) {
      if (n->status != dbnsRefreshed) {
        MNode* next = t_.NextNotChild(n);
        t_.Detach(n);
        if (t_.focused && !t_.InTree(t_.focused)) t_.focused = nullptr;  // not compared then
        n = next;
        continue;
      }
      if (levels) n->level = n->parent == &t_.root ? 0 : n->parent->level + 1;
      if (s_.options.Contains(dboTrackCursor) && !t_.focused && n->id == s_.curKey) t_.focused = n;
      n = t_.Next(n);
    }
  }
  void Flatten() {
    MNode* n = t_.First();
    while (n) {
      if (n->parent == &t_.root) {
        n = t_.Next(n);
        continue;
      }
      n->listParent = n->parent;
      MNode* next = t_.NextSibling(n);
      if (!next) next = t_.NextNotChild(n);
      if (!next) next = n->kids.empty() ? nullptr : n->kids.front();
      t_.MoveLast(n, &t_.root);
      n = next;
    }
  }
  void Restore() {
    std::vector<MNode*> top = t_.root.kids;
    for (MNode* n : top)
      if (n->listParent) {
        MNode* p = n->listParent;
        n->listParent = nullptr;
        t_.MoveLast(n, p);
      }
  }

  RefTree& t_;
  const ModelState& s_;
  const Rec* rec_ = nullptr;
  bool structured_ = false;
  bool empty_ = false;
};

// ---- snapshots and comparison -------------------------------------------------------------

void Snapshot(THoloDBTree& tree, RefTree& out) {
  out.Clear();
  std::unordered_map<PHoloNode, MNode*> map;
  std::vector<std::pair<PHoloNode, MNode*>> stack{{tree.RootNode(), &out.root}};
  while (!stack.empty()) {
    auto [pn, mn] = stack.back();
    stack.pop_back();
    for (PHoloNode c = pn->FirstChild; c; c = c->NextSibling) {
      MNode* m = out.Add(mn);
      PDBHTData d = tree.GetDBData(c);
      m->id = d->ID;
      m->level = d->Level;
      m->status = d->Status;
      m->stamp = d->ViewStamp;
      m->text = tree.GetNodeText(c);
      map[c] = m;
      stack.emplace_back(c, m);
    }
  }
  for (auto& [pn, mn] : map) {
    auto it = map.find(tree.GetDBData(pn)->Parent);
    mn->listParent = it == map.end() ? nullptr : it->second;
  }
  out.focused = tree.FocusedNode() ? map.at(tree.FocusedNode()) : nullptr;
}

std::string Dump(const RefTree& t, const MNode* n, bool withText) {
  std::ostringstream os;
  bool first = true;
  for (const MNode* k : n->kids) {
    if (!first) os << ",";
    first = false;
    os << k->id << "/" << k->level << "/" << int(k->status);
    if (withText) os << "'" << WideToUTF8(k->text) << "'";
    if (k == t.focused) os << "*";
    if (!k->kids.empty()) os << "(" << Dump(t, k, withText) << ")";
  }
  return os.str();
}

// ---- random tables ----------------------------------------------------------------------

using Rng = std::mt19937;

int Pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(Rng& rng, int percent) { return Pick(rng, 1, 100) <= percent; }

TFieldValue KeyValue(Rng& rng, int key) {
  if (Chance(rng, 3)) return Null;
  return key;
}

TTableRows ParentTable(Rng& rng) {
  const int n = Pick(rng, 0, 28);
  std::vector<int> keys;
  TTableRows rows;
  for (int i = 0; i < n; ++i) {
    int key = Chance(rng, 12) && !keys.empty() ? keys[static_cast<std::size_t>(Pick(rng, 0, int(keys.size()) - 1))]
                                              : Pick(rng, 1, 40);
    if (Chance(rng, 3)) key = 0;
    keys.push_back(key);
  }
  for (int i = 0; i < n; ++i) {
    const int key = keys[static_cast<std::size_t>(i)];
    TFieldValue parent;
    const int r = Pick(rng, 1, 100);
    if (r <= 20)
      parent = 0;
    else if (r <= 24)
      parent = Null;
    else if (r <= 28)
      parent = key;
    else if (r <= 35)
      parent = Pick(rng, 90, 95);  // a record that does not exist
    else
      parent = keys[static_cast<std::size_t>(Pick(rng, 0, n - 1))];
    rows.push_back({KeyValue(rng, key), parent, Null, "n" + std::to_string(key) + "_" + std::to_string(i)});
  }
  // a path field that mostly agrees with the parent chain, for switches between the structure kinds
  for (auto& row : rows) {
    std::string path;
    TFieldValue p = row[1];
    for (int depth = 0; depth < 4 && p.IsInteger() && p.Integer() != 0; ++depth) {
      path = path.empty() ? std::to_string(p.Integer()) : std::to_string(p.Integer()) + "." + path;
      auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == p; });
      if (it == rows.end()) break;
      p = (*it)[1];
    }
    row[2] = path;
  }
  return rows;
}

TTableRows PathTable(Rng& rng) {
  const int n = Pick(rng, 0, 28);
  std::vector<std::pair<int, std::string>> made;  // key, stored path
  TTableRows rows;
  for (int i = 0; i < n; ++i) {
    int key = Chance(rng, 10) && !made.empty() ? made[static_cast<std::size_t>(Pick(rng, 0, int(made.size()) - 1))].first
                                              : Pick(rng, 1, 40);
    if (Chance(rng, 2)) key = 0;
    std::string path;
    if (!made.empty() && Chance(rng, 70)) {
      const auto& p = made[static_cast<std::size_t>(Pick(rng, 0, int(made.size()) - 1))];
      path = p.second.empty() ? std::to_string(p.first) : p.second + "." + std::to_string(p.first);
    }
    const int bad = Pick(rng, 1, 100);
    if (bad <= 4)
      path = path.empty() ? "91" : path + ".91";  // an ancestor without a record
    else if (bad <= 6)
      path += ".";
    else if (bad <= 8)
      path = path.empty() ? "x" : path + "..3";
    else if (bad <= 9)
      path = "a" + path;
    made.emplace_back(key, path);
    // the parent field names the last ancestor, for switches between the structure kinds
    int parent = 0;
    const std::size_t dot = path.rfind('.');
    if (!TryStrToInt(dot == std::string::npos ? path : path.substr(dot + 1), parent)) parent = Pick(rng, 0, 40);
    rows.push_back({KeyValue(rng, key), parent, Chance(rng, 3) ? TFieldValue(Null) : TFieldValue(path),
                    "p" + std::to_string(key) + "_" + std::to_string(i)});
  }
  return rows;
}

// A forest: keys unique, every parent key 0 or an earlier record's. The tree
// then holds one node per record, and a posted change of one record is
// applied to that record's node alone; the model still runs the whole pass.
TTableRows ForestTable(Rng& rng) {
  const int n = Pick(rng, 0, 28);
  std::vector<int> keys(46);
  std::iota(keys.begin(), keys.end(), 1);
  std::shuffle(keys.begin(), keys.end(), rng);
  TTableRows rows;
  for (int i = 0; i < n; ++i) {
    const int key = keys[static_cast<std::size_t>(i)];
    const int parent = i == 0 || Chance(rng, 25) ? 0 : keys[static_cast<std::size_t>(Pick(rng, 0, i - 1))];
    rows.push_back({key, parent, Null, "f" + std::to_string(key)});
  }
  return rows;
}

// ---- the check ----------------------------------------------------------------------------

struct ModeCase {
  const char* name;
  O options;
  bool pathTable;
  bool forest = false;  // changes from outside keep the table a forest
};

class ModelCheck : public DBTreeFixture, public ::testing::WithParamInterface<ModeCase> {
 protected:
  void Arm() {
    tree->OnOpeningDataSet = [this](TBaseHoloDBTree*, bool&) {
      ++passes_;
      Snapshot(*tree, before_);
      state_ = ModelState{};
      state_.options = tree->GetDBOptions();
      state_.structured = tree->GetDBStatus().Contains(dbtsStructured);
      const int n = data->StoredRowCount();
      for (int r = 0; r < n; ++r) {
        Rec rec;
        rec.key = static_cast<std::int32_t>(data->StoredValue(r, "id").IsNull() ? 0 : data->StoredValue(r, "id").Integer());
        const TFieldValue p = data->StoredValue(r, "parent_id");
        rec.parent = static_cast<std::int32_t>(p.IsNull() ? 0 : p.Integer());
        rec.path = data->StoredValue(r, "path").ToString();
        rec.name = data->StoredValue(r, "name").ToString();
        state_.records.push_back(rec);
      }
      if (n > 0) {
        const int cur = data->Eof() ? n - 1 : std::max(0, data->RecNo() - 1);
        if (!data->Eof())
          for (int r = cur; r < n; ++r) state_.visits.push_back(r);
        for (int r = data->Eof() ? n - 1 : cur - 1; r >= 0; --r) state_.visits.push_back(r);
        state_.curKey = state_.records[static_cast<std::size_t>(cur)].key;
      }
      recNo_ = data->RecNo();
      eof_ = data->Eof();
    };
  }

  // Runs the model from the last snapshot and compares it with the tree.
  void CompareLastPass(const std::string& step) {
    if (passes_ == 0) return;
    passes_ = 0;
    SCOPED_TRACE(step);
    ModelPass pass(before_, state_);
    const bool structured = pass.Run();
    RefTree now;
    Snapshot(*tree, now);
    const bool compareFocus = state_.options.Contains(dboTrackCursor);
    if (!compareFocus) before_.focused = now.focused = nullptr;
    ASSERT_EQ(Dump(now, &now.root, true), Dump(before_, &before_.root, true));
    EXPECT_EQ(tree->GetDBStatus().Contains(dbtsStructured), structured);
    EXPECT_EQ(data->RecNo(), recNo_);
    EXPECT_EQ(data->Eof(), eof_);
    ++compared;
  }

  // keys in use, a key not in use (0 when all are), a parent for a forest record
  std::set<std::int32_t> StoredKeys() {
    std::set<std::int32_t> keys;
    for (int r = 0; r < data->StoredRowCount(); ++r) {
      const TFieldValue id = data->StoredValue(r, "id");
      if (id.IsInteger()) keys.insert(static_cast<std::int32_t>(id.Integer()));
    }
    return keys;
  }
  std::int32_t FreeKey(Rng& rng) {
    const std::set<std::int32_t> used = StoredKeys();
    for (int tries = 0; tries < 100; ++tries)
      if (const int k = Pick(rng, 1, 46); !used.count(k)) return k;
    return 0;
  }
  std::int32_t ForestParent(Rng& rng) {
    const std::set<std::int32_t> used = StoredKeys();
    if (used.empty() || Chance(rng, 25)) return 0;
    auto it = used.begin();
    std::advance(it, Pick(rng, 0, int(used.size()) - 1));
    return *it;
  }

  PHoloNode RandomNode(Rng& rng) {
    if (tree->TotalCount() == 0) return nullptr;
    int k = Pick(rng, 0, int(tree->TotalCount()) - 1);
    PHoloNode n = tree->GetFirst();
    while (k-- > 0) n = tree->GetNext(n);
    return n;
  }

  void RandomStep(Rng& rng, const ModeCase& mode, int step) {
    const std::string where = "step " + std::to_string(step);
    const int rows = data->RecordCount();
    const int op = Pick(rng, 0, kStepKinds - 1);
    ++stepsTaken[static_cast<std::size_t>(op)];
    const int appliedBefore = tree->SingleRecordUpdates();
    TScopeGuard countApplied([&] {
      appliedByKind[static_cast<std::size_t>(op)] += tree->SingleRecordUpdates() - appliedBefore;
    });
    SCOPED_TRACE("step kind " + std::to_string(op));
    switch (op) {
      case 0:
        tree->RefreshNodes();
        CompareLastPass(where + " refresh");
        break;
      case 1:
        tree->UpdateTree();
        CompareLastPass(where + " update");
        break;
      case 2:  // cursor moves
        if (rows > 0) {
          const std::int32_t before = tree->CurID();
          const int recNo = data->RecNo();
          const int how = Pick(rng, 0, 3);
          if (how == 0) data->SetRecNo(Pick(rng, 1, rows));
          if (how == 1) data->First();
          if (how == 2) {
            data->Last();
            data->Next();
          }
          if (how == 3) data->MoveBy(Pick(rng, -3, 3));
          // a record whose key differs from the last one followed takes the focus to its node
          if (tree->GetDBOptions().Contains(dboTrackCursor) && tree->FocusedNode()) {
            const std::int32_t key = CurrentKey();
            if (data->RecNo() != recNo && key != 0 && key != before && tree->FindNode(nullptr, key)) {
              EXPECT_EQ(IdOf(*tree, tree->FocusedNode()), key) << where;
            }
          }
        }
        break;
      case 3: {
        TTableRows more = mode.pathTable ? PathTable(rng) : ParentTable(rng);
        if (mode.forest) {
          more.clear();
          if (const std::int32_t key = FreeKey(rng)) more.push_back({key, ForestParent(rng), Null, "f" + std::to_string(key)});
        }
        if (!more.empty()) {
          data->AppendRecord(more[0]);
          CompareLastPass(where + " append");
        }
        break;
      }
      case 4:  // an edit from outside
        if (rows > 0) {
          data->SetRecNo(Pick(rng, 1, rows));
          passes_ = 0;
          data->Edit();
          if (mode.pathTable) {
            TTableRows more = PathTable(rng);
            if (!more.empty()) data->FieldByName("path")->SetValue(more[0][2]);
          } else if (mode.forest) {
            // another parent, or the same (a rename); a parent below the record makes a cycle
            if (Chance(rng, 60)) data->FieldByName("parent_id")->SetAsInteger(ForestParent(rng));
          } else {
            data->FieldByName("parent_id")->SetAsInteger(Pick(rng, 0, 40));
          }
          data->FieldByName("name")->SetAsString("e" + std::to_string(step));
          data->Post();
          CompareLastPass(where + " edit");
        }
        break;
      case 5:
        if (rows > 0) {
          data->SetRecNo(Pick(rng, 1, rows));
          passes_ = 0;
          data->Delete();
          CompareLastPass(where + " delete");
        }
        break;
      case 6: {  // an insert from outside, posted or abandoned
        passes_ = 0;
        data->Append();
        if (mode.forest) {
          const std::int32_t key = FreeKey(rng), parent = ForestParent(rng);
          data->FieldByName("id")->SetAsInteger(key != 0 ? key : Pick(rng, 1, 45));
          data->FieldByName("parent_id")->SetAsInteger(parent);
        } else {
          data->FieldByName("id")->SetAsInteger(Pick(rng, 1, 45));
          data->FieldByName("parent_id")->SetAsInteger(Pick(rng, 0, 45));
        }
        data->FieldByName("name")->SetAsString("i" + std::to_string(step));
        if (Chance(rng, 70))
          data->Post();
        else
          data->Cancel();
        CompareLastPass(where + " insert");
        break;
      }
      case 7:  // focus change: the dataset follows the node
        if (PHoloNode n = RandomNode(rng)) {
          const std::int32_t before = tree->CurID();
          const PHoloNode previous = tree->FocusedNode();
          tree->SetFocusToNode(n);
          const std::int32_t id = IdOf(*tree, n);
          bool exists = false;
          for (int r = 0; r < data->StoredRowCount(); ++r)
            exists = exists || data->StoredValue(r, "id") == TFieldValue(id);
          if (tree->GetDBOptions().Contains(dboTrackCursor) && n != previous && id != 0 && id != before && exists) {
            EXPECT_EQ(CurrentKey(), id) << where;
          }
          // a focus change records the key of the node (focusing it again changes nothing)
          if (n != previous) {
            EXPECT_EQ(tree->CurID(), IdOf(*tree, tree->FocusedNode())) << where;
          }
        }
        break;
      case 8: {  // list view on and off
        O o = tree->GetDBOptions();
        tree->SetDBOptions(o.Contains(dboListView) ? o - O{dboListView} : o + O{dboListView});
        passes_ = 0;
        break;
      }
      case 9: {  // cursor tracking off and back on
        O o = tree->GetDBOptions();
        if (o.Contains(dboTrackCursor))
          tree->SetDBOptions(o - O{dboTrackCursor});
        else
          tree->SetDBOptions(o + O{dboTrackCursor} - O{dboReadOnly});
        passes_ = 0;
        break;
      }
      case 10: {  // changes tracking off, a missed change, tracking back
        O o = tree->GetDBOptions();
        tree->SetDBOptions(o - O{dboTrackChanges});
        TTableRows more = mode.pathTable ? PathTable(rng) : ParentTable(rng);
        if (!more.empty()) data->AppendRecord(more[0]);
        tree->SetDBOptions(o);
        passes_ = 0;
        break;
      }
      case 12: {  // the other structure kind without tracking: a pass over nodes built the other way
        const O o = tree->GetDBOptions();
        O quiet = o - O{dboTrackActive};
        tree->SetDBOptions(quiet);
        quiet = tree->GetDBOptions();
        tree->SetDBOptions(quiet.Contains(dboPathStructure) ? quiet + O{dboParentStructure}
                                                            : quiet + O{dboPathStructure});
        passes_ = 0;
        tree->RefreshNodes();
        CompareLastPass(where + " other kind");
        tree->RefreshNodes();
        CompareLastPass(where + " other kind again");
        tree->SetDBOptions(o);
        passes_ = 0;
        break;
      }
      case 13:  // an edit from outside, looked at while it is open, then posted or abandoned
        if (rows > 0) {
          if (Chance(rng, 50)) data->SetRecNo(Pick(rng, 1, rows));  // else where the cursor stands
          passes_ = 0;
          data->Edit();
          data->FieldByName("name")->SetAsString("o" + std::to_string(step));
          ExpectInStep(where + " open edit");
          if (Chance(rng, 50))
            data->Post();
          else
            data->Cancel();
          CompareLastPass(where + " edit looked at");
        }
        break;
      case 11:  // a whole new order of the same records
        if (rows > 1) {
          TTableRows all;
          for (int r = 0; r < data->StoredRowCount(); ++r)
            all.push_back({data->StoredValue(r, "id"), data->StoredValue(r, "parent_id"),
                           data->StoredValue(r, "path"), data->StoredValue(r, "name"), Null});
          std::shuffle(all.begin(), all.end(), rng);
          data->DisableControls();
          data->EmptyDataSet();
          for (auto& row : all) data->AppendRecord(row);
          data->SetRecNo(Pick(rng, 1, rows));
          passes_ = 0;
          data->EnableControls();
          CompareLastPass(where + " reorder");
        }
        break;
    }
    ExpectConsistent(*tree);
    ExpectInStep(where);
    const int reshaped = ReshapeNow(rng);
    CompareFinders(rng, where);
    ExpectInStep(where + " after reshaping " + std::to_string(reshaped) + " and the finders");
  }

  void ForgetWhatWasSeen() {
    sharedKeys_.clear();
    seenNames_.clear();
  }

  // The tree shows every record's data on that record's own node and, while
  // it follows the cursor, focuses the current record's node:
  // - every node's text is the view field of a record with the node's key
  //   (the edit buffer for the record being edited), except while a change
  //   is knowingly missed (dbtsChanged, the dataset's controls disabled) and
  //   for the node of an insert, which has no stored record yet;
  // - with cursor tracking on and the dataset browsing on a record whose key
  //   is not 0, the focused node, if any, has that key. A focused node
  //   without a key cannot take the cursor along (focusing it leaves the
  //   cursor where it is).
  // Records are known by their keys only: where several records or several
  // nodes share a key (now or since the start of the seed), the pass
  // confirms a node with whichever record it meets first and a change goes
  // to the first node with the key, so such a node may keep showing the text
  // of any record that had its key. Nodes that ReshapeNow gave a key of its
  // own carry a text starting with "~" until they are read or written
  // again; they have no record to agree with.
  void ExpectInStep(const std::string& where) {
    SCOPED_TRACE(where + " in step");
    ++inStepChecks;
    if (!data->Active()) return;
    const bool editing = data->State() == dsEdit;
    const int current = data->IsEmpty() ? -1 : data->RecNo() - 1;
    std::unordered_map<std::int32_t, std::vector<std::string>> names;
    for (int r = 0; r < data->StoredRowCount(); ++r) {
      const TFieldValue id = data->StoredValue(r, "id");
      const std::int32_t key = static_cast<std::int32_t>(id.IsNull() ? 0 : id.Integer());
      names[key].push_back(editing && r == current ? data->FieldByName("name")->AsString()
                                                   : data->StoredValue(r, "name").ToString());
    }
    std::unordered_map<std::int32_t, int> nodesWithKey;
    for (PHoloNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n))
      if (++nodesWithKey[IdOf(*tree, n)] == 2) sharedKeys_.insert(IdOf(*tree, n));
    for (const auto& [key, now] : names) {
      if (now.size() > 1) sharedKeys_.insert(key);
      seenNames_[key].insert(now.begin(), now.end());
    }
    for (std::int32_t key : sharedKeys_) {
      const std::set<std::string>& seen = seenNames_[key];
      names[key].assign(seen.begin(), seen.end());
    }
    const bool missed = tree->GetDBStatus().Contains(dbtsChanged) || data->ControlsDisabled();
    if (!missed && data->State() != dsInsert) {
      for (PHoloNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n)) {
        const std::string text = WideToUTF8(tree->GetNodeText(n));
        if (text.rfind("~", 0) == 0 || tree->GetDBData(n)->Status == dbnsNew) continue;
        const auto it = names.find(IdOf(*tree, n));
        ASSERT_TRUE(it != names.end()) << "node " << IdOf(*tree, n) << " '" << text << "' has no record";
        ASSERT_TRUE(std::find(it->second.begin(), it->second.end(), text) != it->second.end())
            << "node " << IdOf(*tree, n) << " shows '" << text << "', not the text of a record with its key ("
            << ::testing::PrintToString(it->second) << ")";
      }
    }
    if (tree->GetDBOptions().Contains(dboTrackCursor) && data->State() == dsBrowse && current >= 0) {
      const std::int32_t key = CurrentKey();
      PHoloNode focused = tree->FocusedNode();
      const std::int32_t focusedKey = IdOf(*tree, focused);
      const bool ownKey = focused != nullptr && WideToUTF8(tree->GetNodeText(focused)).rfind("~", 0) == 0;
      if (key != 0 && focused != nullptr && focusedKey != 0 && !ownKey) {
        ASSERT_EQ(focusedKey, key) << "the focused node is not the current record's node";
      }
    }
  }

  // Changes made to the nodes outside a pass: a key rewritten (duplicates
  // too), a node moved under another, a branch deleted, copied or added to.
  // Returns the kind of change made, -1 for none.
  int ReshapeNow(Rng& rng) {
    const int what = Pick(rng, 0, 9);  // 6 to 9: no change
    PHoloNode n = RandomNode(rng);
    if (n == nullptr) return -1;
    const bool listView = tree->GetDBOptions().Contains(dboListView);
    // (list view keeps the former parents to go back to: no moves, copies or additions there)
    if (what >= kReshapeKinds || (listView && (what == 1 || what == 4 || what == 5))) return -1;
    ++reshapesTaken[static_cast<std::size_t>(what)];
    if (what == 0) {
      tree->SetNodeID(n, Pick(rng, 1, 45));
      tree->SetNodeText(n, u"~key written");
    } else if (what == 1) {
      PHoloNode target = RandomNode(rng);
      if (target != n && !tree->HasAsParent(target, n)) tree->MoveTo(n, target, amAddChildFirst);
    } else if (what == 2) {
      tree->DeleteNode(n);
    } else if (what == 3) {
      tree->GetDBData(n)->ID = Pick(rng, 1, 45);  // written directly, then announced
      tree->NodeKeysChanged();
      tree->SetNodeText(n, u"~key written directly");
    } else if (what == 4) {
      // a copied branch carries its keys and texts; so does a node added with a value
      PHoloNode target = RandomNode(rng);
      if (target != n && !tree->HasAsParent(target, n)) tree->CopyTo(n, target, amAddChildLast);
    } else if (what == 5) {
      PHoloNode added = tree->AddChild(n, Pick(rng, 1, 45));
      tree->GetDBData(added)->Status = dbnsRefreshed;
      tree->SetNodeText(added, u"~added");
    }
    return what;
  }

  PHoloNode ScanFor(PHoloNode start, std::int32_t key) {
    for (PHoloNode n = start != nullptr ? start : tree->GetFirst(); n != nullptr; n = tree->GetNext(n))
      if (IdOf(*tree, n) == key) return n;
    return nullptr;
  }

  // FindNode (from the start and from a node) and GoToRec give what a scan gives.
  void CompareFinders(Rng& rng, const std::string& where) {
    SCOPED_TRACE(where + " finders");
    for (std::int32_t key = 0; key <= 46; ++key) {
      ASSERT_EQ(tree->FindNode(nullptr, key), ScanFor(nullptr, key)) << "key " << key;
      PHoloNode start = RandomNode(rng);
      ASSERT_EQ(tree->FindNode(start, key), ScanFor(start, key)) << "key " << key << " from a node";
    }
    const std::int32_t key = Pick(rng, 1, 46);
    PHoloNode expected = ScanFor(nullptr, key);
    ASSERT_EQ(tree->GoToRec(key), expected != nullptr);
    if (expected != nullptr) {
      ASSERT_EQ(tree->FocusedNode(), expected);
    }
    ++finderChecks;
  }

  static constexpr int kStepKinds = 14;
  static constexpr int kReshapeKinds = 6;
  std::array<int, kStepKinds> stepsTaken{};
  // per kind of step: the changes the tree applied to one record instead of a pass
  std::array<int, kStepKinds> appliedByKind{};
  std::array<int, kReshapeKinds> reshapesTaken{};
  int finderChecks = 0;
  int inStepChecks = 0;
  int compared = 0;

 private:
  // what ExpectInStep has seen in this seed: keys shared by records or nodes, and every text per key
  std::unordered_set<std::int32_t> sharedKeys_;
  std::unordered_map<std::int32_t, std::set<std::string>> seenNames_;
  int passes_ = 0;
  RefTree before_;
  ModelState state_;
  int recNo_ = 0;
  bool eof_ = false;
};

TEST_P(ModelCheck, LoadsAgreeWithTheModel) {
  const ModeCase& mode = GetParam();
  int total = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    TTableRows rows = mode.forest ? ForestTable(rng) : mode.pathTable ? PathTable(rng) : ParentTable(rng);
    std::shuffle(rows.begin(), rows.end(), rng);
    Load({}, mode.options);
    Arm();
    data->DisableControls();
    for (auto& row : rows) data->AppendRecord(row);
    if (!rows.empty()) data->SetRecNo(Pick(rng, 1, int(rows.size())));
    data->EnableControls();
    CompareLastPass("first load");
    ForgetWhatWasSeen();
    ExpectInStep("first load");
    for (int step = 0; step < 40 && !HasFatalFailure(); ++step) RandomStep(rng, mode, step);
    if (HasFatalFailure()) return;
    total += compared;
    compared = 0;
  }
  EXPECT_GT(total, 60 * 10);  // most steps ran a pass that was compared
  EXPECT_EQ(finderChecks, 60 * 40);
  // every step ran, and every kind of step and of reshaping was taken
  EXPECT_EQ(std::accumulate(stepsTaken.begin(), stepsTaken.end(), 0), 60 * 40);
  EXPECT_GE(inStepChecks, 60 + 2 * 60 * 40);
  for (int kind = 0; kind < kStepKinds; ++kind) {
    EXPECT_GT(stepsTaken[static_cast<std::size_t>(kind)], 0) << "step kind " << kind;
  }
  for (int kind = 0; kind < kReshapeKinds; ++kind) {
    EXPECT_GT(reshapesTaken[static_cast<std::size_t>(kind)], 0) << "reshaping kind " << kind;
  }
  // over a forest, posted edits, renames, deletes and inserts from outside were
  // applied to their one record, and each was compared with the whole pass
  if (mode.forest)
    for (int kind : {3, 4, 5, 6, 13}) {
      EXPECT_GT(appliedByKind[static_cast<std::size_t>(kind)], 5) << "step kind " << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ModelCheck,
                         ::testing::Values(ModeCase{"Parent", D, false}, ModeCase{"Path", (D - O{dboParentStructure}) + O{dboPathStructure}, true},
                                           ModeCase{"Flat", (D - O{dboAlwaysStructured}) + O{dboListView}, false},
                                           ModeCase{"ParentListView", D + O{dboListView}, false},
                                           ModeCase{"ParentForest", D, false, true},
                                           ModeCase{"ParentForestNoCursor", D - O{dboTrackCursor} + O{dboReadOnly}, false, true},
                                           ModeCase{"PathNoCursor",
                                                    (D - O{dboParentStructure, dboTrackCursor}) +
                                                        O{dboPathStructure, dboReadOnly},
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace holo::testing
