// The load pass of TBaseHoloDBTree and the operations that reshape the
// loaded nodes without reading the dataset: list view, the checked-only
// view, the finders and the tree-wide expand and collapse.
//
// A pass walks every record once. Finding a record's node is described as a
// scan (of the top level, of the whole tree, of one sibling list per path
// segment); here the pass indexes the nodes by key once and keeps the index
// up to date, so that a pass costs O(n) expected while every result is the
// one the scan would give: the first match in tree order, the last match
// before the scan would stop, duplicate keys, placeholders and cycles.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "contracts/framework/KeyHash.h"
#include "contracts/framework/ScopeGuard.h"
#include "dbtree/BaseHoloDBTree.h"

namespace holo {

namespace {
// Keys that follow each other share a run of this many slots (KeyRunHash).
constexpr std::uint32_t KeyRunLength = 8;

// A path segment as a key: plain decimal digits are read here, every other
// form (signs, hexadecimal, too long) as TryStrToInt reads it.
bool PathSegmentKey(std::string_view Segment, std::int32_t& Key) {
  if (!Segment.empty() && Segment.size() <= 9) {
    std::uint32_t value = 0;
    bool digits = true;
    for (const char c : Segment) {
      const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
      if (digit > 9) {
        digits = false;
        break;
      }
      value = value * 10 + digit;
    }
    if (digits) {
      Key = static_cast<std::int32_t>(value);
      return true;
    }
  }
  int value = 0;
  if (!TryStrToInt(Segment, value)) return false;
  Key = value;
  return true;
}
}  // namespace

// ---- the load pass ------------------------------------------------------------------------

void TBaseHoloDBTree::UpdateTree() {
  // Never under a running pass or write (say, from an event handler): the
  // nodes it works on would be freed under it. A pass that ends normally
  // catches it up once.
  if (HasStatus(dbtsDataChanging)) {
    FUpdateDeferred = true;
    FDBStatus.Include(dbtsChanged);
    return;
  }
  Clear();
  RefreshNodes();
}

void TBaseHoloDBTree::RefreshNodes() {
  if (HasStatus(dbtsDataChanging) || !CanOpenDataSet()) return;
  LoadAllRecords();
}

bool TBaseHoloDBTree::SingleRecordModeHolds() const {
  // by parent keys, every node at its own place, no view that removes nodes after the pass
  return HasStatus(dbtsStructured) && !HasOption(dboPathStructure) && FKeyField != nullptr && FParentField != nullptr &&
         !HasOption(dboListView) && !FListFlattened && (HasOption(dboViewAll) || !HasOption(dboShowChecks));
}

void TBaseHoloDBTree::LoadAllRecords() {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return;
  FNodesMatchRecords = false;
  FMarkedNode = nullptr;  // the pass reads every marked node
  std::size_t recordCount = 0;

  FDBStatus.Include(dbtsDataChanging);
  BeginUpdate();
  TScopeGuard endUpdate([this] { EndUpdate(); });
  FCurID = 0;
  bool completed = false;
  bool beganEmpty = false;
  {
    // the pass reuses FindNode's table (see PrepareLoadIndex) and FindNode scans while it runs
    FPassRunning = true;
    TScopeGuard statuses([this, &completed, &beganEmpty] {
      // a first load cut short leaves no half-built tree behind
      if (!completed && beganEmpty) Clear();
      FPassRunning = false;
      FSweeping = false;
      const bool keep = completed && FKeepPassIndex;
      FKeepPassIndex = false;
      FFindIndexValid = keep;
      FLoadIndex = liNone;
      if (!keep) FIdIndex.Clear();
      FChildIndex.Clear();
      FPathMemo.clear();
      FPathMemoNodes.clear();
      FDBStatus.Exclude(dbtsDataChanging).Exclude(dbtsEmpty);
      // a pass cut short by the dataset leaves the tree out of step with it
      if (completed) FDBStatus.Exclude(dbtsChanged);
      else FDBStatus.Include(dbtsChanged);
    });

    // the structure mode decides which loader runs and what the nodes can keep
    if (HasOption(dboAlwaysStructured)) {
      if (!HasStatus(dbtsStructured)) {
        Clear();
      } else if (FListFlattened) {
        // The flat nodes get their hierarchy back first; asked by whether
        // they stand flat, not by the option, which an option change may
        // already have taken away.
        const bool listView = HasOption(dboListView);
        FDBOptions.Exclude(dboListView);
        TScopeGuard restoreOption([this, listView] {
          if (listView) FDBOptions.Include(dboListView);
        });
        ToggleListView();
      }
      FDBStatus.Include(dbtsStructured);
    } else if (HasOption(dboListView)) {
      FDBStatus.Exclude(dbtsStructured);
    } else {
      if (!HasStatus(dbtsStructured)) Clear();
      FDBStatus.Include(dbtsStructured);
    }
    beganEmpty = GetFirst() == nullptr;
    if (beganEmpty) FDBStatus.Include(dbtsEmpty);

    // nodes of the last pass are confirmed again when their records are met
    recordCount = static_cast<std::size_t>(std::max(0, ds->RecordCount()));
    PrepareLoadIndex(recordCount);

    ds->DisableControls();
    TScopeGuard enableControls([ds] { ds->EnableControls(); });
    if (!(ds->Bof() && ds->Eof())) FCurID = FKeyField->AsInteger();
    {
      // Records met before their parents leave placeholders at the top level
      // that move away one by one: the list is renumbered once, after the walk.
      BeginDeferredReindex();
      TScopeGuard reindex([this] { EndDeferredReindex(); });
      WalkDataSet(*ds);
    }

    if (HasOption(dboTrackCursor) && FocusedNode() != nullptr) {
      SetSelected(FocusedNode(), false);
      SetFocusedNode(nullptr);
    }
    FKeepPassIndex = FKeepPassIndex && FLoadIndex == liById;
    FLoadIndex = liNone;
    SweepUnconfirmed();
    // released while the guard is still up: what it sends now is the tree's own doing
    enableControls.Dismiss();
    ds->EnableControls();
    completed = true;
  }
  // One node per record, found by its key: a told change of one record can be applied alone.
  FNodesMatchRecords =
      FFindIndexValid && !FIdIndex.HasShared() && TotalCount() == recordCount && SingleRecordModeHolds();

  if (HasOption(dboAlwaysStructured) && HasOption(dboListView)) ToggleListView();
  if (!HasOption(dboListView) && !HasOption(dboViewAll) && !HasStatus(dbtsToggleAll)) ToggleViewMode();
  endUpdate.Dismiss();
  EndUpdate();
  RunDeferredUpdate();
}

void TBaseHoloDBTree::RunDeferredUpdate() {
  if (FUpdateDeferred && !HasStatus(dbtsDataChanging) && !FRunningDeferredUpdate) {
    FUpdateDeferred = false;
    FRunningDeferredUpdate = true;
    TScopeGuard running([this] { FRunningDeferredUpdate = false; });
    UpdateTree();
  }
  if (FUpdateDeferred) FDBStatus.Include(dbtsChanged);  // still owed
}

void TBaseHoloDBTree::PrepareLoadIndex(std::size_t Expected) {
  FPathMemo.clear();
  FPathMemoNodes.clear();
  FChildIndex.Clear();
  FLoadIndex = liNone;
  const bool structured = HasStatus(dbtsStructured);
  const bool byId = structured && !HasOption(dboPathStructure);
  // the flat loader searches only when the pass began with nodes
  const bool byChild = structured ? !byId : !HasStatus(dbtsEmpty);
  // FindNode's table, when it holds every node by key, is the pass's table
  // as it is: only the statuses need the walk (a second pass costs little).
  const bool reuse = byId && FFindIndexValid;
  FFindIndexValid = false;
  FPassReusedIndex = reuse;
  FPassReshaped = false;
  FPassConfirmed = 0;
  if (!reuse) FIdIndex.Clear();
  // about one key per record and per node that is kept
  const std::size_t expected = std::max<std::size_t>(Expected, TotalCount()) + 16;
  if (byId && !reuse) FIdIndex.Reserve(expected);
  if (byChild) FChildIndex.Reserve(expected);
  PHoloNode root = RootNode();
  FDataOffset = static_cast<char*>(GetNodeData(root)) - reinterpret_cast<char*>(root);
  // Entries go in a few nodes behind the walk, their slots asked for ahead:
  // a large table is written at random, and waiting for each slot in turn
  // would cost the pass a cache miss per node. The order of the entries is kept.
  constexpr std::size_t Ahead = 16;
  std::pair<PHoloNode, std::int32_t> ring[Ahead];
  std::size_t head = 0, size = 0;
  auto enter = [&](const std::pair<PHoloNode, std::int32_t>& e) {
    if (byId) FIdIndex.Add(e.second, e.first);
    else FChildIndex.AddIfAbsent(e.first->Parent, e.second, e.first);  // tree order: the first sibling wins
  };
  for (PHoloNode node = GetFirst(); node != nullptr; node = NextInTree(node)) {
    PDBHTData data = Rec(node);
    if (data->Status == dbnsRefreshed) data->Status = dbnsNone;
    if (reuse || (!byId && !(byChild && (structured || node->Parent == root)))) continue;
    if (byId) FIdIndex.Prefetch(data->ID);
    else FChildIndex.Prefetch(dbtree_detail::TChildKey{node->Parent, data->ID});
    if (size == Ahead) {
      enter(ring[head]);
      ring[head] = {node, data->ID};
      head = (head + 1) % Ahead;
    } else {
      ring[(head + size++) % Ahead] = {node, data->ID};
    }
  }
  for (; size > 0; --size, head = (head + 1) % Ahead) enter(ring[head]);
  FLoadIndex = byId ? liById : (byChild ? liByChild : liNone);
  // kept for FindNode after the pass unless something goes behind its back
  FKeepPassIndex = byId;
}

void TBaseHoloDBTree::WalkDataSet(TDataSet& DataSet) {
  // Forward from the current record to the end, back to just before the
  // start, backward to the beginning, back to the start: every record once,
  // and the cursor ends where it began.
  int count = 0;
  while (!DataSet.Eof()) {
    RefreshNode();
    DataSet.Next();
    ++count;
  }
  if (count > 0) DataSet.MoveBy(-count);
  count = 0;
  while (!DataSet.Bof()) {
    RefreshNode();
    DataSet.Prior();
    ++count;
  }
  if (count > 0) DataSet.MoveBy(count);
}

void TBaseHoloDBTree::SweepUnconfirmed() {
  const bool setLevels = HasStatus(dbtsStructured) && HasOption(dboParentStructure);
  const bool focusCurrent = HasOption(dboTrackCursor);
  PHoloNode root = RootNode();
  FDataOffset = static_cast<char*>(GetNodeData(root)) - reinterpret_cast<char*>(root);
  if (FPassReusedIndex && !FPassReshaped && FKeepPassIndex && !FIdIndex.HasShared() && FPassConfirmed == TotalCount()) {
    // Every node was confirmed in place: nothing goes, no level changes; the
    // focus goes to the one node with the current record's key.
    if (focusCurrent && FocusedNode() == nullptr && FCurID != 0) {
      const std::span<const PHoloNode> found = FIdIndex.Find(FCurID);
      if (found.size() == 1 && Rec(found[0])->ID == FCurID) {
        SetSelected(found[0], true);
        SetFocusedNode(found[0]);
        SetFullyVisible(found[0], true);
      }
    }
    return;
  }
  // One walk in tree order sets levels and the focus and notes every branch
  // that goes; the branches are then freed last first. Freeing a node renumbers
  // the siblings after it, so the placeholders at the end of the top level, or
  // a whole level that goes, cost what they hold instead of its square.
  std::vector<PHoloNode> gone;
  PHoloNode node = GetFirst();
  while (node != nullptr) {
    PDBHTData data = Rec(node);
    if (data->Status != dbnsRefreshed) {
      gone.push_back(node);
      node = GetNextNotChild(node);
      continue;
    }
    // a parent comes before its children in tree order, so its level is set
    if (setLevels) data->Level = node->Parent == root ? 0 : Rec(node->Parent)->Level + 1;
    if (focusCurrent && FocusedNode() == nullptr && data->ID == FCurID) {
      SetSelected(node, true);
      SetFocusedNode(node);
      SetFullyVisible(node, true);
    }
    node = NextInTree(node);
  }
  // the key index of the pass stays for FindNode without the branches that go
  if (FKeepPassIndex)
    for (PHoloNode branch : gone) {
      PHoloNode end = GetNextNotChild(branch);
      for (PHoloNode n = branch; n != end && FKeepPassIndex; n = NextInTree(n))
        // a key written behind the pass's back (a node without a key may be in the table or not)
        if (!FIdIndex.Remove(Rec(n)->ID, n) && Rec(n)->ID != 0) FKeepPassIndex = false;
    }
  FSweeping = true;
  TScopeGuard sweeping([this] { FSweeping = false; });
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) DeleteNode(*it);
}

