#include "apps/explorer/ExplorerWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <sqlite3.h>

#include "apps/explorer/DemoData.h"
#include "apps/explorer/ExplorerView.h"
#include "contracts/framework/ScopeGuard.h"
#include "hosts/qt/HoloTreeWidget.h"
#include "apps/explorer/DatabaseView.h"
#include "apps/explorer/CheckTreesView.h"
#include "apps/explorer/ComponentsView.h"
#include "apps/explorer/ItemsView.h"
#include "apps/explorer/XmlView.h"
#include "apps/explorer/IniView.h"
#include "apps/explorer/TextView.h"

namespace holo::explorer {

namespace {

// The table and column names of an SQLite file, read-only, for the open dialog.
QStringList SqliteNames(const QString& File, const QString& Table) {
  QStringList out;
  sqlite3* db = nullptr;
  TScopeGuard close([&db] { sqlite3_close(db); });
  if (sqlite3_open_v2(File.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
  sqlite3_stmt* st = nullptr;
  TScopeGuard finalize([&st] { sqlite3_finalize(st); });
  const char* sql =
      Table.isEmpty()
          ? "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%' ORDER BY name"
          : "SELECT name FROM pragma_table_info(?1)";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return out;
  const QByteArray table = Table.toUtf8();
  if (!Table.isEmpty()) sqlite3_bind_text(st, 1, table.constData(), table.size(), SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW)
    out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  return out;
}

}  // namespace

TExplorerWindow::TExplorerWindow(const QString& DataDirectory, QWidget* Parent)
    : QMainWindow(Parent), FDataDirectory(DataDirectory) {
  setWindowTitle(QStringLiteral("Holo explorer"));
  FTabs = new QTabWidget(this);
  FTabs->setDocumentMode(true);
  setCentralWidget(FTabs);

  FDatabase = new TDatabaseView(this);
  AddView(FDatabase);
  FChecks = new TCheckTreesView(this);
  AddView(FChecks);
  AddView(new TItemsView(this));
  FIni = new TIniView(this);
  AddView(FIni);
  for (TTextView::TKind kind : {TTextView::tkMemo, TTextView::tkList, TTextView::tkNumbered}) {
    auto* v = new TTextView(kind, this);
    FTexts.push_back(v);
    AddView(v);
  }
  FXml = new TXmlView(this);
  AddView(FXml);
  AddView(new TComponentsView(QString(), this));
  BuildMenus();
  // a dataset's error on the way from a control to its user
  for (auto* w : findChildren<THoloTreeWidget*>())
    connect(w, &THoloTreeWidget::errorRaised, this, &TExplorerWindow::Report);
  connect(FTabs, &QTabWidget::currentChanged, this,
          [this](int) { statusBar()->showMessage(FTabs->currentWidget()->property("statusLine").toString()); });
  statusBar()->showMessage(QStringLiteral("Ready"));
}

TExplorerWindow::~TExplorerWindow() = default;

void TExplorerWindow::AddView(TExplorerView* View) {
  FViews.push_back(View);
  View->setProperty("statusLine", View->Title());
  FTabs->addTab(View, View->Title());
  // each view keeps its last status line; the bar shows the current view's
  connect(View, &TExplorerView::status, this, [this, View](const QString& t) {
    View->setProperty("statusLine", t);
    if (FTabs->currentWidget() == View) statusBar()->showMessage(t);
  });
}

TExplorerView* TExplorerWindow::View(const QString& Name) const {
  for (TExplorerView* v : FViews)
    if (v->Name() == Name) return v;
  return nullptr;
}

bool TExplorerWindow::ShowView(const QString& Name) {
  TExplorerView* v = View(Name);
  if (!v) return false;
  FTabs->setCurrentWidget(v);
  return true;
}

void TExplorerWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("Open &database..."), this, &TExplorerWindow::AskOpenDatabase);
  file->addAction(QStringLiteral("Open &INI file..."), this, &TExplorerWindow::AskOpenIni);
  file->addAction(QStringLiteral("Open &text file..."), this, &TExplorerWindow::AskOpenText);
  file->addAction(QStringLiteral("Open &XML..."), this, &TExplorerWindow::AskOpenXml);
  file->addAction(QStringLiteral("Save XML &as..."), this, &TExplorerWindow::AskSaveXml);
  file->addSeparator();
  file->addAction(QStringLiteral("Save &form..."), this, &TExplorerWindow::AskSaveForm);
  file->addAction(QStringLiteral("Open f&orm..."), this, &TExplorerWindow::AskOpenForm);
  file->addSeparator();
  file->addAction(QStringLiteral("Save &screenshots..."), this, &TExplorerWindow::AskScreenshots);
  file->addSeparator();
  file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, qApp, &QApplication::quit);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  for (size_t i = 0; i < FViews.size(); ++i) {
    TExplorerView* v = FViews[i];
    QAction* a = view->addAction(v->Title(), this, [this, v] { FTabs->setCurrentWidget(v); });
    if (i < 9) a->setShortcut(QKeySequence(QStringLiteral("Alt+%1").arg(i + 1)));
  }
}

