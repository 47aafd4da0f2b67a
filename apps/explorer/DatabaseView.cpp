/*
 * Shows a table of a SQLite file or a PostgreSQL server as an editable tree beside a panel with
 * the current record. Open or FormOpened supplies a session, the data components behind the tree,
 * and Attached hooks the source's events so that each cursor move or state change refreshes the
 * panel. Switches go through SetOption, which lets the tree correct the option set and then reads
 * back what it kept. Adding and deleting go through the tree, under the widget's Guarded call, and
 * a refused write comes back as an error signal. The tree must leave a source before the session
 * that owns it is destroyed.
 */
#include "apps/explorer/DatabaseView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "contracts/data/DataSource.h"
#include "contracts/data/Field.h"
#include "contracts/data/PgConnection.h"
#include "contracts/data/PgDataSet.h"
#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/framework/InputDialog.h"
#include "contracts/framework/ScopeGuard.h"
#include "contracts/holotrees/EditLink.h"
#include "dbtree/RemoteChanges.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "hosts/qtpg/PgNotifier.h"
#include "hosts/qt/QtEditLink.h"

namespace holo::explorer {

// The components behind one opened table; destroyed source first, so the
// tree hears the detach before the dataset goes.
struct TDatabaseView::TSession {
  // A session fills one group: the SQLite pair, the server trio with its notifier, or Form. Source
  // goes with the first two; a form brings its own.
  std::unique_ptr<TSqliteConnection> Connection;
  std::unique_ptr<TSqliteDataSet> SqliteData;
  std::unique_ptr<TPgConnection> PgConnection;
  std::unique_ptr<TPgDataSet> PgData;
  std::unique_ptr<TPgNotifier> Notifier;
  std::unique_ptr<TDataSource> Source;
  // Or: the data components a form made.
  std::unique_ptr<TComponent> Form;
  // The dataset in use, whichever member owns it. Null when a form has none.
  TDataSet* Data = nullptr;
  // The notifier goes first because it was made on the server connection, and the datasets go
  // before the connections they point to.
  ~TSession() {
    Notifier.reset();
    Source.reset();
    SqliteData.reset();
    PgData.reset();
    Connection.reset();
    PgConnection.reset();
    Form.reset();
  }
};

namespace {

// A server table's rows follow the other users' changes once the table has
// the change trigger: installed here when it is missing (which needs the
// right to create triggers on the table; without it the view still shows
// the table, but only as it was when read).
String FollowTable(TPgConnection& Connection, const String& Table) {
  // Returns an empty string when the trigger is in place and the error text otherwise. Nothing is
  // thrown on, so a missing right does not keep the table from opening.
  try {
    // The regclass cast makes the server resolve the name like an identifier in SQL, so it is
    // quoted first: without quotes Orders would be folded to orders. An unknown table raises an
    // error here.
    TPgResult has = Connection.Query(
        "SELECT count(*) FROM pg_trigger WHERE tgrelid = $1::regclass AND tgname = 'holo_notify_change'",
        {Connection.QuoteIdentifier(Table)});
    // The count arrives as text. The trigger is installed only when there is none, so opening the
    // table again does not install it twice.
    if (has.Text(0, 0) == "0") Connection.InstallChangeTrigger(Table);
    return String();
  } catch (const Exception& e) {
    return e.Message();
  }
}

}  // namespace

// Builds the page around an empty tree. The tree has no source until Open or a form gives it one,
// so the handlers below must cope with a null dataset.
TDatabaseView::TDatabaseView(QWidget* Parent)
    : TExplorerView(QStringLiteral("database"), QStringLiteral("Database tree"), Parent),
      FTree(std::make_unique<THoloDBTree>()) {
  FTree->SetName("Tree");
  FTree->SetShowHint(true);
  FTree->SetDragMode(dmAutomatic);
  // Ctrl and Shift clicks select several branches for Delete
  FTree->TreeOptions().SetSelectionOptions(FTree->TreeOptions().SelectionOptions() +
                                           THTSelectionOptions{soMultiSelect});
  FTree->Header().SetOptions(FTree->Header().Options() - THTHeaderOptions{hoVisible});

  auto* outer = new QVBoxLayout(this);
  auto* switches = new QHBoxLayout();
  // The captions are repeated in SwitchCaption, which the status messages use, so the two must be
  // kept alike.
  const std::pair<TDBHTOption, const char*> options[] = {{dboPathStructure, "Path structure"},
                                                         {dboListView, "List view"},
                                                         {dboTrackCursor, "Track cursor"},
                                                         {dboTrackChanges, "Track changes"},
                                                         {dboTrackActive, "Track active"},
                                                         {dboShowChecks, "Check boxes"},
                                                         {dboReadOnly, "Read-only"}};
  for (const auto& [option, caption] : options) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), this);
    // Only spaces are replaced: "Track cursor" gives switch_track_cursor, "Read-only" gives
    // switch_read-only.
    box->setObjectName(QStringLiteral("switch_%1").arg(QString::fromLatin1(caption).toLower().replace(' ', '_')));
    switches->addWidget(box);
    FSwitches.push_back({option, box});
    // SyncSwitches sets the boxes from the tree, which also fires toggled. FSyncing keeps that
    // from coming back as a click.
    connect(box, &QCheckBox::toggled, this, [this, option = option](bool on) {
      if (!FSyncing) SetOption(option, on);
    });
  }
  switches->addStretch(1);
  // editing: F2 renames the focused node, dragging a node onto another re-parents it
  const std::pair<const char*, void (TDatabaseView::*)()> edits[] = {{"Add", &TDatabaseView::AddRecord},
                                                                     {"Delete", &TDatabaseView::DeleteRecords}};
  // The captions give the object names edit_add and edit_delete, and the member pointers are
  // connected directly.
  for (const auto& [caption, action] : edits) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QStringLiteral("edit_%1").arg(QString::fromLatin1(caption).toLower()));
    connect(b, &QPushButton::clicked, this, action);
    switches->addWidget(b);
  }
  outer->addLayout(switches);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  FTreeWidget = new THoloTreeWidget(splitter);
  FTreeWidget->setObjectName(QStringLiteral("databaseTree"));
  FTreeWidget->SetTree(FTree.get());
  splitter->addWidget(FTreeWidget);

  auto* panel = new QGroupBox(QStringLiteral("Current record"), splitter);
  auto* panelLayout = new QVBoxLayout(panel);
  FRecordForm = new QFormLayout();
  panelLayout->addLayout(FRecordForm);
  auto* buttons = new QHBoxLayout();
  // The numbers are the codes that Move switches on.
  const std::pair<const char*, int> moves[] = {{"First", 0}, {"Prior", 1}, {"Next", 2}, {"Last", 3}};
  for (const auto& [caption, how] : moves) {
    auto* b = new QPushButton(QString::fromLatin1(caption), panel);
    b->setObjectName(QStringLiteral("move_%1").arg(QString::fromLatin1(caption).toLower()));
    connect(b, &QPushButton::clicked, this, [this, how = how] { Move(how); });
    buttons->addWidget(b);
  }
  panelLayout->addLayout(buttons);
  FState = new QLabel(panel);
  panelLayout->addWidget(FState);
  panelLayout->addStretch(1);
  splitter->addWidget(panel);
  // Extra width is shared 3 to 2 between the tree and the record panel.
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  outer->addWidget(splitter, 1);

  // the cursor follows the tree: the panel shows where it went
  FTree->OnFocusChanged = [this](TBaseHoloTree*, PHoloNode, TColumnIndex) { RefreshRecordPanel(); };
  // a write the database refuses reaches the status bar; the tree shows the database
  connect(FTreeWidget, &THoloTreeWidget::errorRaised, this,
          [this](const QString& message) { emit status(QStringLiteral("Not written: ") + message); });
  // the keys of the tree: Insert adds, Delete deletes (not while the editor has the keys)
  auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), FTreeWidget, nullptr, nullptr, Qt::WidgetShortcut);
  connect(add, &QShortcut::activated, this, &TDatabaseView::AddRecord);
  auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), FTreeWidget, nullptr, nullptr, Qt::WidgetShortcut);
  connect(del, &QShortcut::activated, this, &TDatabaseView::DeleteRecords);
  // A replaceable hook: a caller can put in its own answer in place of the message box, and an
  // empty function means deletion without a question.
  ConfirmDeletion = [this](const QString& question) {
    return QMessageBox::question(this, QStringLiteral("Delete records"), question) == QMessageBox::Yes;
  };
  // Gives the boxes their first state from the tree's own options, without calling SetOption.
  SyncSwitches();
}

