/*
 * Shows one company table in two check trees side by side, one keeping its marks as records of
 * org_marks and the other in a key list. Open builds a whole new session of connection, datasets
 * and sources, and only then moves both trees from the old sources to the new ones. Both trees
 * read the company through the same source. A change of marks or of an option ends in ShowMarks,
 * which rewrites the key text and the status line. The trees and the session refer to each other
 * by plain pointers, so detaching always comes before destroying.
 */
#include "apps/explorer/CheckTreesView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "contracts/data/DataSource.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/Exceptions.h"
#include "hosts/qt/HoloTreeWidget.h"

namespace holo::explorer {

// The components behind the page; the sources go first, so that the trees
// hear the detach before the datasets go.
struct TCheckTreesView::TSession {
  // Each level holds a plain pointer to the one above it: the datasets to the connection, the
  // sources to their datasets.
  std::unique_ptr<TSqliteConnection> Connection;
  std::unique_ptr<TSqliteDataSet> Company;
  std::unique_ptr<TSqliteDataSet> Marks;
  std::unique_ptr<TDataSource> CompanySource;
  std::unique_ptr<TDataSource> MarksSource;
  // The order is written out so that it does not hang on the order of the declarations. The
  // connection goes last because both datasets still point to it.
  ~TSession() {
    CompanySource.reset();
    MarksSource.reset();
    Company.reset();
    Marks.reset();
    Connection.reset();
  }
};

namespace {

// Wraps a tree in a titled group inside the splitter. Qt's parent chain owns the widget, while the
// tree stays the caller's. Box hands the group back so that the caller can add more below the
// tree.
THoloTreeWidget* TreeBox(QSplitter* Splitter, const QString& Title, const QString& Name, TBaseHoloDBTree* Tree,
                         QWidget*& Box) {
  auto* group = new QGroupBox(Title, Splitter);
  auto* layout = new QVBoxLayout(group);
  auto* widget = new THoloTreeWidget(group);
  widget->setObjectName(Name);
  widget->SetTree(Tree);
  layout->addWidget(widget, 1);
  Splitter->addWidget(group);
  Box = group;
  return widget;
}

// Both trees read the same columns, so they are bound here alike. This runs before a source is
// attached, so the field names are in place when the records come.
void BindCompany(TBaseHoloDBTree& Tree) {
  Tree.SetShowHint(true);
  Tree.Header().SetOptions(Tree.Header().Options() - THTHeaderOptions{hoVisible});
  Tree.SetKeyFieldName("id");
  Tree.SetParentFieldName("parent_id");
  Tree.SetPathFieldName("path");
  Tree.SetLevelFieldName("level");
  Tree.SetViewFieldName("name");
}

}  // namespace

// The trees are made in the initializer list because the body binds them and passes them to the
// widgets as plain pointers.
TCheckTreesView::TCheckTreesView(QWidget* Parent)
    : TExplorerView(QStringLiteral("checks"), QStringLiteral("Check-list trees"), Parent),
      FMarksTree(std::make_unique<TDBCheckHoloDBTree>()),
      FListTree(std::make_unique<TCheckHoloDBTree>()) {
  BindCompany(*FMarksTree);
  BindCompany(*FListTree);
  // A record of org_marks names its company node in node_id, while the company's own key is id.
  FMarksTree->SetResultFieldName("node_id");

  auto* outer = new QVBoxLayout(this);
  auto* switches = new QHBoxLayout();
  const std::pair<TDBHTOption, const char*> options[] = {{dboCheckChildren, "Check children"},
                                                         {dboViewAll, "All nodes"}};
  for (const auto& [option, caption] : options) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), this);
    // "Check children" gives the object name switch_check_children.
    box->setObjectName(QStringLiteral("switch_%1").arg(QString::fromLatin1(caption).toLower().replace(' ', '_')));
    // Set before the connect, so this first state does not call SetOption, which would reach
    // FListText before it exists.
    box->setChecked(FMarksTree->DBOptions().Contains(option));
    connect(box, &QCheckBox::toggled, this, [this, option = option](bool on) { SetOption(option, on); });
    switches->addWidget(box);
  }
  switches->addStretch(1);
  outer->addLayout(switches);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  QWidget* box = nullptr;
  FMarksWidget = TreeBox(splitter, QStringLiteral("Marks in the database (org_marks)"),
                         QStringLiteral("marksTree"), FMarksTree.get(), box);
  FListWidget = TreeBox(splitter, QStringLiteral("Marks in a key list (CheckList)"), QStringLiteral("listTree"),
                        FListTree.get(), box);
  // After the second TreeBox call box is the group of the list tree, so the text lands under that
  // tree.
  FListText = new QPlainTextEdit(box);
  FListText->setObjectName(QStringLiteral("checkListText"));
  FListText->setReadOnly(true);
  FListText->setMaximumHeight(120);
  box->layout()->addWidget(FListText);
  outer->addWidget(splitter, 1);

  // Assigned last, because ShowMarks writes to FListText.
  auto changed = [this](TBaseHoloTree*, PHoloNode) { ShowMarks(); };
  FMarksTree->OnChecked = changed;
  FListTree->OnChecked = changed;
}