void TExplorerWindow::Load(const TExplorerOptions& Options, QStringList& Errors) {
  QString error;
  if (Options.Database) {
    if (!OpenDatabase(*Options.Database, error)) Errors << error;
  } else {
    const TDemoResult demo = EnsureDemoDatabase(FDataDirectory, Options.ResetDemo);
    if (!demo.Error.isEmpty()) {
      Errors << demo.Error;
    } else {
      TDatabaseSource s;
      s.File = demo.Path;
      s.Table = QStringLiteral("org");
      s.KeyField = QStringLiteral("id");
      s.ParentField = QStringLiteral("parent_id");
      s.PathField = QStringLiteral("path");
      s.ViewField = QStringLiteral("name");
      s.IsDemo = true;
      if (!OpenDatabase(s, error)) Errors << error;
    }
  }
  // the check-list trees show the demo company, whichever database the first page shows
  if (const TDemoResult demo = EnsureDemoDatabase(FDataDirectory); demo.Error.isEmpty()) {
    if (!FChecks->Open(demo.Path, error)) Errors << error;
  }
  const QString ini = Options.IniFile.isEmpty() ? DemoIniFile(FDataDirectory) : Options.IniFile;
  if (!OpenIniFile(ini, error)) Errors << error;
  if (Options.TextFile.isEmpty()) {
    for (TTextView* t : FTexts)
      t->SetLines(DemoTextLines(t->Kind() == TTextView::tkList ? QStringLiteral("pairs") : QStringLiteral("notes")),
                  QStringLiteral("demo text"));
  } else if (!OpenTextFile(Options.TextFile, error)) {
    Errors << error;
  }
  if (!Options.XmlFile.isEmpty() && !OpenXmlFile(Options.XmlFile, error)) Errors << error;
  if (!Options.StartView.isEmpty()) ShowView(Options.StartView);
}

bool TExplorerWindow::OpenDatabase(const TDatabaseSource& Source, QString& Error) {
  if (!FDatabase->Open(Source, Error)) return false;
  return true;
}

bool TExplorerWindow::OpenIniFile(const QString& File, QString& Error) { return FIni->Open(File, Error); }

bool TExplorerWindow::OpenTextFile(const QString& File, QString& Error) {
  const QStringList lines = ReadTextLines(File, Error);
  if (!Error.isEmpty()) return false;
  for (TTextView* t : FTexts) t->SetLines(lines, File);
  return true;
}

bool TExplorerWindow::OpenXmlFile(const QString& File, QString& Error) { return FXml->Open(File, Error); }

QStringList TExplorerWindow::SaveScreenshots(const QString& Dir, QString& Error) {
  QStringList files;
  if (!QDir().mkpath(Dir)) {
    Error = QStringLiteral("cannot create the directory \"%1\"").arg(Dir);
    return files;
  }
  QWidget* current = FTabs->currentWidget();
  int n = 0;
  for (TExplorerView* v : FViews) {
    FTabs->setCurrentWidget(v);
    v->PrepareScreenshot();
    QApplication::processEvents();
    const QString path =
        QDir(Dir).filePath(QStringLiteral("%1-%2.png").arg(++n, 2, 10, QLatin1Char('0')).arg(v->Name()));
    if (!grab().save(path, "PNG")) {
      Error = QStringLiteral("cannot write \"%1\"").arg(path);
      return files;
    }
    files << path;
  }
  FTabs->setCurrentWidget(current);
  return files;
}

