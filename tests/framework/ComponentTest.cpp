/*
 * Checks ownership, notices and state flags between components, using a probe that logs the
 * notices it receives. The fixture points a global log at its own vector before a test and unhooks
 * it afterwards, so probes made in the test body write there without being handed a log. Notices
 * are compared by receiver, subject and operation. The subject is an address kept as a number,
 * taken while the component is still alive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/framework/Component.h"
#include "contracts/framework/Exceptions.h"

namespace holo::testing {

namespace {

struct Event {
  String receiver;
  std::uintptr_t about;  // the component's address, kept as a number: it may be gone
  TOperation op;
  bool operator==(const Event&) const = default;
};

// Borrowed from the running fixture, never owned; null switches logging off.
std::vector<Event>* gLog = nullptr;

std::uintptr_t Key(const TComponent* c) { return reinterpret_cast<std::uintptr_t>(c); }

class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, String name) : TComponent(owner) { SetName(name); }
  void Notification(TComponent* c, TOperation op) override {
    if (gLog) gLog->push_back({Name(), Key(c), op});
    // Clears the pointer only when the removed component is the watched one, so removals of others
    // leave it.
    if (op == opRemove && c == watched) watched = nullptr;
  }
  TComponent* watched = nullptr;
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  std::vector<Event> log;
};

}  // namespace

TEST_F(ComponentTest, OwnerFreesItsComponentsAndHearsOfInsertAndRemove) {
  auto form = std::make_unique<TProbe>(nullptr, "form");
  auto* a = new TProbe(form.get(), "a");
  auto* b = new TProbe(form.get(), "b");
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(1), b);
  EXPECT_EQ(form->FindComponent("A"), a);
  EXPECT_THROW(form->Components(2), EListError);
  // inserting b told the owner and the earlier component
  const auto ka = Key(a), kb = Key(b);
  // Inserting a gives one entry, as only the owner is there to hear it; inserting b gives two,
  // owner first. Neither hears of its own insertion.
  EXPECT_EQ(log, (std::vector<Event>{{"form", ka, opInsert}, {"form", kb, opInsert}, {"a", kb, opInsert}}));
  log.clear();
  delete a;  // an owned component freed by hand leaves its owner
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(log, (std::vector<Event>{{"form", ka, opRemove}, {"b", ka, opRemove}}));
  form.reset();  // frees b; nothing leaks (the sanitizer build checks)
}

TEST_F(ComponentTest, DestroyingTellsEveryComponentThatAskedForAFreeNotification) {
  auto source = std::make_unique<TProbe>(nullptr, "source");
  auto treeA = std::make_unique<TProbe>(nullptr, "treeA");
  auto treeB = std::make_unique<TProbe>(nullptr, "treeB");
  treeA->watched = source.get();
  treeB->watched = source.get();
  source->FreeNotification(treeA.get());
  source->FreeNotification(treeB.get());
  source->FreeNotification(treeB.get());  // asking twice is one subscription
  // Taken before the reset, as the pointer is null afterwards and the log is matched by this
  // number.
  const auto gone = Key(source.get());
  source.reset();
  EXPECT_EQ(treeA->watched, nullptr);
  EXPECT_EQ(treeB->watched, nullptr);
  int removes = 0;
  for (const auto& e : log) removes += e.about == gone && e.op == opRemove;
  // Three requests from two subscribers give two notices; honouring the repeated one would give 3.
  EXPECT_EQ(removes, 2);
}

TEST_F(ComponentTest, RemovedFreeNotificationIsNotSentAndSubscriberMayGoFirst) {
  auto source = std::make_unique<TProbe>(nullptr, "source");
  auto tree = std::make_unique<TProbe>(nullptr, "tree");
  source->FreeNotification(tree.get());
  source->RemoveFreeNotification(tree.get());
  source.reset();
  EXPECT_TRUE(log.empty());

  // the subscriber is destroyed first: the source must not call it later
  auto source2 = std::make_unique<TProbe>(nullptr, "source2");
  auto tree2 = std::make_unique<TProbe>(nullptr, "tree2");
  source2->FreeNotification(tree2.get());
  tree2.reset();
  // Forgets what was logged so far, so the loop sees only notices sent while source2 is destroyed.
  log.clear();
  source2.reset();  // would be a use-after-free under the sanitizer if the link stayed
  for (const auto& e : log) EXPECT_NE(e.receiver, "tree2");
}

TEST_F(ComponentTest, DesigningFlagReachesOwnedComponents) {
  TProbe form(nullptr, "form");
  auto* child = new TProbe(&form, "child");
  form.SetDesigning(true);
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
  // Made after the flag was set, so it takes the state from its owner on joining, while child got
  // it from SetDesigning itself.
  auto* late = new TProbe(&form, "late");
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
  form.SetLoading(true);
  EXPECT_TRUE(form.ComponentState().Contains(csLoading));
  form.EndLoading();
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
}

TEST(Persistent, AssignOfUnrelatedClassesRaises) {
  TComponent a, b;
  EXPECT_THROW(a.Assign(&b), EConvertError);
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

}  // namespace holo::testing