// The widget is deleted later by the base class, so it lets go of the tree now. The tree then
// leaves its source before the session destroys it, and goes last.
TDatabaseView::~TDatabaseView() {
  FTreeWidget->SetTree(nullptr);
  if (FTree) FTree->SetDataSource(nullptr);
  FSession.reset();
  FTree.reset();
}

// Null before the first successful Open, after a failed binding and for a form without a dataset;
// callers test for it.
TDataSet* TDatabaseView::DataSet() const { return FSession ? FSession->Data : nullptr; }

TPgNotifier* TDatabaseView::Notifier() const { return FSession ? FSession->Notifier.get() : nullptr; }

// Works in two steps. First everything that can be checked is opened in a local session, and a
// failure there leaves the current table showing. Then the tree is moved over.
bool TDatabaseView::Open(const TDatabaseSource& Source, QString& Error) {
  auto session = std::make_unique<TSession>();
  String followError;
  try {
    // A connection string chooses the server, and Source.File is then not used.
    if (!Source.PgConnInfo.isEmpty()) {
      session->PgConnection = std::make_unique<TPgConnection>();
      session->PgConnection->SetConnectionString(Source.PgConnInfo.toStdString());
      session->PgConnection->Open();
      // Must come before the dataset opens, because its result decides SetFollowChanges. A failure
      // is kept for the status message and does not stop the opening.
      followError = FollowTable(*session->PgConnection, Source.Table.toStdString());
      session->PgData = std::make_unique<TPgDataSet>();
      session->PgData->SetConnection(session->PgConnection.get());
      session->PgData->SetTableName(Source.Table.toStdString());
      session->PgData->SetKeyFieldName(Source.KeyField.toStdString());
      session->PgData->SetFollowChanges(followError.empty());
      session->PgData->Open();
      session->Data = session->PgData.get();
    } else {
      session->Connection = std::make_unique<TSqliteConnection>();
      session->Connection->SetDatabaseName(Source.File.toStdString());
      session->Connection->SetCreateIfMissing(false);
      session->Connection->Open();
      session->SqliteData = std::make_unique<TSqliteDataSet>();
      session->SqliteData->SetConnection(session->Connection.get());
      session->SqliteData->SetTableName(Source.Table.toStdString());
      session->SqliteData->SetKeyFieldName(Source.KeyField.toStdString());
      session->SqliteData->Open();
      session->Data = session->SqliteData.get();
    }
    // every named field must exist before the tree binds them
    for (const QString* f : {&Source.KeyField, &Source.ParentField, &Source.PathField, &Source.ViewField})
      if (!f->isEmpty()) session->Data->FieldByName(f->toStdString());
    // The source belongs to the session, and the tree only points to it. It is made once the field
    // check has passed.
    session->Source = std::make_unique<TDataSource>();
    session->Source->SetDataSet(session->Data);
    // the names a saved form gives them
    if (session->Connection) session->Connection->SetName("Connection");
    if (session->PgConnection) session->PgConnection->SetName("Connection");
    // SQLite and server components get the same names, whichever kind was opened.
    session->Data->SetName("DataSet");
    session->Source->SetName("DataSource");
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    return false;
  }

  // the new table is sound: leave the old one
  FTree->SetDataSource(nullptr);
  // Destroys the old session; the tree has just left its source, so nothing points into it any
  // more.
  FSession = std::move(session);
  FInfo = Source;
  TDBHTOptions o = FTree->DBOptions();
  // A parent field wins: with both a parent and a path field the tree starts with the parent
  // structure, and Attached enables the switch to the path. Without a parent field the path is all
  // there is.
  if (Source.ParentField.isEmpty()) {
    o.Exclude(dboParentStructure);
    o.Include(dboPathStructure);
  } else {
    o.Exclude(dboPathStructure);
    o.Include(dboParentStructure);
  }
  try {
    FTree->BeginUpdate();
    // Ends the update also when a setter throws, and does so before the catch block below runs.
    TScopeGuard endUpdate([this] { FTree->EndUpdate(); });
    FTree->SetDBOptions(o);
    FTree->SetKeyFieldName(Source.KeyField.toStdString());
    FTree->SetParentFieldName(Source.ParentField.toStdString());
    FTree->SetPathFieldName(Source.PathField.toStdString());
    FTree->SetViewFieldName(Source.ViewField.toStdString());
    // the level is written only when the table has such a field
    FTree->SetLevelFieldName(FSession->Data->FindField("level") ? "level" : "");
    // Comes last, so the tree meets the records with its options and field names already set.
    FTree->SetDataSource(FSession->Source.get());
  } catch (const Exception& e) {
    Error = QString::fromStdString(e.Message());
    // The old session is gone by now, so the page is left without data. The tree is detached
    // before the session it may already point to is dropped.
    FTree->SetDataSource(nullptr);
    FSession.reset();
    return false;
  }
  // The demo table wants a kind for every record: new ones are teams.
  if (TField* kind = FSession->Data->FindField("kind"); kind != nullptr && Source.IsDemo)
    FSession->Data->OnNewRecord = [kind](TDataSet*) { kind->SetAsString("Team"); };
  // Only a server table can change under other users in this way; a SQLite session has no
  // notifier.
  if (FSession->PgData) {
    // another user's rename: the tree reads those nodes again, and the
    // widget repaints when the refresh is done
    FSession->PgData->OnRecordsChanged = [this](TPgDataSet*, const std::vector<TFieldValue>& keys) {
      MarkRecordsChanged(*FTree, keys);
    };
    // Made after OnRecordsChanged is set, so no change is processed without a handler. It belongs
    // to the session and dies with it, which also ends the connections below.
    FSession->Notifier = std::make_unique<TPgNotifier>(FSession->PgConnection.get());
    connect(FSession->Notifier.get(), &TPgNotifier::processed, this, [this] {
      FTreeWidget->UpdateScrollBars();
      FTreeWidget->viewport()->update();
      RefreshRecordPanel();
    });
    connect(FSession->Notifier.get(), &TPgNotifier::failed, this,
            [this](const QString& message) { emit status(message); });
  }
  // Needs the tree's source, FSession and FInfo, all of which are set above.
  Attached();
  // the window's status bar shows what was opened
  const QString where = Source.IsDemo                 ? QStringLiteral("the demo database")
                        : Source.PgConnInfo.isEmpty() ? Source.File
                                                      : QStringLiteral("the server");
  // Twelve rows of org in the demo database give: 12 records of table "org" in the demo database.
  // A server table adds whether changes are followed and, if not, why.
  QString message =
      QStringLiteral("%1 records of table \"%2\" in %3").arg(FSession->Data->RecordCount()).arg(Source.Table, where);
  if (FSession->PgData)
    message += followError.empty()
                   ? QStringLiteral(", following other users' changes")
                   : QStringLiteral(", not following changes: %1").arg(QString::fromStdString(followError));
  emit status(message);
  return true;
}