void TExplorerWindow::Report(const QString& Error) {
  statusBar()->showMessage(Error);
  // offscreen there is nobody to close a dialog
  if (isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
    QMessageBox::warning(this, windowTitle(), Error);
}

void TExplorerWindow::AskOpenDatabase() {
  const QString file =
      QFileDialog::getOpenFileName(this, QStringLiteral("Open database"), QString(),
                                   QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"));
  if (file.isEmpty()) return;
  const QStringList tables = SqliteNames(file, QString());
  if (tables.isEmpty()) {
    Report(QStringLiteral("\"%1\" is not an SQLite database with tables").arg(file));
    return;
  }
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Choose the table and its fields"));
  auto* form = new QFormLayout(&dialog);
  auto* table = new QComboBox(&dialog);
  table->addItems(tables);
  QComboBox* key = new QComboBox(&dialog);
  QComboBox* parent = new QComboBox(&dialog);
  QComboBox* path = new QComboBox(&dialog);
  QComboBox* view = new QComboBox(&dialog);
  auto fillColumns = [&] {
    const QStringList cols = SqliteNames(file, table->currentText());
    for (QComboBox* c : {key, parent, path, view}) c->clear();
    key->addItems(cols);
    parent->addItem(QString());
    parent->addItems(cols);
    path->addItem(QString());
    path->addItems(cols);
    view->addItems(cols);
    // sensible first guesses for the usual names
    key->setCurrentText(cols.contains("id") ? "id" : cols.value(0));
    parent->setCurrentText(cols.contains("parent_id") ? "parent_id" : QString());
    path->setCurrentText(cols.contains("path") ? "path" : QString());
    view->setCurrentText(cols.contains("name") ? "name" : cols.value(cols.size() > 1 ? 1 : 0));
  };
  fillColumns();
  connect(table, &QComboBox::currentTextChanged, &dialog, fillColumns);
  form->addRow(QStringLiteral("Table:"), table);
  form->addRow(QStringLiteral("Key field:"), key);
  form->addRow(QStringLiteral("Parent field:"), parent);
  form->addRow(QStringLiteral("Path field:"), path);
  form->addRow(QStringLiteral("View field:"), view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  TDatabaseSource s{
      file, table->currentText(), key->currentText(), parent->currentText(), path->currentText(), view->currentText(),
      false};
  if (s.ParentField.isEmpty() && s.PathField.isEmpty()) {
    Report(QStringLiteral("choose a parent field or a path field"));
    return;
  }
  QString error;
  if (!OpenDatabase(s, error)) Report(error);
  else ShowView(QStringLiteral("database"));
}

void TExplorerWindow::AskOpenIni() {
  AskOpenFile(QStringLiteral("Open INI file"), QStringLiteral("INI files (*.ini *.conf *.cfg);;All files (*)"),
              &TExplorerWindow::OpenIniFile, QStringLiteral("ini"));
}

void TExplorerWindow::AskOpenText() {
  AskOpenFile(QStringLiteral("Open text file"), QStringLiteral("Text files (*.txt);;All files (*)"),
              &TExplorerWindow::OpenTextFile, QStringLiteral("memo"));
}

void TExplorerWindow::AskOpenFile(const QString& Title, const QString& Filter,
                                  bool (TExplorerWindow::*Open)(const QString&, QString&), const QString& View) {
  const QString file = QFileDialog::getOpenFileName(this, Title, QString(), Filter);
  if (file.isEmpty()) return;
  QString error;
  if (!(this->*Open)(file, error)) Report(error);
  else ShowView(View);
}

void TExplorerWindow::AskOpenXml() {
  AskOpenFile(QStringLiteral("Open XML"), QStringLiteral("XML files (*.xml *.xsl *.xsd *.svg);;All files (*)"),
              &TExplorerWindow::OpenXmlFile, QStringLiteral("xml"));
}

void TExplorerWindow::AskSaveXml() {
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save XML as"), QString(),
                                                    QStringLiteral("XML files (*.xml);;All files (*)"));
  if (file.isEmpty()) return;
  QString error;
  if (!FXml->SaveAs(file, error)) Report(error);
}

void TExplorerWindow::AskSaveForm() {
  auto* v = qobject_cast<TExplorerView*>(FTabs->currentWidget());
  if (!v) return;
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save form"), v->Name() + ".form",
                                                    QStringLiteral("Forms (*.form);;All files (*)"));
  if (file.isEmpty()) return;
  QString error;
  if (!v->SaveForm(file, error)) Report(error);
}

void TExplorerWindow::AskOpenForm() {
  auto* v = qobject_cast<TExplorerView*>(FTabs->currentWidget());
  if (!v) return;
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open form"), QString(),
                                                    QStringLiteral("Forms (*.form);;All files (*)"));
  if (file.isEmpty()) return;
  QString error;
  if (!v->OpenForm(file, error)) Report(error);
}

void TExplorerWindow::AskScreenshots() {
  const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Save screenshots into"));
  if (dir.isEmpty()) return;
  QString error;
  const QStringList files = SaveScreenshots(dir, error);
  if (!error.isEmpty()) Report(error);
  else statusBar()->showMessage(QStringLiteral("%1 screenshots saved in %2").arg(files.size()).arg(dir));
}

}  // namespace holo::explorer
