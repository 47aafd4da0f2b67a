/*
 * Loads the two component packages the first time the page is needed and draws the classes they
 * put on the "Holo Controls" palette page. The constructor only lays out empty labels and a grid;
 * Populate does the loading, called from showEvent or PrepareScreenshot, whichever comes first. It
 * gathers the classes each package registered, then walks the global palette and keeps the entries
 * that match them. A package that fails to load adds its error to the page, and the other one is
 * still shown.
 */
#include "apps/explorer/ComponentsView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PackageLoader.h"
#include "contracts/framework/Version.h"

namespace holo::explorer {

namespace {

// Used for the file names and as the loading order, which is also the order of the descriptions.
const char* const PackageNames[] = {"HoloTreeDesc", "HoloDBTree"};
constexpr int Enlarge = 3;   // a 24-pixel bitmap is drawn 72 pixels wide
constexpr int Columns = 3;

// With major version 1, HoloTreeDesc becomes libHoloTreeDesc.so.1.
QString PackageFileName(const char* Name) {
  return QStringLiteral("lib%1.so.%2").arg(QLatin1String(Name)).arg(HOLO_VERSION_MAJOR);
}

// The first folder that holds both package files.
QString FindPackageDirectory() {
  // The order is the priority: the environment variable, then ../lib seen from the program's
  // folder, then the folder compiled in.
  QStringList candidates;
  const QString env = qEnvironmentVariable("HOLO_PACKAGE_DIR");
  if (!env.isEmpty()) candidates << env;
  candidates << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib"));
#ifdef HOLO_EXPLORER_PACKAGE_DIR
  candidates << QStringLiteral(HOLO_EXPLORER_PACKAGE_DIR);
#endif
  for (const QString& dir : candidates) {
    bool all = true;
    // A folder with only one of the two files is passed over, so both packages come from the same
    // place.
    for (const char* name : PackageNames) all = all && QFileInfo::exists(QDir(dir).filePath(PackageFileName(name)));
    if (all) return QDir(dir).absolutePath();
  }
  // With no complete folder the first candidate is still used, so PackageFiles can name full paths
  // and the load error appears on the page.
  return candidates.isEmpty() ? QString() : candidates.front();
}

}  // namespace

TComponentsView::TComponentsView(const QString& PackageDirectory, QWidget* Parent)
    : TExplorerView(QStringLiteral("components"), QStringLiteral("Components"), Parent),
      FPackageDirectory(PackageDirectory) {
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  scroll->setWidget(content);
  auto* layout = new QVBoxLayout(content);
  auto* title = new QLabel(QStringLiteral("<b>Palette page \"Holo Controls\"</b>"), content);
  layout->addWidget(title);
  FDescriptions = new QLabel(content);
  FDescriptions->setWordWrap(true);
  FDescriptions->setTextFormat(Qt::RichText);
  layout->addWidget(FDescriptions);
  FGrid = new QGridLayout;
  FGrid->setHorizontalSpacing(24);
  FGrid->setVerticalSpacing(12);
  layout->addLayout(FGrid);
  layout->addStretch(1);
}

// Without a given directory the folders are searched again on each call.
QStringList TComponentsView::PackageFiles() const {
  const QString dir = FPackageDirectory.isEmpty() ? FindPackageDirectory() : FPackageDirectory;
  QStringList files;
  for (const char* name : PackageNames) files << QDir(dir).filePath(PackageFileName(name));
  return files;
}

// Filled before the base class handles the event, so the content is there when the page first
// appears.
void TComponentsView::showEvent(QShowEvent* Event) {
  Populate();
  TExplorerView::showEvent(Event);
}

void TComponentsView::Populate() {
  if (FPopulated) return;
  // Set before the work, so a failed load is not tried again and FErrors, FShown and the grid are
  // filled only once.
  FPopulated = true;
  QStringList descriptions;
  // Which package registered a class, and where its bitmap is.
  struct TShown {
    // Not owned: the page only keeps the pointer while it fills the grid.
    TPackage* Package;
    String ClassName;
  };
  std::vector<TShown> shown;
  for (const QString& file : PackageFiles()) {
    // The try is inside the loop, so one bad package does not stop the next. Its description and
    // classes are added only after Register has returned.
    try {
      TPackage* p = TPackageLoader::LoadPackage(file.toStdString());
      p->Register();  // what a designer does after loading
      descriptions << QStringLiteral("<b>%1</b>: %2 <i>(%3)</i>")
                          .arg(QString::fromStdString(p->Name()),
                               QString::fromStdString(p->Resources().Description()).toHtmlEscaped(),
                               QFileInfo(file).fileName());
      for (const auto& c : p->RegisteredClasses()) shown.push_back({p, c.ClassName});
    } catch (const std::exception& e) {
      FErrors << QString::fromUtf8(e.what());
    }
  }
  // The label shows rich text, so an error is escaped to keep a "<" in it from being read as a
  // tag.
  for (const QString& e : FErrors) descriptions << QStringLiteral("<span style='color:#a00'>%1</span>").arg(e.toHtmlEscaped());
  FDescriptions->setText(descriptions.join(QStringLiteral("<br>")));

  // In palette order: the order the Register routines put the classes on the page.
  int n = 0;
  for (const TPaletteEntry& entry : PaletteEntries()) {
    if (entry.Page != "Holo Controls") continue;
    // The palette is global and can hold classes registered elsewhere; those have no entry in
    // shown and are skipped. n does not advance for them, so the grid has no gaps.
    auto it = std::find_if(shown.begin(), shown.end(), [&](const TShown& s) { return s.ClassName == entry.ClassName; });
    if (it == shown.end()) continue;
    auto* cell = new QWidget(this);
    auto* box = new QVBoxLayout(cell);
    box->setContentsMargins(4, 4, 4, 4);
    auto* picture = new QLabel(cell);
    // 24 * 3 + 2 = 74 pixels: 72 for the enlarged bitmap and one on each side for the frame.
    picture->setFixedSize(24 * Enlarge + 2, 24 * Enlarge + 2);
    picture->setFrameShape(QFrame::Box);
    picture->setAlignment(Qt::AlignCenter);
    // Bitmaps are looked up by the class name in upper case: THoloDBTree is sought as THOLODBTREE.
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    const TPackageResource* bitmap = it->Package->Resources().Find(rtBitmap, [&] {
      String upper = entry.ClassName;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }());
    // Stays null both when the package has no such bitmap and when the data cannot be decoded, so
    // one test below covers both.
    QImage image;
    if (bitmap) {
      const std::vector<uint8_t> bmp = BitmapFileOf(*bitmap);
      image.loadFromData(bmp.data(), int(bmp.size()), "BMP");
    }
    if (image.isNull()) {
      picture->setText(QStringLiteral("no bitmap"));
    } else {
      // Enlarged without smoothing, so each pixel shows as a square.
      picture->setPixmap(QPixmap::fromImage(image.scaled(image.size() * Enlarge, Qt::IgnoreAspectRatio,
                                                          Qt::FastTransformation)));
    }
    box->addWidget(picture, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("<b>%1</b><br>%2")
                                .arg(QString::fromStdString(entry.ClassName), QString::fromStdString(it->Package->Name())),
                            cell);
    name->setAlignment(Qt::AlignHCenter);
    box->addWidget(name);
    // Filled row by row: with three columns the fifth cell, n = 4, goes to row 1, column 1.
    FGrid->addWidget(cell, n / Columns, n % Columns);
    FShown << QString::fromStdString(entry.ClassName);
    ++n;
  }
  // With several errors only the first goes to the status bar; the page lists them all.
  emit status(FErrors.isEmpty()
                  ? QStringLiteral("%1 components on \"Holo Controls\" from %2 packages").arg(n).arg(PackageFiles().size())
                  : FErrors.front());
}

}  // namespace holo::explorer
