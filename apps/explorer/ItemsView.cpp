#include "apps/explorer/ItemsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "hosts/qt/HoloTreeWidget.h"
#include "listdata/HoloStringTreeData.h"

namespace holo::explorer {

TItemsView::TItemsView(QWidget* Parent)
    : TExplorerView(QStringLiteral("items"), QStringLiteral("List-view items"), Parent),
      FTree(std::make_unique<THoloStringTreeData>()) {
  FTree->SetName("ItemsTree");
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral("Rows are the items of the tree's own collection; check marks, expansion and "
                                         "selection live in the nodes."),
                          this);
  note->setWordWrap(true);
  layout->addWidget(note);
  FTreeWidget = new THoloTreeWidget(this);
  FTreeWidget->setObjectName(QStringLiteral("itemsTree"));
  layout->addWidget(FTreeWidget, 1);

  THTHeader& h = FTree->Header();
  const std::pair<const char*, int> columns[] = {{"Task", 260}, {"Owner", 140}, {"Due", 100}, {"Status", 120}};
  for (const auto& [caption, width] : columns) {
    THTColumn* c = h.Columns().Add();
    c->SetText(String(caption));
    c->SetWidth(width);
  }
  h.SetAutoSizeIndex(0);
  h.SetOptions(h.Options() + THTHeaderOptions{hoVisible, hoAutoResize});
  FTree->SetShowHint(true);
  Fill();
  FTreeWidget->SetTree(FTree.get());
}

TItemsView::~TItemsView() {
  FTreeWidget->SetTree(nullptr);
  FTree.reset();
}

std::vector<TComponent*> TItemsView::FormComponents() { return {FTree.get()}; }

void TItemsView::FormOpened(std::unique_ptr<TComponent>) {
  FTreeWidget->UpdateScrollBars();
  FTreeWidget->viewport()->update();
}

void TItemsView::Fill() {
  struct TTask {
    const char* Caption;
    const char* Owner;
    const char* Due;
    const char* Status;
    bool Done;
  };
  struct TProject {
    const char* Caption;
    const char* Owner;
    std::vector<TTask> Tasks;
  };
  const std::vector<TProject> projects = {
      {"Assembly line upgrade",
       "Karin Keller",
       {{"Order the conveyor modules", "Jonas Weber", "2024-03-04", "done", true},
        {"Install the safety sensors", "Mara Novak", "2024-03-18", "done", true},
        {"Train the night shift", "Paul Rossi", "2024-04-02", "in progress", false},
        {"Acceptance test", "Karin Keller", "2024-04-15", "planned", false}}},
      {"Customer portal",
       "Elena Fischer",
       {{"Sign-in with company accounts", "Amir Haas", "2024-02-20", "done", true},
        {"Order history page", "Lea Lange", "2024-03-10", "in review", false},
        {"Invoice download", "Lea Lange", "2024-03-28", "planned", false}}},
      {"Trade fair Hamburg",
       "Nora Olsen",
       {{"Book the stand", "Nora Olsen", "2024-01-15", "done", true},
        {"Print the brochures", "Simon Berg", "2024-05-02", "planned", false},
        {"Ship the demo machines", "Felix Engel", "2024-05-20", "planned", false}}},
      {"Annual accounts",
       "Tara Dubois",
       {{"Close the books", "Tara Dubois", "2024-01-31", "done", true},
        {"Auditor visit", "Ruth Quinn", "2024-02-26", "done", true}}},
  };
  if (auto* o = dynamic_cast<TStringTreeOptions*>(&FTree->TreeOptions()))
    o->SetMiscOptions(o->MiscOptions() + THTMiscOptions{moCheckSupport});
  THoloListViewItems* items = FTree->Items();
  for (const TProject& p : projects) {
    THoloListViewItem* project = items->Add();
    project->SetCaption(p.Caption);
    project->SubItems()->Add(p.Owner);
    for (const TTask& t : p.Tasks) {
      THoloListViewItem* task = items->AddChild(project, t.Caption);
      task->SubItems()->Add(t.Owner);
      task->SubItems()->Add(t.Due);
      task->SubItems()->Add(t.Status);
      task->SetChecked(t.Done);
    }
    project->SetExpanded(true);
  }
}

void TItemsView::PrepareScreenshot() {
  FTreeWidget->setFocus(Qt::OtherFocusReason);
  if (THoloListViewItem* first = FTree->Items()->GetFirstNode()) first->SetSelected(true);
}

}  // namespace holo::explorer