void TDatabaseView::Attached() {
  // Callers make sure the tree has a source. Every opening brings a new source object, so its
  // handlers are set here each time.
  TDataSource* source = FTree->DataSource();
  source->OnDataChange = [this](TDataSource*, TField*) { RefreshRecordPanel(); };
  source->OnStateChange = [this](TDataSource*) { RefreshRecordPanel(); };
  // Rebuilt for each table, because the rows of the panel follow its fields.
  BuildRecordPanel();
  // the structure switch needs both fields to choose between
  for (const auto& sw : FSwitches)
    if (sw.Option == dboPathStructure) sw.Box->setEnabled(!FInfo.ParentField.isEmpty() && !FInfo.PathField.isEmpty());
  // Binding may have changed the option set, so the boxes are read from the tree again.
  SyncSwitches();
  FTreeWidget->UpdateScrollBars();
}

// ---- forms -----------------------------------------------------------------------

std::vector<TComponent*> TDatabaseView::FormComponents() {
  // Lists the components with each one after those it refers to: connection, dataset, source,
  // tree. The SQLite connection is reached through the dataset, so that one made by a form is
  // found too.
  TDataSource* source = FTree->DataSource();
  // With nothing open the form consists of the tree alone.
  if (!FSession || !source) return {FTree.get()};
  std::vector<TComponent*> out;
  if (auto* sqlite = dynamic_cast<TSqliteDataSet*>(source->DataSet()); sqlite && sqlite->Connection())
    out.push_back(sqlite->Connection());
  if (FSession->PgConnection) out.push_back(FSession->PgConnection.get());
  if (source->DataSet()) out.push_back(source->DataSet());
  out.push_back(source);
  out.push_back(FTree.get());
  return out;
}

