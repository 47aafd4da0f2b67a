#pragma once
// THTDataObject: what a drag carries. A drag started in a tree carries that
// tree and its dragged nodes (top-most first, in tree order); a drag from
// elsewhere carries text. The Qt host wraps it in its own mime data.
#include <vector>
#include "contracts/framework/SysUtils.h"
#include "contracts/holotrees/HoloNode.h"

namespace holo {

class TBaseHoloTree;

// Format names offered by a data object.
inline constexpr const char* CF_HOLONODES = "application/x-holo-tree-nodes";
inline constexpr const char* CF_UNICODETEXT = "text/plain";

class THTDataObject {
 public:
  THTDataObject() = default;
  THTDataObject(TBaseHoloTree* source, std::vector<PHoloNode> nodes)
      : FSource(source), FNodes(std::move(nodes)) {}
  explicit THTDataObject(const WideString& text) : FText(text), FHasText(true) {}
  THTDataObject(const THTDataObject&) = delete;
  THTDataObject& operator=(const THTDataObject&) = delete;
  virtual ~THTDataObject();

  // The tree the nodes belong to (null for a drag from outside).
  TBaseHoloTree* SourceTree() const { return FSource; }
  const std::vector<PHoloNode>& Nodes() const { return FNodes; }
  bool HasNodes() const { return FSource != nullptr && !FNodes.empty(); }

  const WideString& Text() const { return FText; }
  void SetText(const WideString& value) {
    FText = value;
    FHasText = true;
  }
  bool HasText() const { return FHasText; }

  // CF_HOLONODES when it carries nodes, CF_UNICODETEXT when it carries text.
  std::vector<String> Formats() const;

 private:
  friend class TBaseHoloTree;
  // The source tree drops a node that is freed while the drag runs.
  void ForgetNode(PHoloNode node);
  void Detach() { FSource = nullptr; FNodes.clear(); }

  TBaseHoloTree* FSource = nullptr;
  std::vector<PHoloNode> FNodes;
  WideString FText;
  bool FHasText = false;
};

}  // namespace holo
