#pragma once
// The class registry and RegisterComponents.
//
// A component class is known by its name and a factory. RegisterComponents
// puts classes on a palette page, in call order; the packages call it from
// their Register operations and the explorer and the tests read it back.
#include <functional>
#include <vector>

#include "contracts/framework/Component.h"

namespace holo {

struct TComponentClass {
  String ClassName;
  std::function<TComponent*(TComponent* AOwner)> Create;
};

template <typename T>
TComponentClass ComponentClass(const String& Name) {
  return TComponentClass{Name, [](TComponent* AOwner) -> TComponent* { return new T(AOwner); }};
}

struct TPaletteEntry {
  String Page;
  String ClassName;
  bool operator==(const TPaletteEntry&) const = default;
};

// Adds each class to the page and to the class registry.
void RegisterComponents(const String& Page, const std::vector<TComponentClass>& Classes);
// Adds a class to the registry without a palette entry.
void RegisterClass(const TComponentClass& Class);

const std::vector<TPaletteEntry>& PaletteEntries();
// The registered class of that name, or nullptr.
const TComponentClass* FindComponentClass(const String& ClassName);
// The page a class was registered on, or the empty string.
String PalettePageOf(const String& ClassName);
// Removes the classes of those names from the registry and from every
// palette page; the package loader calls it when a package goes, so that no
// entry keeps a factory into unloaded code.
void UnregisterClasses(const std::vector<String>& ClassNames);
// The names of every registered class, sorted.
std::vector<String> RegisteredClassNames();
// Forgets every entry; for tests and for unloading.
void ClearRegistry();

}  // namespace holo