// The tree belongs to the page and its widget shows it, so opening a form replaces only the data
// components around it.
std::vector<TComponent*> TDatabaseView::FormKeeps() { return {FTree.get()}; }

// Takes over the components a form made. The tree must already be bound to the form's source,
// because the dataset and field names are read back from the tree.
void TDatabaseView::FormOpened(std::unique_ptr<TComponent> Made) {
  // The form's data components replace the session's.
  auto session = std::make_unique<TSession>();
  // The form owns its components, so the session's other owning members stay empty and Data only
  // points into the form.
  session->Form = std::move(Made);
  session->Data = FTree->DataSource() ? FTree->DataSource()->DataSet() : nullptr;
  FSession = std::move(session);
  // Rebuilt from what the form holds, so that FInfo describes the new table. The SQLite cast gives
  // null for another kind of dataset, or for none, and File and Table then stay empty.
  TDatabaseSource info;
  auto* sqlite = dynamic_cast<TSqliteDataSet*>(FSession->Data);
  if (sqlite && sqlite->Connection()) info.File = QString::fromStdString(sqlite->Connection()->DatabaseName());
  if (sqlite) info.Table = QString::fromStdString(sqlite->TableName());
  info.KeyField = QString::fromStdString(FTree->KeyFieldName());
  info.ParentField = QString::fromStdString(FTree->ParentFieldName());
  info.PathField = QString::fromStdString(FTree->PathFieldName());
  info.ViewField = QString::fromStdString(FTree->ViewFieldName());
  // Stays a demo only if it was one before and the form opens the same file.
  info.IsDemo = FInfo.IsDemo && info.File == FInfo.File;
  FInfo = info;
  // Attached hooks the source and builds the panel from the dataset, so a form without data stops
  // here.
  if (!FSession->Data) {
    SyncSwitches();
    FTreeWidget->UpdateScrollBars();
    return;
  }
  // The demo table wants a kind for every record: new ones are teams.
  if (TField* kind = FSession->Data->FindField("kind"); kind != nullptr && FInfo.IsDemo)
    FSession->Data->OnNewRecord = [kind](TDataSet*) { kind->SetAsString("Team"); };
  Attached();
  emit status(
      QStringLiteral("%1 records of table \"%2\" from a form").arg(FSession->Data->RecordCount()).arg(FInfo.Table));
}