void TBaseHoloDBTree::RefreshNode() {
  // bindings dropped in the middle of a pass (by an event handler) load nothing more
  if (FKeyField == nullptr) return;
  if (!HasStatus(dbtsStructured)) RefreshListNode();
  else if (HasOption(dboPathStructure)) RefreshNodeByPath();
  else RefreshNodeByParent();
}

void TBaseHoloDBTree::ReadNodeFromDB(PHoloNode Node) {
  PDBHTData data = GetDBData(Node);
  if (FPassRunning && data->Status != dbnsRefreshed) ++FPassConfirmed;
  // a node only to be confirmed is read again when it no longer shows its record
  if ((data->Status != dbnsNone && data->Status != dbnsRefreshed) ||
      (data->Status == dbnsNone && NodeDiffersFromDB(Node))) {
    DoReadNodeFromDB(Node);
    data = GetDBData(Node);
    data->ViewStamp = CurrentViewStamp();
  }
  data->Status = dbnsRefreshed;
}

bool TBaseHoloDBTree::NodeDiffersFromDB(PHoloNode Node) {
  return FViewField != nullptr && GetDBData(Node)->ViewStamp != CurrentViewStamp();
}

std::uint32_t TBaseHoloDBTree::ViewStamp(std::string_view Text) {
  // Eight bytes a step (a view text is mostly a word or two), the last word
  // overlapping the one before; shorter texts in two overlapping halves or
  // three bytes. The length goes in first. Each step is a bijection of the
  // state for a given word, so texts of one length that differ in one word
  // always differ before the final mix.
  const char* p = Text.data();
  const std::size_t n = Text.size();
  auto word = [](const char* At, std::size_t Bytes) {
    std::uint64_t w = 0;
    std::memcpy(&w, At, Bytes);
    return w;
  };
  constexpr std::uint64_t Odd = 0xbf58476d1ce4e5b9ULL;
  std::uint64_t h = (n + 1) * 0x9E3779B97F4A7C15ULL;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = (h ^ word(p + i, 8)) * Odd;
    h = (h ^ word(p + n - 8, 8)) * Odd;
  } else if (n >= 4) {
    h = (h ^ (word(p, 4) | word(p + n - 4, 4) << 32)) * Odd;
  } else if (n > 0) {
    const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    h = (h ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16)) * Odd;
  }
  return static_cast<std::uint32_t>(MixBits(h));
}

