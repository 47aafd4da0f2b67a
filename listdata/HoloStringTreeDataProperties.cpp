// Published properties of the list-view tree and of its items.
//
// The items travel inline in the form under Items, each with its nesting
// level, so that a tree of items reads back as the same tree; Data and
// Nodes are the same collection under other names and are not stored again.
#include "listdata/HoloStringTreeDataProperties.h"

#include "contracts/framework/ClassRegistry.h"
#include "contracts/holotrees/HoloDisplayViewProperties.h"
#include "listdata/HoloStringTreeData.h"

namespace holo {

namespace {

// The item collection as a published collection of THoloListViewItem.
template <class T>
void ItemsProperty(TPropertyList<T>& l, const String& name) {
  l.Collection(name, "THoloListViewItem", [](T& t) { return t.Items(); });
  TPropInfo& p = l.Last();
  p.AddItem = [](TPersistent& o, int level) -> TPersistent* {
    THoloListViewItems* items = TPropertyList<T>::Self(o).Items();
    if (level == 0) return items->Add();
    // Under the last item of the level above.
    for (int i = items->Count() - 1; i >= 0; --i) {
      auto* parent = static_cast<THoloListViewItem*>(items->Items(i));
      if (parent->Level() == level - 1) return items->AddChild(parent, "");
    }
    throw EPropertyError("item level " + std::to_string(level) + " has no parent item");
  };
  p.ItemLevel = [](TPersistent&, TPersistent& item) { return dynamic_cast<THoloListViewItem&>(item).Level(); };
  // The collection's own Clear takes the nodes with the items.
  p.ClearItems = [](TPersistent& o) { TPropertyList<T>::Self(o).Items()->Clear(); };
}

}  // namespace

void RegisterHoloStringTreeDataClasses() {
  RegisterClass(ComponentClass<THoloStringTreeData>("THoloStringTreeData"));
  using I = THoloListViewItem;
  TPropertyList<I>("THoloListViewItem")
      .Str("Caption", &I::Caption, &I::SetCaption)
      .Boolean("Checked", &I::Checked, &I::SetChecked)
      .Strings("SubItems", &I::SubItems, &I::SetSubItems)
      .Str("Text", &I::Text, &I::SetText)
      .NotStored()
      .ReadOnlyInteger("Count", &I::Count)
      .Boolean("Expanded", &I::Expanded, &I::SetExpanded)
      .ReadOnlyInteger("HasChildren", &I::HasChildren)
      .ReadOnlyInteger("Level", &I::Level)
      .ReadOnlyReference("Parent", "THoloListViewItem", &I::Parent)
      .Boolean("Focused", &I::Focused, &I::SetFocussed)
      .Boolean("Selected", &I::Selected, &I::SetSelected)
      .Register();
  TPropertyList<THoloStringTreeData> tree("THoloStringTreeData");
  RepublishDisplayViewSet(tree);
  ItemsProperty(tree, "Data");
  tree.NotStored();
  ItemsProperty(tree, "Items");
  ItemsProperty(tree, "Nodes");
  tree.NotStored();
  tree.Register();
}

}  // namespace holo
