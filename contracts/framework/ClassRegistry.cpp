/*
 * Keeps one process-wide store with a map from class name to factory and a separate list of
 * palette entries in call order. Registering for a page fills both, while RegisterClass alone
 * fills only the map, so a class can be created by name without being on a page.
 */
#include "contracts/framework/ClassRegistry.h"

#include <algorithm>
#include <map>

namespace holo {

namespace {
struct Registry {
  std::vector<TPaletteEntry> palette;
  std::map<String, TComponentClass> classes;
};
Registry& TheRegistry() {
  // Built on first use, so registrations made during static initialisation find it ready.
  static Registry r;
  return r;
}
}  // namespace

void RegisterClass(const TComponentClass& Class) { TheRegistry().classes[Class.ClassName] = Class; }

void RegisterComponents(const String& Page, const std::vector<TComponentClass>& Classes) {
  for (const TComponentClass& c : Classes) {
    // Registering a name again replaces its factory but adds another palette entry; PalettePageOf
    // then answers with the first page.
    RegisterClass(c);
    TheRegistry().palette.push_back(TPaletteEntry{Page, c.ClassName});
  }
}

const std::vector<TPaletteEntry>& PaletteEntries() { return TheRegistry().palette; }

const TComponentClass* FindComponentClass(const String& ClassName) {
  auto& classes = TheRegistry().classes;
  auto it = classes.find(ClassName);
  return it == classes.end() ? nullptr : &it->second;
}

String PalettePageOf(const String& ClassName) {
  for (const auto& e : TheRegistry().palette)
    if (e.ClassName == ClassName) return e.Page;
  return {};
}

void UnregisterClasses(const std::vector<String>& ClassNames) {
  auto& r = TheRegistry();
  for (const String& name : ClassNames) {
    r.classes.erase(name);
    std::erase_if(r.palette, [&](const TPaletteEntry& e) { return e.ClassName == name; });
  }
}

std::vector<String> RegisteredClassNames() {
  std::vector<String> names;
  for (const auto& [name, c] : TheRegistry().classes) names.push_back(name);
  return names;
}

void ClearRegistry() {
  TheRegistry().palette.clear();
  TheRegistry().classes.clear();
}

}  // namespace holo