std::uint32_t TBaseHoloDBTree::CurrentViewStamp() const {
  if (FViewField == nullptr) return 0;
  std::string_view stored;
  if (FViewField->PeekText(stored)) return ViewStamp(stored);
  return ViewStamp(FViewField->AsString());
}

void TBaseHoloDBTree::DoReadNodeFromDB(PHoloNode Node) {
  if (OnReadNodeFromDB) OnReadNodeFromDB(this, Node);
}

void TBaseHoloDBTree::DoReadPathFromDB(String& Path) {
  if (OnReadPathFromDB) OnReadPathFromDB(this, Path);
}

void TBaseHoloDBTree::DoWritePathToDB(String& Path) {
  if (OnWritePathToDB) OnWritePathToDB(this, Path);
}

PHoloNode TBaseHoloDBTree::NewLoadedNode(PHoloNode Parent, std::int32_t ID, std::int32_t Level) {
  PHoloNode node = AddChild(Parent == RootNode() ? nullptr : Parent);
  PDBHTData data = GetDBData(node);
  data->ID = ID;
  data->Level = Level;
  data->Status = dbnsInited;
  data->Parent = nullptr;
  ValidateNode(node, false);
  return node;
}

PHoloNode TBaseHoloDBTree::FindChildForLoad(PHoloNode Parent, std::int32_t Key) {
  if (FLoadIndex == liByChild) return FChildIndex.Find(Parent, Key);
  return FindChild(Parent == RootNode() ? nullptr : Parent, Key);
}

