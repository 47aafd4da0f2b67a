#pragma once
// The explorer's command line: the user's own database, INI and text files,
// and the screenshot mode. Parsing checks everything it can before a window
// opens, so bad input ends with one clear message and touches no file.
#include <QString>
#include <QStringList>
#include <optional>

namespace holo::explorer {

// Where the database view reads its records.
struct TDatabaseSource {
  QString File;
  QString Table;
  QString KeyField;
  QString ParentField;  // parent structure; may be empty when PathField is set
  QString PathField;    // optional: path structure
  QString ViewField;
  bool IsDemo = false;
  QString PgConnInfo = QString();  // set: a table on a PostgreSQL server instead of File
};

struct TExplorerOptions {
  std::optional<TDatabaseSource> Database;  // empty: the demo database
  QString IniFile;                          // empty: the demo INI file
  QString TextFile;                         // empty: the demo text files
  QString XmlFile;                          // empty: the demo XML document
  QString ScreenshotDir;                    // set: render every view and exit
  QString StartView;                        // the view shown first (its short name)
  bool ResetDemo = false;                   // rebuild the demo database
};

// Parses the arguments (without the program name). On bad input returns
// nothing and sets Error to a message for the user.
std::optional<TExplorerOptions> ParseExplorerOptions(const QStringList& Arguments, QString& Error);
// The usage text printed by --help and after an error.
QString ExplorerUsage();

}  // namespace holo::explorer
