// The package loader on a fixture package whose units report their
// initialisations and finalisations (order, a unit that fails to start,
// loading twice), and on files that are no packages: each gives an
// EPackageError that names the file and leaves nothing loaded.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/packages/PackageTestKit.h"

namespace {
std::vector<std::string> GEvents;
std::string GFailingUnit;
}  // namespace

// Called by the fixture package's units.
extern "C" __attribute__((visibility("default"))) void HoloFixtureRecord(const char* Event) {
  GEvents.push_back(Event);
}
extern "C" __attribute__((visibility("default"))) int HoloFixtureFails(const char* Unit) {
  return GFailingUnit == Unit;
}

namespace holo::testing {
namespace {

const std::string OrderFixture = HOLO_ORDER_FIXTURE_FILE;
const std::string NoEntryFixture = HOLO_NOENTRY_FIXTURE_FILE;

class LoaderTest : public PackageFixture {
 protected:
  void SetUp() override {
    GEvents.clear();
    GFailingUnit.clear();
  }
  std::string Scratch(const std::string& Name) {
    const auto dir = std::filesystem::path(HOLO_BUILD_DIR) / "scratch";
    std::filesystem::create_directories(dir);
    return (dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + Name))
        .string();
  }
};

TEST_F(LoaderTest, InitialisesInTableOrderAndFinalisesInReverse) {
  TPackage* p = TPackageLoader::LoadPackage(OrderFixture);
  EXPECT_EQ(GEvents, (std::vector<std::string>{"init Alpha", "init Beta", "init Gamma"}));
  EXPECT_EQ(p->Units().size(), 3u);
  // Loading the same file again neither loads nor initialises it twice.
  EXPECT_EQ(TPackageLoader::LoadPackage(OrderFixture), p);
  EXPECT_EQ(GEvents.size(), 3u);

  GEvents.clear();
  TPackageLoader::UnloadPackage(p);
  EXPECT_EQ(GEvents, (std::vector<std::string>{"final Gamma", "final Beta", "final Alpha"}));
  EXPECT_TRUE(TPackageLoader::LoadedPackages().empty());

  // And it loads again after unloading.
  GEvents.clear();
  p = TPackageLoader::LoadPackage(OrderFixture);
  EXPECT_EQ(GEvents, (std::vector<std::string>{"init Alpha", "init Beta", "init Gamma"}));
}

TEST_F(LoaderTest, AFailedInitialisationUndoesTheUnitsBeforeIt) {
  GFailingUnit = "Gamma";
  try {
    TPackageLoader::LoadPackage(OrderFixture);
    FAIL() << "the load succeeded";
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find(OrderFixture), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("unit Gamma refuses to start"), std::string::npos) << e.what();
  }
  EXPECT_EQ(GEvents, (std::vector<std::string>{"init Alpha", "init Beta", "final Beta", "final Alpha"}));
  EXPECT_TRUE(TPackageLoader::LoadedPackages().empty());

  // Once the unit starts again, the package loads.
  GFailingUnit.clear();
  GEvents.clear();
  EXPECT_NO_THROW(TPackageLoader::LoadPackage(OrderFixture));
  EXPECT_EQ(GEvents.size(), 3u);
}

TEST_F(LoaderTest, FilesThatAreNoPackagesAreRefusedNamingTheFile) {
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  };
  std::vector<uint8_t> real;
  {
    std::ifstream in(DBTreeFile, std::ios::binary);
    real.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(real.size(), 4096u);
  std::vector<uint8_t> spoiled = real;
  auto magic = std::search(spoiled.begin(), spoiled.end(), PackageResourceMagic, PackageResourceMagic + 8);
  ASSERT_NE(magic, spoiled.end());
  magic[7] = '0';

  struct TCase {
    const char* Name;
    std::string File;
    const char* Says;
  };
  const TCase cases[] = {
      {"missing", Scratch("missing.so"), "does not exist"},
      {"empty", write("empty.so", {}), "no ELF header"},
      {"text", write("text.so", {'h', 'e', 'l', 'l', 'o', '\n'}), "no ELF header"},
      {"truncated", write("truncated.so", std::vector<uint8_t>(real.begin(), real.begin() + 2000)), "truncated"},
      {"no resources", HOLO_FRAMEWORK_FILE, "carries no package resources"},
      {"damaged resources", write("damaged.so", spoiled), "bad signature"},
      {"no entry points", NoEntryFixture, "exports no Initialize"},
      {"folder", std::string(HOLO_BUILD_DIR), "cannot be"},
  };
  const auto palette = PaletteEntries();
  for (const TCase& c : cases) {
    try {
      TPackageLoader::LoadPackage(c.File);
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EPackageError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.File), std::string::npos) << c.Name << ": " << what;
      EXPECT_NE(what.find(c.Says), std::string::npos) << c.Name << ": " << what;
    }
    EXPECT_TRUE(TPackageLoader::LoadedPackages().empty()) << c.Name;
  }
  EXPECT_EQ(PaletteEntries(), palette);
  // A spoiled copy of a package is refused before any of its code runs, and
  // the real one still loads afterwards.
  EXPECT_NO_THROW(TPackageLoader::LoadPackage(DBTreeFile)->Register());
  EXPECT_NE(FindComponentClass("THoloDBTree"), nullptr);
}

}  // namespace
}  // namespace holo::testing