void TBaseHoloDBTree::SetIdForLoad(PHoloNode Node, std::int32_t ID) {
  PDBHTData data = GetDBData(Node);
  if (data->ID == ID) return;
  FPassReshaped = true;
  if (FLoadIndex == liById) {
    FIdIndex.Remove(data->ID, Node);
    FIdIndex.Add(ID, Node);
  }
  data->ID = ID;
}

// ---- the three loaders ----------------------------------------------------------------------

void TBaseHoloDBTree::RefreshListNode() {
  if (FKeyField == nullptr) return;
  const std::int32_t key = FKeyField->AsInteger();
  PHoloNode root = RootNode();
  PHoloNode node = HasStatus(dbtsEmpty) ? nullptr : FindChildForLoad(root, key);
  if (node == nullptr) {
    node = NewLoadedNode(root, key, 0);
    if (FLoadIndex == liByChild) FChildIndex.AddIfAbsent(root, key, node);
  }
  ReadNodeFromDB(node);
}

bool TBaseHoloDBTree::TreeOrderBefore(PHoloNode A, PHoloNode B) const {
  if (A == B) return false;
  PHoloNode root = RootNode();
  auto depth = [root](PHoloNode n) {
    int d = 0;
    for (; n != root && n != nullptr; n = n->Parent) ++d;
    return d;
  };
  int da = depth(A), db = depth(B);
  PHoloNode a = A, b = B;
  while (da > db) {
    a = a->Parent;
    --da;
  }
  while (db > da) {
    b = b->Parent;
    --db;
  }
  if (a == b) return a == A;  // one is the other's ancestor: the ancestor comes first
  while (a->Parent != b->Parent) {
    a = a->Parent;
    b = b->Parent;
  }
  return a->Index < b->Index;
}