void TDatabaseView::BuildRecordPanel() {
  while (FRecordForm->rowCount() > 0) FRecordForm->removeRow(0);
  // Removing the rows has deleted their labels, so the pointers kept here must go before anything
  // refreshes the panel.
  FValues.clear();
  TDataSet* ds = DataSet();
  if (!ds) return;
  // Field names are stored with the labels, not field pointers; RefreshRecordPanel looks each
  // field up again by name.
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const QString name = QString::fromStdString(ds->Fields(i)->FieldName());
    auto* value = new QLabel(this);
    value->setObjectName(QStringLiteral("field_%1").arg(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FRecordForm->addRow(name + QLatin1Char(':'), value);
    FValues.emplace_back(name, value);
  }
  RefreshRecordPanel();
}

// Called from focus, data and state events as well as after edits, so it only reads the dataset
// and must work in any state, also with none.
void TDatabaseView::RefreshRecordPanel() {
  TDataSet* ds = DataSet();
  const bool open = ds && ds->Active() && !ds->IsEmpty();
  for (auto& [name, label] : FValues) {
    TField* f = open ? ds->FindField(name.toStdString()) : nullptr;
    // A null value shows as (null), which tells it from an empty string. Without a current record
    // the labels are blank.
    label->setText(f ? (f->IsNull() ? QStringLiteral("(null)") : QString::fromStdString(f->AsString())) : QString());
  }
  if (!ds || !ds->Active()) {
    FState->setText(QStringLiteral("dataset closed"));
    return;
  }
  // Indexed by the number of the dataset's state, so the texts must keep the order of the states.
  static const char* states[] = {"inactive", "browsing", "editing", "inserting"};
  FState->setText(QStringLiteral("record %1 of %2, %3")
                      .arg(ds->RecNo())
                      .arg(ds->RecordCount())
                      .arg(QString::fromLatin1(states[ds->State()])));
}

// Empty for an unknown field as well as for a blank label, so the caller cannot tell the two
// apart.
QString TDatabaseView::PanelValue(const QString& FieldName) const {
  for (const auto& [name, label] : FValues)
    if (name == FieldName) return label->text();
  return QString();
}

void TDatabaseView::SyncSwitches() {
  FSyncing = true;
  // Clears the flag on every way out; left set, it would make the switches ignore clicks.
  TScopeGuard done([this] { FSyncing = false; });
  const TDBHTOptions o = FTree->DBOptions();
  for (const auto& s : FSwitches) s.Box->setChecked(o.Contains(s.Option));
}

// Asks the tree for the set with one option changed. The tree may keep a different set, so the
// result is read back, explained and shown in the boxes.
void TDatabaseView::SetOption(TDBHTOption Option, bool Value) {
  TDBHTOptions o = FTree->DBOptions();
  if (Value) o.Include(Option);
  else o.Exclude(Option);
  // check boxes that can be clicked: marks change only with dboAllowChecking
  if (Option == dboShowChecks && Value) o.Include(dboAllowChecking);
  // one structure kind at a time: the path switch chooses between the two
  if (Option == dboPathStructure) {
    // Switching the path structure on takes the parent structure out, and switching it off puts
    // that back, so the set asked for has exactly one of them.
    if (Value) o.Exclude(dboParentStructure);
    else o.Include(dboParentStructure);
  }
  try {
    // If this throws, the message goes to the status bar and the code below still runs, so the
    // boxes return to what the tree really has.
    FTree->SetDBOptions(o);
  } catch (const Exception& e) {
    emit status(QString::fromStdString(e.Message()));
  }
  // the tree corrects option sets that break its rules; show what it kept, and why
  const QString why = WhyOptionsDiffer(Option, Value, o, FTree->DBOptions());
  if (!why.isEmpty()) emit status(why);
  // A refused click leaves its box in the wrong position until this puts it back.
  SyncSwitches();
  FTreeWidget->UpdateScrollBars();
  FTreeWidget->viewport()->update();
}

namespace {

// Covers the options that have a switch, plus the parent structure. An option without a caption
// gives null, which becomes an empty string in the message.
const char* SwitchCaption(TDBHTOption Option) {
  switch (Option) {
    case dboPathStructure: return "Path structure";
    case dboParentStructure: return "Parent structure";
    case dboListView: return "List view";
    case dboTrackCursor: return "Track cursor";
    case dboTrackChanges: return "Track changes";
    case dboTrackActive: return "Track active";
    case dboShowChecks: return "Check boxes";
    case dboReadOnly: return "Read-only";
    default: return nullptr;
  }
}

}  // namespace

// Compares the set asked for with the set kept and returns the message for the user, or an empty
// string when they agree on the options compared here. A refusal of the clicked option is reported
// first, and then nothing else is.
QString TDatabaseView::WhyOptionsDiffer(TDBHTOption Clicked, bool Wanted, TDBHTOptions Asked, TDBHTOptions Kept) {
  const QString clicked = QString::fromLatin1(SwitchCaption(Clicked));
  if (Kept.Contains(Clicked) != Wanted) {
    if (Clicked == dboShowChecks)
      return QStringLiteral("Check boxes are refused while the cursor is tracked: switch \"Track cursor\" off first");
    if (Clicked == dboReadOnly)
      return QStringLiteral("The tree writes only while it tracks the dataset completely: switch \"Track active\", "
                            "\"Track changes\" and \"Track cursor\" on first");
    return QStringLiteral("\"%1\" stays %2: the tree\'s rules do not allow the change")
        .arg(clicked, Kept.Contains(Clicked) ? QStringLiteral("on") : QStringLiteral("off"));
  }
  // other switches the rules changed along with the clicked one
  QStringList also;
  // If Asked has "Track cursor" without "Track changes" and Kept has both, the list gets "Track
  // changes" on. The clicked option is left out because it was dealt with above.
  for (TDBHTOption o : {dboTrackActive, dboTrackChanges, dboTrackCursor, dboReadOnly, dboShowChecks, dboListView})
    if (o != Clicked && Kept.Contains(o) != Asked.Contains(o))
      also << QStringLiteral("\"%1\" %2")
                  .arg(QString::fromLatin1(SwitchCaption(o)),
                       Kept.Contains(o) ? QStringLiteral("on") : QStringLiteral("off"));
  if (also.isEmpty()) return QString();
  QString reason;
  // Switching a tracking layer off can also take writing away, so that text names both rules;
  // switching one on needs only the first.
  if (Clicked == dboTrackActive || Clicked == dboTrackChanges || Clicked == dboTrackCursor)
    reason = Wanted ? QStringLiteral("each tracking layer needs the ones below it")
                    : QStringLiteral("each tracking layer needs the ones below it, and the tree writes only while it "
                                     "tracks the dataset completely");
  else reason = QStringLiteral("the option rules demand it");
  return QStringLiteral("Switching \"%1\" %2 also switched %3: %4")
      .arg(clicked, Wanted ? QStringLiteral("on") : QStringLiteral("off"), also.join(QStringLiteral(", ")), reason);
}

// Adds a record below the focused node by way of the tree's editor, so the name takes the same
// path as one typed by the user.
void TDatabaseView::AddRecord() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  PHoloNode parent = FTree->FocusedNode();
  // Asked before the dialog, so nobody types a name for a record that cannot be added. parent is
  // null when no node has the focus.
  if (!FTree->CanWriteToDataSet(parent, 0, dbcmInsert)) {
    emit status(QStringLiteral("Records cannot be added here (read-only, or a flat list below a node)"));
    return;
  }
  String name = "New record";
  // Cancelling ends quietly, while an empty name is accepted by the dialog and refused with a
  // message below.
  if (!InputQuery("Add record", "Name of the new record:", name)) return;
  if (name.empty()) {
    emit status(QStringLiteral("No record added: a record needs a name"));
    return;
  }
  // Guarded tells whether the action went through. The success message depends on it, so a refused
  // write is not announced as added.
  const bool done = FTreeWidget->Guarded([&] {
    FTree->AddNode(parent);
    // Leaves only the lambda; the scroll bars and the panel are still refreshed below.
    if (!FTree->IsEditing()) return;
    // the name asked for goes into the editor the new record opened, which is accepted
    if (auto* link = dynamic_cast<THeadlessEditLink*>(FTree->EditLink())) link->SetText(name);
    // The Qt editor takes the name through its line edit, which can be missing, so it is tested as
    // well; the headless link above takes the text directly.
    if (auto* link = dynamic_cast<TQtEditLink*>(FTree->EditLink()); link != nullptr && link->Editor() != nullptr)
      link->Editor()->setText(QString::fromStdString(name));
    // Accepts the editor's text as the new record's name.
    FTree->EndEditNode();
  });
  FTreeWidget->UpdateScrollBars();
  RefreshRecordPanel();
  // The number shown is the ID of the node that has the focus after the edit.
  if (done && FTree->FocusedNode() != nullptr)
    emit status(QStringLiteral("Added record %1 \"%2\"")
                    .arg(FTree->GetDBData(FTree->FocusedNode())->ID)
                    .arg(QString::fromStdString(name)));
}

