/*
 * Checks how a collection numbers its items, keeps their indexes right, reports changes and copies
 * itself. The tests add, insert, move and delete items, then compare the item IDs in list order,
 * which shows position and identity at once. An ID stays with its item while the index follows the
 * list, so the two drift apart after the first delete.
 */
#include <gtest/gtest.h>

#include "contracts/framework/Collection.h"
#include "contracts/framework/Exceptions.h"

namespace holo::testing {

namespace {
class TNamedItem : public TCollectionItem {
 public:
  explicit TNamedItem(TCollection* c) : TCollectionItem(c) {}
  String Text;
  void Assign(const TPersistent* Source) override {
    // The cast also gives null for a null Source, so null and a foreign class both go on to the
    // base class.
    if (auto* s = dynamic_cast<const TNamedItem*>(Source)) {
      Text = s->Text;
      return;
    }
    TCollectionItem::Assign(Source);
  }
};

std::vector<int> Ids(const TCollection& c) {
  std::vector<int> v;
  for (int i = 0; i < c.Count(); ++i) v.push_back(c.Items(i)->ID());
  return v;
}
}  // namespace

TEST(Collection, IdsStartAtZeroAndAreNeverReused) {
  TCollection c(CollectionItemClass<TNamedItem>());
  for (int i = 0; i < 4; ++i) c.Add();
  EXPECT_EQ(Ids(c), (std::vector<int>{0, 1, 2, 3}));
  c.Delete(1);
  c.Delete(2);  // the item with ID 3
  EXPECT_EQ(Ids(c), (std::vector<int>{0, 2}));
  TCollectionItem* inserted = c.Insert(1);
  EXPECT_EQ(inserted->ID(), 4);
  EXPECT_EQ(inserted->Index(), 1);
  EXPECT_EQ(Ids(c), (std::vector<int>{0, 4, 2}));
  EXPECT_EQ(c.FindItemID(2)->Index(), 2);  // indexes shift, IDs stay
  EXPECT_EQ(c.FindItemID(1), nullptr);
  EXPECT_EQ(c.FindItemID(3), nullptr);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  // Clear does not restart the numbering: 0 to 3 came from Add and 4 from Insert, so 5 follows.
  EXPECT_EQ(c.Add()->ID(), 5);
}

TEST(Collection, IndexFollowsMovesAndDeletesFromAnyPosition) {
  TCollection c(CollectionItemClass<TNamedItem>());
  for (int i = 0; i < 6; ++i) c.Add();
  c.FindItemID(5)->SetIndex(0);
  EXPECT_EQ(Ids(c), (std::vector<int>{5, 0, 1, 2, 3, 4}));
  for (int i = 0; i < c.Count(); ++i) EXPECT_EQ(c.Items(i)->Index(), i);
  delete c.FindItemID(1);  // freeing an item removes it from its collection
  EXPECT_EQ(Ids(c), (std::vector<int>{5, 0, 2, 3, 4}));
  for (int i = 0; i < c.Count(); ++i) EXPECT_EQ(c.Items(i)->Index(), i);
  EXPECT_THROW(c.Items(5), EListError);
  EXPECT_THROW(c.Delete(-1), EListError);
  try {
    c.Items(7);
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
}

TEST(Collection, UpdateBracketReportsOneChange) {
  TCollection c(CollectionItemClass<TNamedItem>());
  int changes = 0;
  c.OnChange = [&](TCollection*, TCollectionItem*) { ++changes; };
  c.Add();
  EXPECT_EQ(changes, 1);
  c.BeginUpdate();
  c.Add();
  c.Add();
  c.Delete(0);
  // Still the count from the first Add: the changes inside the bracket are held back until
  // EndUpdate.
  EXPECT_EQ(changes, 1);
  c.EndUpdate();
  EXPECT_EQ(changes, 2);
}

TEST(Collection, AssignCopiesItemsThroughTheirAssign) {
  TOwnedCollection a(nullptr, CollectionItemClass<TNamedItem>());
  static_cast<TNamedItem*>(a.Add())->Text = "x";
  static_cast<TNamedItem*>(a.Add())->Text = "y";
  TOwnedCollection b(nullptr, CollectionItemClass<TNamedItem>());
  // Assign must drop this item: appending to it would give a Count of 3.
  b.Add();
  b.Assign(&a);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(static_cast<TNamedItem*>(b.Items(1))->Text, "y");
}

}  // namespace holo::testing