PHoloNode TBaseHoloDBTree::FirstInTreeOrder(std::span<const PHoloNode> Nodes) const {
  PHoloNode first = nullptr;
  for (PHoloNode n : Nodes)
    if (first == nullptr || TreeOrderBefore(n, first)) first = n;
  return first;
}

void TBaseHoloDBTree::RefreshNodeByParent() {
  if (FKeyField == nullptr || FParentField == nullptr) return;
  const std::int32_t key = FKeyField->AsInteger();
  std::int32_t parentKey = FParentField->AsInteger();
  if (key == 0) return;  // a record without a key gets no node
  PHoloNode root = RootNode();
  PHoloNode target = nullptr;
  if (parentKey == 0 || parentKey == key) {
    parentKey = 0;
    target = root;
  }

  // The record's node and its parent: the scan in tree order stops as soon
  // as both are found; a node already confirmed under this key ends the
  // operation (a second record with the same key); of several matches
  // before the stop, the last counts.
  PHoloNode node = nullptr;
  if (FLoadIndex == liById) {
    // A node found under a key it no longer carries (written without notice):
    // the table is built again from the nodes, as FindNode does.
    auto stale = [this](std::span<const PHoloNode> found, std::int32_t k) {
      for (PHoloNode n : found)
        if (Rec(n)->ID != k) return true;
      return false;
    };
    auto rebuild = [this] {
      FIdIndex.Clear();
      for (PHoloNode n = GetFirst(); n != nullptr; n = NextInTree(n)) FIdIndex.Add(Rec(n)->ID, n);
    };
    // Records usually come in key order, and keys that follow each other
    // share a run of slots: the run the next records will look in is asked
    // for now, so the walk does not wait for each new run in turn.
    FIdIndex.Prefetch(static_cast<std::int32_t>(static_cast<std::uint32_t>(key) + KeyRunLength));
    std::span<const PHoloNode> keyFound = FIdIndex.Find(key);
    if (stale(keyFound, key)) {
      rebuild();
      keyFound = FIdIndex.Find(key);
    }
    // With every key on one node at most, a node already under a node of the
    // parent key has found both: nothing else can match.
    if (keyFound.size() == 1 && parentKey != 0 && !FIdIndex.HasShared() && keyFound[0]->Parent != root &&
        Rec(keyFound[0]->Parent)->ID == parentKey) {
      if (Rec(keyFound[0])->Status == dbnsRefreshed) return;  // loaded already in this pass
      ReadNodeFromDB(keyFound[0]);
      return;
    }
    std::span<const PHoloNode> parentFound = parentKey != 0 ? FIdIndex.Find(parentKey) : std::span<const PHoloNode>();
    if (stale(parentFound, parentKey)) {
      rebuild();
      keyFound = FIdIndex.Find(key);
      parentFound = FIdIndex.Find(parentKey);
    }
    if (keyFound.size() <= 1 && parentFound.size() <= 1) {
      // the usual case: one node at most per key, wherever the scan would stop
      if (!keyFound.empty()) {
        if (Rec(keyFound[0])->Status == dbnsRefreshed) return;  // loaded already in this pass
        node = keyFound[0];
      }
      if (!parentFound.empty()) target = parentFound[0];
    } else {
      ReindexDeferredLists();  // tree order is read from the sibling numbers
      std::vector<PHoloNode> keyNodes(keyFound.begin(), keyFound.end());
      std::vector<PHoloNode> parentNodes(parentFound.begin(), parentFound.end());
      auto before = [this](PHoloNode a, PHoloNode b) { return TreeOrderBefore(a, b); };
      PHoloNode firstKey = keyNodes.empty() ? nullptr : FirstInTreeOrder(keyNodes);
      PHoloNode stop = nullptr;  // the node where the scan stops; nil: the end of the tree
      if (parentKey == 0) {
        stop = firstKey;
      } else if (firstKey != nullptr && !parentNodes.empty()) {
        PHoloNode firstParent = FirstInTreeOrder(parentNodes);
        stop = TreeOrderBefore(firstKey, firstParent) ? firstParent : firstKey;
      }
      auto upToStop = [&](std::vector<PHoloNode>& nodes) {
        if (nodes.size() > 1) std::sort(nodes.begin(), nodes.end(), before);
        if (stop != nullptr)
          nodes.erase(std::find_if(nodes.begin(), nodes.end(), [&](PHoloNode n) { return before(stop, n); }),
                      nodes.end());
      };
      upToStop(keyNodes);
      for (PHoloNode n : keyNodes)
        if (GetDBData(n)->Status == dbnsRefreshed) return;  // this key was loaded already in this pass
      if (!keyNodes.empty()) node = keyNodes.back();
      if (parentKey != 0) {
        upToStop(parentNodes);
        if (!parentNodes.empty()) target = parentNodes.back();
      }
    }
  } else {
    for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n)) {
      PDBHTData data = GetDBData(n);
      if (data->ID == key) {
        if (data->Status == dbnsRefreshed) return;
        node = n;
      }
      if (parentKey != 0 && data->ID == parentKey) target = n;
      if (node != nullptr && target != nullptr) break;
    }
  }

  // a parent not met yet gets a placeholder at the end of the top level
  if (target == nullptr) {
    target = NewLoadedNode(root, parentKey, 0);
    if (FLoadIndex == liById) FIdIndex.Add(parentKey, target);
  }

  bool created = false;
  if (node != nullptr) {
    if (node->Parent == target) {
      // already in place
    } else if (target != root && HasAsParent(target, node)) {
      PDBHTData targetData = GetDBData(target);
      if (targetData->Status == dbnsRefreshed) return;  // the parent keys form a cycle
      // Exchange the roles of the two nodes without moving them. Each now
      // stands for the other's record, so one that would only be confirmed
      // is read again when its record comes.
      PHoloNode former = node;
      node = target;
      target = former;
      SetIdForLoad(target, parentKey);
      SetIdForLoad(node, key);
      for (PHoloNode n : {node, target})
        if (GetDBData(n)->Status == dbnsNone) GetDBData(n)->Status = dbnsInited;
    } else {
      MoveTo(node, target, amAddChildLast);
    }
  } else {
    node = NewLoadedNode(target, key, 0);
    if (FLoadIndex == liById) FIdIndex.Add(key, node);
    created = true;
  }
  SetIdForLoad(node, key);
  if (created) GetDBData(node)->Status = dbnsInited;
  ReadNodeFromDB(node);
}

