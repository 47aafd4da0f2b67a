/*
 * Turns the argument list into a TExplorerOptions, or into one message for the user. A first pass
 * collects values without judging them; only then are the database options checked as a set, the
 * named files tested and the start view looked up, so the order of options on the command line
 * does not matter to those checks. Files are only queried for their state, never opened or
 * created. Fields left empty tell the caller to use the demo data.
 */
#include "apps/explorer/ExplorerOptions.h"

#include <QFileInfo>

namespace holo::explorer {

// Written by hand and not derived from the parser's option list, so a new option has to be added
// here as well.
QString ExplorerUsage() {
  return QStringLiteral(
      "Usage: holo_explorer [options]\n"
      "\n"
      "Shows every holo control on the embedded demo data, or on your own:\n"
      "  --db FILE         an SQLite database file for the database view\n"
      "  --pg CONNINFO     a PostgreSQL server instead (\"host=... dbname=...\"); the tree\n"
      "                    follows other users' changes of the table live (it adds the\n"
      "                    trigger holo_notify_change to the table when missing); keep\n"
      "                    the password in ~/.pgpass or PGPASSWORD, not on the command line\n"
      "  --table T         its table\n"
      "  --key K           the integer key field\n"
      "  --parent P        the parent key field (parent structure)\n"
      "  --path F          the path field (path structure; optional with --parent)\n"
      "  --view V          the field shown as node text\n"
      "  --ini FILE        an INI file for the INI view\n"
      "  --text FILE       a text file for the string-list views\n"
      "  --xml FILE        an XML file for the XML view\n"
      "  --show NAME       start on a view: database, checks, items, ini, memo, list, numbered, xml, components\n"
      "  --screenshot DIR  render every view into PNG files in DIR and exit\n"
      "  --reset-demo      rebuild the demo database from its script\n"
      "  --help            this text\n");
}


namespace {

// What is wrong with a path the user gave as a file to open, as the end of a
// sentence about it; empty when it is a regular file that can be read.
QString FileProblem(const QString& Path) {
  // The order gives the most specific reason first. QFileInfo follows symbolic links, so a link is
  // judged by its target. The parser looks at whether a text begins with "cannot" to build its
  // sentence, so keep that in mind when rewording these.
  const QFileInfo f(Path);
  if (!f.exists()) return QStringLiteral("does not exist");
  if (f.isDir()) return QStringLiteral("is a folder, not a file");
  if (!f.isFile()) return QStringLiteral("is a device, a pipe or a socket, not a regular file");
  if (!f.isReadable()) return QStringLiteral("cannot be read (no permission)");
  return QString();
}

}  // namespace

// No result with an empty Error means that help was asked for; with a text in Error the input was
// bad. Arguments are taken in order and the first problem ends the parse, so a bad option before
// --help is reported instead of the help. When an option is repeated, the last value wins.
std::optional<TExplorerOptions> ParseExplorerOptions(const QStringList& Arguments, QString& Error) {
  TExplorerOptions o;
  TDatabaseSource db;
  bool anyDb = false;
  // An option with a value must stand both in this list and in the assignment chain below. Missing
  // here, it is refused as unknown; missing there, its value is silently dropped.
  static const QStringList valueOptions{"--db",   "--pg",  "--table", "--key",        "--parent", "--path",
                                        "--view", "--ini", "--text",  "--screenshot", "--show",   "--xml"};
  for (int i = 0; i < Arguments.size(); ++i) {
    QString arg = Arguments[i];
    QString value;
    bool hasInlineValue = false;
    // Splits at the first equals sign only, since a value may contain more of them: "--pg=host=a
    // dbname=b" becomes "--pg" and "host=a dbname=b".
    if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
      value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
      arg = arg.left(arg.indexOf(QLatin1Char('=')));
      hasInlineValue = true;
    }
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      Error = QString();
      return std::nullopt;
    }
    if (arg == QLatin1String("--reset-demo")) {
      o.ResetDemo = true;
      continue;
    }
    if (!valueOptions.contains(arg)) {
      // Quotes the argument as typed, including any inline value. Bare words without dashes end up
      // here too.
      Error = QStringLiteral("unknown option \"%1\"").arg(Arguments[i]);
      return std::nullopt;
    }
    if (!hasInlineValue) {
      if (i + 1 >= Arguments.size()) {
        Error = QStringLiteral("option %1 needs a value").arg(arg);
        return std::nullopt;
      }
      // Advancing the index keeps the loop from reading the value as an option. The value is taken
      // as it stands, even if it begins with dashes.
      value = Arguments[++i];
    }
    // Refusing empty values, as in "--table=", lets the checks below read an empty field as "not
    // given".
    if (value.isEmpty()) {
      Error = QStringLiteral("option %1 needs a value").arg(arg);
      return std::nullopt;
    }
    if (arg == QLatin1String("--db")) { db.File = value; anyDb = true; }
    else if (arg == QLatin1String("--pg")) { db.PgConnInfo = value; anyDb = true; }
    else if (arg == QLatin1String("--table")) { db.Table = value; anyDb = true; }
    else if (arg == QLatin1String("--key")) { db.KeyField = value; anyDb = true; }
    else if (arg == QLatin1String("--parent")) { db.ParentField = value; anyDb = true; }
    else if (arg == QLatin1String("--path")) { db.PathField = value; anyDb = true; }
    else if (arg == QLatin1String("--view")) { db.ViewField = value; anyDb = true; }
    else if (arg == QLatin1String("--ini")) o.IniFile = value;
    else if (arg == QLatin1String("--text")) o.TextFile = value;
    else if (arg == QLatin1String("--xml")) o.XmlFile = value;
    else if (arg == QLatin1String("--screenshot")) o.ScreenshotDir = value;
    else if (arg == QLatin1String("--show")) o.StartView = value;
  }

  // One database option is enough to require the whole set. With only "--table staff", the message
  // lists --db (or --pg), --key, --parent (or --path) and --view together, so the user can correct
  // them in one go.
  if (anyDb) {
    QStringList missing;
    if (!db.File.isEmpty() && !db.PgConnInfo.isEmpty()) {
      Error = QStringLiteral("--db and --pg name two sources: give one of them");
      return std::nullopt;
    }
    if (db.File.isEmpty() && db.PgConnInfo.isEmpty()) missing << "--db (or --pg)";
    if (db.Table.isEmpty()) missing << "--table";
    if (db.KeyField.isEmpty()) missing << "--key";
    if (db.ParentField.isEmpty() && db.PathField.isEmpty()) missing << "--parent (or --path)";
    if (db.ViewField.isEmpty()) missing << "--view";
    if (!missing.isEmpty()) {
      Error = QStringLiteral("a database needs %1 as well").arg(missing.join(QLatin1String(", ")));
      return std::nullopt;
    }
    // never create an empty database where the user meant an existing one
    const QString problem = db.PgConnInfo.isEmpty() ? FileProblem(db.File) : QString();
    if (!problem.isEmpty()) {
      Error = QStringLiteral("database file \"%1\" %2").arg(db.File, problem);
      return std::nullopt;
    }
    // Set only once the source has passed its checks; without database options it stays unset,
    // which stands for the demo database.
    o.Database = db;
  }
  // Empty paths are skipped because they select the demo content.
  for (const QString* file : {&o.IniFile, &o.TextFile, &o.XmlFile}) {
    if (file->isEmpty()) continue;
    const QString problem = FileProblem(*file);
    if (!problem.isEmpty()) {
      // Keeps the sentence from saying "cannot be read" twice: a permission problem reads 'file
      // "a.ini" cannot be read (no permission)', a missing file 'file "a.ini" cannot be read: it
      // does not exist'.
      Error = problem.startsWith(QLatin1String("cannot"))
                  ? QStringLiteral("file \"%1\" %2").arg(*file, problem)
                  : QStringLiteral("file \"%1\" cannot be read: it %2").arg(*file, problem);
      return std::nullopt;
    }
  }
  static const QStringList views{"database", "items", "ini", "memo", "list", "numbered", "xml"};
  if (!o.StartView.isEmpty() && !views.contains(o.StartView)) {
    Error = QStringLiteral("unknown view \"%1\" (one of: %2)").arg(o.StartView, views.join(QLatin1String(", ")));
    return std::nullopt;
  }
  return o;
}

}  // namespace holo::explorer
