/*
 * Supplies the explorer's demo content from resources compiled into the program and keeps copies
 * on disk where a real file is needed. The database path runs from a version check to, when that
 * fails, a build in a temporary file that is then renamed into place. The INI file is rewritten
 * whenever its bytes differ from the resource, while the demo texts are split into lines straight
 * from memory. A file the user names goes through the same line splitting, but its read errors are
 * reported.
 */
#include "apps/explorer/DemoData.h"

#include <sqlite3.h>

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include "contracts/framework/ScopeGuard.h"

namespace holo::explorer {

namespace {

// A resource that cannot be opened gives an empty array, so callers treat missing and empty alike.
QByteArray ReadResource(const QString& Name) {
  QFile f(Name);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

// Returns -1 for a file that cannot serve as the demo database. The script's version is never
// negative, so -1 never matches it and leads to a rebuild.
int DatabaseVersion(const QString& Path) {
  sqlite3* db = nullptr;
  // Set up before the open because SQLite can hand back a handle even when opening fails. The
  // statement guards below are declared later and so run first, as sqlite3_close refuses a
  // connection with unfinalized statements.
  TScopeGuard close([&db] { sqlite3_close(db); });
  if (sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* st = nullptr;
  TScopeGuard finalize([&st] { sqlite3_finalize(st); });
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK) return -1;
  if (sqlite3_step(st) != SQLITE_ROW) return -1;
  // a file that is not a database or lacks the table counts as outdated
  const int version = sqlite3_column_int(st, 0);
  sqlite3_stmt* check = nullptr;
  TScopeGuard finalizeCheck([&check] { sqlite3_finalize(check); });
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM org", -1, &check, nullptr) != SQLITE_OK) return -1;
  // An org table without rows counts as outdated too, even if the version matches.
  if (sqlite3_step(check) != SQLITE_ROW || sqlite3_column_int(check, 0) == 0) return -1;
  return version;
}

}  // namespace

QString DemoDataDirectory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  QString dir = base + QStringLiteral("/holo-explorer");
  // Falls back to the temporary directory when the data directory cannot be made.
  if (!QDir().mkpath(dir)) {
    dir = QDir::tempPath() + QStringLiteral("/holo-explorer");
    QDir().mkpath(dir);
  }
  return dir;
}

int DemoScriptVersion() {
  static const int version = [] {
    const QByteArray script = ReadResource(QStringLiteral(":/demo/demo_company.sql"));
    const QRegularExpression re(QStringLiteral("PRAGMA user_version = (\\d+);"));
    const auto m = re.match(QString::fromUtf8(script.left(4096)));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  }();
  return version;
}

TDemoResult EnsureDemoDatabase(const QString& Directory, bool Rebuild) {
  TDemoResult r;
  const QString dir = Directory.isEmpty() ? DemoDataDirectory() : Directory;
  QDir().mkpath(dir);
  r.Path = dir + QStringLiteral("/demo.db");
  // Built stays false and Error empty here, which tells the caller that the existing file was
  // kept.
  if (!Rebuild && QFile::exists(r.Path) && DatabaseVersion(r.Path) == DemoScriptVersion()) return r;

  const QByteArray script = ReadResource(QStringLiteral(":/demo/demo_company.sql"));
  if (script.isEmpty()) {
    r.Error = QStringLiteral("the demo database script is missing from the program");
    return r;
  }
  const QString temp = r.Path + QStringLiteral(".building");
  // A leftover from an interrupted build would otherwise have the script run on top of its tables.
  QFile::remove(temp);
  {
    sqlite3* db = nullptr;
    TScopeGuard close([&db] { sqlite3_close(db); });
    if (sqlite3_open_v2(temp.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      r.Error = QStringLiteral("cannot create %1: %2").arg(temp, QString::fromUtf8(sqlite3_errmsg(db)));
      return r;
    }
    char* message = nullptr;
    if (sqlite3_exec(db, script.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
      r.Error = QStringLiteral("the demo database script failed: %1").arg(QString::fromUtf8(message ? message : "?"));
      // SQLite allocates the message, so it has to be released with sqlite3_free.
      sqlite3_free(message);
      sqlite3_close(db);
      // The connection is closed early so the file can be removed; the null makes the guard's
      // second close a no-op.
      db = nullptr;
      QFile::remove(temp);
      return r;
    }
  }
  // one rename replaces the old file: there is never a moment without a demo database
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(r.Path).constData()) != 0) {
    r.Error = QStringLiteral("cannot move the new demo database to %1").arg(r.Path);
    QFile::remove(temp);
    return r;
  }
  r.Built = true;
  return r;
}

QString DemoIniFile(const QString& Directory) {
  const QString dir = Directory.isEmpty() ? DemoDataDirectory() : Directory;
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/demo_settings.ini");
  const QByteArray content = ReadResource(QStringLiteral(":/demo/demo_settings.ini"));
  QFile existing(path);
  // Any difference counts, so edits made to this copy are replaced by the embedded content.
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return path;
  existing.close();
  // a write that fails halfway must not leave a truncated file for next time
  QSaveFile out(path);
  if (out.open(QIODevice::WriteOnly) && out.write(content) == content.size()) out.commit();
  return path;
}

// Keeps blank lines but drops the empty piece after a final newline: "a\r\n\r\nb\n" gives "a", ""
// and "b". Empty input gives an empty list.
static QStringList SplitLines(const QByteArray& Bytes) {
  QString text = QString::fromUtf8(Bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QStringList DemoTextLines(const QString& Which) {
  return SplitLines(ReadResource(QStringLiteral(":/demo/demo_%1.txt").arg(Which)));
}

// An empty file also returns an empty list, so only Error tells it from a failure; Error is left
// untouched on success.
QStringList ReadTextLines(const QString& File, QString& Error) {
  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("cannot read \"%1\": %2").arg(File, f.errorString());
    return {};
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {  // a read error midway is not a shorter file
    Error = QStringLiteral("cannot read \"%1\": %2").arg(File, f.errorString());
    return {};
  }
  return SplitLines(bytes);
}

}  // namespace holo::explorer