void TBaseHoloDBTree::RefreshNodeByPath() {
  if (FKeyField == nullptr || FPathField == nullptr) return;
  // The path is read into a buffer kept from record to record (it and the
  // memo trade places), so a record's path costs no allocation; a handler
  // that starts a pass of its own meanwhile finds the buffer empty. The
  // record's own key is the last segment; it is taken as a number, never
  // written into the path and read back.
  String path = std::move(FPathBuffer);
  TScopeGuard keepBuffer([&] { FPathBuffer = std::move(path); });
  std::string_view stored;
  if (FPathField->PeekText(stored)) path.assign(stored);
  else path = FPathField->AsString();
  DoReadPathFromDB(path);
  const std::int32_t key = FKeyField->AsInteger();

  PHoloNode root = RootNode();
  PHoloNode current = root;
  std::size_t pos = path.empty() ? 1 : 0;  // where the next segment starts; past the end: the key is next

  // Records in a row usually share their ancestors: the nodes found for the
  // previous record's path are what the search would find again (during a
  // pass nodes are only appended), as far as both paths agree segment by
  // segment. Siblings in a row have the same path: one comparison reuses it all.
  const bool memo = FLoadIndex == liByChild;
  if (memo) {
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(path.begin(), path.end(), FPathMemo.begin(), FPathMemo.end()).first - path.begin());
    std::size_t reused = 0;
    for (const auto& [end, node] : FPathMemoNodes) {
      if (end > common || (end < path.size() && path[end] != '.')) break;
      current = node;
      pos = end + 1;
      ++reused;
    }
    FPathMemoNodes.resize(reused);
  }
  // the memo takes this record's path once the record is done
  TScopeGuard keepPath([&] {
    if (memo) FPathMemo.swap(path);
  });

  // One segment down: the child that exists, else a new one. A node without
  // children (one this record made, say) has nothing to look up; once a node
  // is made, the rest of the path is made below it.
  bool exists = true;
  std::int32_t level = 0;
  auto descend = [&](std::int32_t value) {
    PHoloNode child = exists && current->ChildCount != 0 ? FindChildForLoad(current, value) : nullptr;
    if (child == nullptr) {
      if (exists) level = current == root ? -1 : GetDBData(current)->Level;
      exists = false;
      // ancestors not loaded yet are confirmed when their records come
      child = NewLoadedNode(current, value, ++level);
      if (FLoadIndex == liByChild) FChildIndex.AddIfAbsent(current, value, child);
    }
    current = child;
  };

  // the segments from pos to the next "." (or the end)
  while (pos <= path.size()) {
    const std::size_t dot = path.find('.', pos);
    const std::size_t end = dot == String::npos ? path.size() : dot;
    std::int32_t value = 0;
    if (!PathSegmentKey(std::string_view(path).substr(pos, end - pos), value)) return;  // no node, no error
    descend(value);
    if (memo) FPathMemoNodes.emplace_back(end, current);
    pos = end + 1;
  }
  descend(key);
  ReadNodeFromDB(current);
}

