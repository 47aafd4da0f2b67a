#pragma once
// The explorer's embedded demo data: the company database, built on first
// run from the SQL script compiled into the program, and the demo INI and
// text files. The database file lives in the user's data directory
// ($XDG_DATA_HOME/holo-explorer, else ~/.local/share/holo-explorer); it is
// rebuilt when the script changed (its user_version differs) or on request.
#include <QString>
#include <QStringList>

namespace holo::explorer {

struct TDemoResult {
  QString Path;        // the database file
  bool Built = false;  // made now (false: the existing file was current)
  QString Error;       // set when the database could not be made
};

// The directory for the explorer's files, created if needed.
QString DemoDataDirectory();
// The schema version the embedded script sets.
int DemoScriptVersion();
// Makes sure a current demo database exists in Directory (the data directory
// when empty) and returns where it is. Writes through a temporary file, so an
// interrupted run never leaves half a database behind.
TDemoResult EnsureDemoDatabase(const QString& Directory = QString(), bool Rebuild = false);
// Writes the embedded demo INI file into Directory and returns its path.
QString DemoIniFile(const QString& Directory = QString());
// The lines of an embedded demo text: "notes" (prose) or "pairs" (name=value).
QStringList DemoTextLines(const QString& Which);
// The lines of a text file; Error is set when it cannot be read.
QStringList ReadTextLines(const QString& File, QString& Error);

}  // namespace holo::explorer