// Deletes the selected nodes with everything below them, after the question has been answered.
void TDatabaseView::DeleteRecords() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || FTree->SelectedCount() == 0) return;
  // Tested before the question, so the user is not asked about a deletion that cannot happen.
  if (FTree->DBOptions().Contains(dboReadOnly)) {
    emit status(QStringLiteral("The tree is read-only: nothing deleted"));
    return;
  }
  const auto selected = static_cast<int>(FTree->SelectedCount());
  // One selected node is named by its text; for several only their number is given.
  const QString question =
      selected == 1 ? QStringLiteral("Delete \"%1\" and every record below it?")
                          .arg(QString::fromStdString(WideToUTF8(FTree->GetNodeText(FTree->GetFirstSelected()))))
                    : QStringLiteral("Delete the %1 selected records and every record below them?").arg(selected);
  // Without a hook the deletion goes on unasked.
  if (ConfirmDeletion && !ConfirmDeletion(question)) return;
  // Records below the selected nodes go too, so the number comes from the dataset: two selected
  // nodes that take 20 records down to 12 are reported as 8 deleted.
  const int before = ds->RecordCount();
  const bool done = FTreeWidget->Guarded([&] { FTree->DeleteSelection(); });
  FTreeWidget->UpdateScrollBars();
  RefreshRecordPanel();
  if (done) emit status(QStringLiteral("Deleted %1 records").arg(before - ds->RecordCount()));
}