// The widgets are children of this view and are deleted by the base class, after the trees are
// gone, so they must let go of them first. The trees then leave their sources before the session
// destroys those.
TCheckTreesView::~TCheckTreesView() {
  FMarksWidget->SetTree(nullptr);
  FListWidget->SetTree(nullptr);
  FMarksTree->SetDataSource(nullptr);
  FMarksTree->SetCheckDataSource(nullptr);
  FListTree->SetDataSource(nullptr);
  FSession.reset();
  FMarksTree.reset();
  FListTree.reset();
}

bool TCheckTreesView::Open(const QString& File, QString& Error) {
  // Built aside: if anything in the first try block throws, the local session is dropped and
  // FSession and the trees are untouched.
  auto session = std::make_unique<TSession>();
  try {
    session->Connection = std::make_unique<TSqliteConnection>();
    session->Connection->SetDatabaseName(File.toStdString());
    session->Connection->SetCreateIfMissing(false);
    session->Connection->Open();
    // the page's own table: one record per checked node
    session->Connection->ExecSQL(
        "CREATE TABLE IF NOT EXISTS org_marks (id INTEGER PRIMARY KEY, node_id INTEGER NOT NULL UNIQUE)");
    // Both datasets share one connection. Marks can open on a new database because its table has
    // just been created.
    session->Company = std::make_unique<TSqliteDataSet>();
    session->Company->SetConnection(session->Connection.get());
    session->Company->SetTableName("org");
    session->Company->Open();
    session->Marks = std::make_unique<TSqliteDataSet>();
    session->Marks->SetConnection(session->Connection.get());
    session->Marks->SetTableName("org_marks");
    session->Marks->Open();
    session->CompanySource = std::make_unique<TDataSource>();
    session->CompanySource->SetDataSet(session->Company.get());
    session->MarksSource = std::make_unique<TDataSource>();
    session->MarksSource->SetDataSet(session->Marks.get());
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }
  // The assignment to FSession below destroys the old sources, so the trees must have left them by
  // then.
  FMarksTree->SetDataSource(nullptr);
  FMarksTree->SetCheckDataSource(nullptr);
  FListTree->SetDataSource(nullptr);
  FSession = std::move(session);
  try {
    FMarksTree->SetCheckDataSource(FSession->MarksSource.get());
    FMarksTree->SetDataSource(FSession->CompanySource.get());
    FListTree->SetDataSource(FSession->CompanySource.get());
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }
  // Opens only the first top node. An empty table has none and is left alone.
  for (TBaseHoloDBTree* tree : {static_cast<TBaseHoloDBTree*>(FMarksTree.get()),
                                static_cast<TBaseHoloDBTree*>(FListTree.get())})
    if (PHoloNode top = tree->GetFirst()) tree->SetExpanded(top, true);
  ShowMarks();
  return true;
}

// Changes one option in each tree's own set, so the other options of that tree stay as they are.
// The marks are shown again because the option can change them.
void TCheckTreesView::SetOption(TDBHTOption Option, bool Value) {
  for (TBaseHoloDBTree* tree : {static_cast<TBaseHoloDBTree*>(FMarksTree.get()),
                                static_cast<TBaseHoloDBTree*>(FListTree.get())}) {
    TDBHTOptions o = tree->DBOptions();
    if (Value)
      o.Include(Option);
    else
      o.Exclude(Option);
    tree->SetDBOptions(o);
  }
  ShowMarks();
}

QString TCheckTreesView::ListText() const {
  return QString::fromStdString(FListTree->GetCheckList()->Text());
}

void TCheckTreesView::ShowMarks() {
  FListText->setPlainText(ListText());
  // Before the first successful Open there is no session, and the count is 0.
  const int stored = FSession && FSession->Marks ? FSession->Marks->RecordCount() : 0;
  const QString line = QStringLiteral("%1 marks stored in org_marks, %2 keys in the list")
                           .arg(stored)
                           .arg(FListTree->CheckListKeys().Count());
  // The property keeps the line readable after the signal has passed.
  setProperty("statusLine", line);
  emit status(line);
}

void TCheckTreesView::PrepareScreenshot() {
  for (TBaseHoloDBTree* tree : {static_cast<TBaseHoloDBTree*>(FMarksTree.get()),
                                static_cast<TBaseHoloDBTree*>(FListTree.get())})
    if (PHoloNode top = tree->GetFirst()) tree->SetExpanded(top, true);
  // a few marks in the key list, set the way a user sets them (the
  // database's marks are left as the user left them)
  PHoloNode top = FListTree->GetFirst();
  // Marks are added only to an empty list, so a second call leaves the list as it is.
  if (top != nullptr && FListTree->CheckListKeys().Count() == 0) {
    // Counts the children from 0 and checks the even ones: of five children the first, third and
    // fifth.
    int i = 0;
    for (PHoloNode n = FListTree->GetFirstChild(top); n != nullptr; n = FListTree->GetNextSibling(n))
      if (i++ % 2 == 0) FListTree->SetCheckState(n, csChecked);
  }
  ShowMarks();
}

}  // namespace holo::explorer