// ---- finders --------------------------------------------------------------------------------

PHoloNode TBaseHoloDBTree::FindChild(PHoloNode ParentNode, std::int32_t Key) const {
  for (PHoloNode n = GetFirstChild(ParentNode); n != nullptr; n = GetNextSibling(n))
    if (GetDBData(n)->ID == Key) return n;
  return nullptr;
}

PHoloNode TBaseHoloDBTree::ScanForNode(PHoloNode StartNode, std::int32_t Key) const {
  for (PHoloNode n = StartNode != nullptr ? StartNode : GetFirst(); n != nullptr; n = GetNext(n))
    if (GetDBData(n)->ID == Key) return n;
  return nullptr;
}

void TBaseHoloDBTree::BuildFindIndex() const {
  FIdIndex.Clear();
  FIdIndex.Reserve(TotalCount() + 16);
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n)) {
    const std::int32_t id = GetDBData(n)->ID;
    if (id != 0) FIdIndex.Add(id, n);
  }
  FFindIndexValid = true;
}

PHoloNode TBaseHoloDBTree::FindNode(PHoloNode StartNode, std::int32_t Key) const {
  // Key 0 is also every node not yet read (or being inserted): the scan.
  // During a pass the table is the pass's own.
  if (Key == 0 || FPassRunning) return ScanForNode(StartNode, Key);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!FFindIndexValid) BuildFindIndex();
    // Of the nodes with the key (usually one), the first in tree order from
    // StartNode on; tree order is read from the nodes, so moves keep the index.
    PHoloNode first = nullptr;
    bool stale = false;
    for (PHoloNode n : FIdIndex.Find(Key)) {
      if (GetDBData(n)->ID != Key) {
        stale = true;  // a key written without notice
        break;
      }
      if (StartNode != nullptr && n != StartNode && TreeOrderBefore(n, StartNode)) continue;
      if (first == nullptr || TreeOrderBefore(n, first)) first = n;
    }
    if (!stale) return first;
    FFindIndexValid = false;
  }
  return ScanForNode(StartNode, Key);
}

void TBaseHoloDBTree::SetNodeID(PHoloNode Node, std::int32_t ID) {
  if (Node == nullptr || Node == RootNode()) return;
  PDBHTData data = GetDBData(Node);
  if (data->ID == ID) return;
  if (FPassRunning) {
    SetIdForLoad(Node, ID);
    return;
  }
  if (FFindIndexValid) {
    if (data->ID != 0) FIdIndex.Remove(data->ID, Node);
    if (ID != 0) FIdIndex.Add(ID, Node);
  }
  data->ID = ID;
}

bool TBaseHoloDBTree::HasVisibleChildren(PHoloNode Node) const {
  if (Node == nullptr) return false;
  PHoloNode end = GetNextNotChild(Node);
  for (PHoloNode n = GetNext(Node); n != nullptr && n != end; n = GetNext(n))
    if (IsVisible(n)) return true;
  return false;
}

// ---- reshaping ---------------------------------------------------------------------------------