// The codes come from the table of buttons in the constructor: 0 first, 1 prior, 2 next, and 3
// falls to the default.
void TDatabaseView::Move(int How) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // Moving the cursor can throw, and the message then goes to the status bar. The refresh after it
  // runs either way, so the panel shows where the cursor really is.
  try {
    switch (How) {
      case 0: ds->First(); break;
      case 1: ds->Prior(); break;
      case 2: ds->Next(); break;
      default: ds->Last(); break;
    }
  } catch (const Exception& e) {
    emit status(QString::fromStdString(e.Message()));
  }
  FTreeWidget->UpdateScrollBars();
  RefreshRecordPanel();
}

// With 41 records or more the cursor goes to record 40; with 40 or fewer the whole tree is opened
// instead.
void TDatabaseView::PrepareScreenshot() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // a record a few levels down: the tree opens its branch and focuses it
  if (ds->RecordCount() > 40) ds->SetRecNo(40);
  else FTree->ExpandAll();
  // There may be no focused node, as in an empty table, and then nothing is scrolled.
  if (PHoloNode n = FTree->FocusedNode()) FTree->ScrollIntoView(n, true);
  FTreeWidget->setFocus(Qt::OtherFocusReason);
  FTreeWidget->UpdateScrollBars();
  // Brings the panel in line with the record chosen above before the picture is taken.
  RefreshRecordPanel();
}

}  // namespace holo::explorer
