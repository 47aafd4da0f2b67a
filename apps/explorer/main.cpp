// holo_explorer: every holo control on real data. Without arguments it opens
// the embedded demo data; see --help for the user's own files and for the
// screenshot mode that renders every view offscreen and exits.
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "apps/explorer/ExplorerOptions.h"
#include "apps/explorer/ExplorerWindow.h"
#include "hosts/qt/QtInputQuery.h"

using namespace holo::explorer;

namespace {

// Offscreen, the platform plugin reports window features it lacks; those
// notes say nothing about the pictures and are left out.
void QuietOffscreenNotes(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Message.startsWith(QLatin1String("This plugin does not support")) ||
      Message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
    return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(Type, Context, Message).toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QString error;
  const auto options = ParseExplorerOptions(arguments, error);
  if (!options) {
    if (error.isEmpty()) {
      std::fputs(ExplorerUsage().toLocal8Bit().constData(), stdout);
      return 0;
    }
    std::fprintf(stderr, "holo_explorer: %s\n\n%s", error.toLocal8Bit().constData(),
                 ExplorerUsage().toLocal8Bit().constData());
    return 2;
  }

  const bool screenshots = !options->ScreenshotDir.isEmpty();
  if (screenshots) qInstallMessageHandler(QuietOffscreenNotes);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("holo-explorer"));
  holo::InstallQtInputQuery();

  // screenshots start from a fresh copy of the demo data, whatever the user
  // changed in theirs
  QTemporaryDir scratch;
  TExplorerWindow window(screenshots ? scratch.path() : QString());
  window.resize(1120, 720);
  QStringList errors;
  window.Load(*options, errors);

  if (screenshots) {
    for (const QString& e : errors) std::fprintf(stderr, "holo_explorer: %s\n", e.toLocal8Bit().constData());
    if (!errors.isEmpty()) return 1;
    window.show();
    QApplication::processEvents();
    const QStringList files = window.SaveScreenshots(options->ScreenshotDir, error);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "holo_explorer: %s\n", error.toLocal8Bit().constData());
      return 1;
    }
    for (const QString& f : files) std::printf("%s\n", f.toLocal8Bit().constData());
    return 0;
  }

  window.show();
  if (!errors.isEmpty())
    QTimer::singleShot(0, &window, [&window, errors] {
      QMessageBox::warning(&window, window.windowTitle(), errors.join(QLatin1Char('\n')));
    });
  return app.exec();
}