void TBaseHoloDBTree::ToggleListView() {
  if (HasStatus(dbtsDragDrop)) return;
  BeginUpdate();
  TScopeGuard endUpdate([this] { EndUpdate(); });
  PHoloNode root = RootNode();
  if (HasOption(dboListView)) {
    // flatten: the top level ends up in breadth-first order of the former tree
    PHoloNode node = GetFirst();
    while (node != nullptr) {
      if (node->Parent == root) {
        node = GetNext(node);
        continue;
      }
      GetDBData(node)->Parent = node->Parent;
      PHoloNode next = GetNextSibling(node);
      if (next == nullptr) next = GetNextNotChild(node);
      if (next == nullptr) next = GetFirstChild(node);
      MoveTo(node, root, amAddChildLast);
      FListFlattened = true;
      node = next;
    }
    if (!HasOption(dboViewAll)) ToggleViewMode();
  } else {
    // restore: every parent is back in place before its children return
    PHoloNode node = GetFirstChild(nullptr);
    while (node != nullptr) {
      PHoloNode next = GetNextSibling(node);
      PDBHTData data = GetDBData(node);
      if (data->Parent != nullptr) {
        PHoloNode parent = data->Parent;
        data->Parent = nullptr;
        MoveTo(node, parent, amAddChildLast);
      }
      node = next;
    }
    FListFlattened = false;
    if (!HasOption(dboViewAll)) {
      FDBStatus.Include(dbtsToggleAll);
      TScopeGuard toggleAll([this] { FDBStatus.Exclude(dbtsToggleAll); });
      ToggleViewMode();
    }
  }
  if (PHoloNode focused = FocusedNode()) SetFullyVisible(focused, true);
  endUpdate.Dismiss();
  EndUpdate();
}

void TBaseHoloDBTree::ToggleViewMode() {
  if (HasStatus(dbtsDataChanging) || !HasOption(dboShowChecks)) return;
  BeginUpdate();
  TScopeGuard endUpdate([this] { EndUpdate(); });
  if (HasOption(dboViewAll)) {
    RefreshNodes();
  } else {
    if (HasStatus(dbtsToggleAll)) RefreshNodes();
    // While list view holds a structured load flat, the nodes above a
    // checked node are the ones its Parent links lead to: they stay with it,
    // so no remaining link names a deleted node and leaving list view puts
    // the checked nodes, their marks and the nodes above them back.
    // (Whether the nodes are flat, not the option: within one option change
    // the option may be there before the nodes are flattened, or gone before
    // they are restored.)
    const bool flattened = FListFlattened;
    const bool keepLinked = flattened && HasStatus(dbtsStructured);
    std::unordered_set<PHoloNode> above;
    if (keepLinked) {
      std::vector<PHoloNode> up;
      for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n))
        if (n->CheckState == csChecked) up.push_back(n);
      while (!up.empty()) {
        PHoloNode n = up.back();
        up.pop_back();
        if (n == nullptr || n == RootNode() || !above.insert(n).second) continue;
        up.push_back(n->Parent);
        up.push_back(GetDBData(n)->Parent);
      }
    }
    // the deletions below keep every link sound: the flat list stays restorable
    if (keepLinked) FListFlattened = false;
    TScopeGuard flatAgain([this, flattened] { FListFlattened = flattened; });
    // backward, so that children go before their parent is looked at
    PHoloNode node = GetLast();
    while (node != nullptr) {
      PHoloNode previous = GetPrevious(node);
      if (node->CheckState != csChecked && node->ChildCount == 0 && !above.contains(node)) {
        DeleteNode(node);
        // the remaining Parent links may name deleted nodes now
        if (flattened && !keepLinked) FDBStatus.Exclude(dbtsStructured);
      }
      node = previous;
    }
  }
  endUpdate.Dismiss();
  EndUpdate();
}

void TBaseHoloDBTree::ExpandAll() {
  BeginUpdate();
  TScopeGuard endUpdate([this] { EndUpdate(); });
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n)) SetExpanded(n, true);
  endUpdate.Dismiss();
  EndUpdate();
}

void TBaseHoloDBTree::CollapseAll() {
  BeginUpdate();
  TScopeGuard endUpdate([this] { EndUpdate(); });
  for (PHoloNode n = GetFirst(); n != nullptr; n = GetNext(n)) SetExpanded(n, false);
  endUpdate.Dismiss();
  EndUpdate();
}

void TBaseHoloDBTree::DoInitNode(PHoloNode Parent, PHoloNode Node, THTInitialStates& InitStates) {
  TCustomHoloStringTree::DoInitNode(Parent, Node, InitStates);
  Node->CheckType = ctCheckBox;
  Node->CheckState = csUnchecked;
}

}  // namespace holo
