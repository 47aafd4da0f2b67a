// Loads the two component packages as a form designer does and prints the
// palette page "Holo Controls" with each component's package and bitmap.
//
//   palette [PACKAGE_DIR]
//
// Needs only the framework: the controls come in with the packages.
#include <cstdio>
#include <string>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/PackageLoader.h"
#include "contracts/framework/Version.h"

using namespace holo;

int main(int argc, char** argv) {
#ifdef HOLO_EXAMPLE_PACKAGE_DIR
  std::string dir = argc > 1 ? argv[1] : HOLO_EXAMPLE_PACKAGE_DIR;
#else
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKAGE_DIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
#endif
  try {
    std::printf("Holo tree controls %s\n", HOLO_VERSION_STRING);
    for (const char* name : {"HoloTreeDesc", "HoloDBTree"}) {
      TPackage* p = TPackageLoader::LoadPackage(dir + "/lib" + name + ".so." + std::to_string(HOLO_VERSION_MAJOR));
      p->Register();
      std::printf("%s: %s\n", p->Name().c_str(), p->Resources().Description().c_str());
      for (const auto& c : p->RegisteredClasses()) {
        String upper = c.ClassName;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        const TPackageResource* bitmap = p->Resources().Find(rtBitmap, upper);
        std::printf("  %-20s on \"%s\", bitmap %s (%zu bytes)\n", c.ClassName.c_str(), c.Page.c_str(), upper.c_str(),
                    bitmap ? bitmap->Data.size() : size_t(0));
      }
    }
    std::printf("%zu components\n", PaletteEntries().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "palette: %s\n", e.what());
    return 1;
  }
  return 0;
}
