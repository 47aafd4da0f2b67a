// The explorer's Components page: the nine components of both packages, in
// palette order, each with its bitmap drawn enlarged and its package named;
// a folder without the packages gives errors that name the missing files.
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include "apps/explorer/ComponentsView.h"
#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PackageLoader.h"
#include "tests/hosts/HostFixture.h"

namespace holo::explorer {
namespace {

class ComponentsPageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TPackage* p : TPackageLoader::LoadedPackages()) TPackageLoader::UnloadPackage(p);
    ClearRegistry();
  }
};

TEST_F(ComponentsPageTest, ShowsTheNineComponentsWithTheirBitmapsAndPackages) {
  TComponentsView view;
  view.resize(900, 700);
  view.show();  // showing the page loads and registers the packages
  EXPECT_TRUE(view.Errors().isEmpty()) << view.Errors().join(QStringLiteral("; ")).toStdString();
  const QStringList nine = {"TXMLTree",           "THoloIniTree",       "THoloMemo",
                            "THoloNumberedMemo",  "THoloList",          "THoloStringTreeData",
                            "THoloDBTree",        "TDBCheckHoloDBTree", "TCheckHoloDBTree"};
  EXPECT_EQ(view.ShownClasses().join(QStringLiteral(", ")).toStdString(), nine.join(QStringLiteral(", ")).toStdString());

  // Each shown class has a 72 x 72 picture (24 pixels enlarged three times)
  // and a caption with its class and package.
  int pictures = 0;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    const QPixmap pixmap = label->pixmap();
    if (pixmap.isNull()) continue;
    ++pictures;
    EXPECT_EQ(pixmap.size(), QSize(72, 72));
    // Enlarged without smoothing: every 3 x 3 block is one colour.
    const QImage image = pixmap.toImage();
    for (int y = 0; y < 72; y += 3)
      for (int x = 0; x < 72; x += 3)
        ASSERT_EQ(image.pixel(x, y), image.pixel(x + 2, y + 2)) << x << "," << y;
  }
  EXPECT_EQ(pictures, view.ShownClasses().size());
  QStringList captions;
  for (QLabel* label : view.findChildren<QLabel*>()) captions << label->text();
  const QString all = captions.join(QStringLiteral("\n"));
  for (const QString& c : view.ShownClasses()) EXPECT_TRUE(all.contains(c)) << c.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Holo TreeView Descendants Components")));
  EXPECT_TRUE(all.contains(QStringLiteral("Holo DB Tree Component")));
}

TEST_F(ComponentsPageTest, AFolderWithoutThePackagesNamesTheMissingFiles) {
  QTemporaryDir empty;
  TComponentsView view(empty.path());
  view.Populate();
  ASSERT_EQ(view.Errors().size(), 2);
  const QStringList files = view.PackageFiles();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(view.Errors()[i].contains(files[i])) << view.Errors()[i].toStdString();
  EXPECT_TRUE(view.ShownClasses().isEmpty());
  EXPECT_TRUE(PaletteEntries().empty());
}

}  // namespace
}  // namespace holo::explorer
