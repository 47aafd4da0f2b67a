#pragma once
// The explorer's main window: one tab per view, menus to open the user's own
// files, and the screenshot pass that renders every view into PNG files.
#include <QMainWindow>
#include <vector>

#include "apps/explorer/ExplorerOptions.h"

class QTabWidget;

namespace holo::explorer {

class TExplorerView;
class TDatabaseView;
class TCheckTreesView;
class TIniView;
class TTextView;
class TXmlView;

class TExplorerWindow : public QMainWindow {
  Q_OBJECT
 public:
  // DataDirectory: where the demo database and INI file are kept (the user's
  // data directory when empty).
  explicit TExplorerWindow(const QString& DataDirectory = QString(), QWidget* Parent = nullptr);
  ~TExplorerWindow() override;

  // Loads the data the options name (the demo data where they name none).
  // Errors are collected in Errors; a view whose data fails keeps its demo data
  // or stays empty.
  void Load(const TExplorerOptions& Options, QStringList& Errors);

  const std::vector<TExplorerView*>& Views() const { return FViews; }
  TExplorerView* View(const QString& Name) const;
  bool ShowView(const QString& Name);

  // Renders every view into Dir as "NN-name.png"; returns the files written,
  // or sets Error.
  QStringList SaveScreenshots(const QString& Dir, QString& Error);

  bool OpenDatabase(const TDatabaseSource& Source, QString& Error);
  bool OpenIniFile(const QString& File, QString& Error);
  bool OpenTextFile(const QString& File, QString& Error);
  bool OpenXmlFile(const QString& File, QString& Error);

 private:
  void BuildMenus();
  void AddView(TExplorerView* View);
  void AskOpenDatabase();
  void AskOpenIni();
  void AskOpenText();
  void AskOpenXml();
  void AskSaveXml();
  // Save form / Open form for the page shown.
  void AskSaveForm();
  void AskOpenForm();
  // Asks for a file with the dialog's title and filter, opens it with Open,
  // then shows View, or reports the error.
  void AskOpenFile(const QString& Title, const QString& Filter, bool (TExplorerWindow::*Open)(const QString&, QString&),
                   const QString& View);
  void AskScreenshots();
  void Report(const QString& Error);

  QString FDataDirectory;
  QTabWidget* FTabs = nullptr;
  std::vector<TExplorerView*> FViews;
  TDatabaseView* FDatabase = nullptr;
  TCheckTreesView* FChecks = nullptr;
  TIniView* FIni = nullptr;
  std::vector<TTextView*> FTexts;
  TXmlView* FXml = nullptr;
};

}  // namespace holo::explorer
