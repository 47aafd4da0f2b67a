// The registry of published-property descriptions and the text of values.
#include "contracts/framework/PublishedProperties.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/Graphics.h"

namespace holo {

namespace {
// The framework's own persistent classes are described with the registry.
std::map<String, TClassDescription> FrameworkDescriptions() {
  // The map is filled directly because RegisterPublishedProperties() goes through Descriptions(),
  // whose static is still being initialised while this function runs; calling it here would
  // re-enter that initialisation. Owner stays null, so these entries belong to no package.
  std::map<String, TClassDescription> d;
  d["TFont"] = TPropertyList<TFont>("TFont")
                   .Str("Name", &TFont::Name, &TFont::SetName)
                   .Integer("Size", &TFont::Size, &TFont::SetSize)
                   .Color("Color", &TFont::Color, &TFont::SetColor)
                   .Set("Style", &TFont::Style, &TFont::SetStyle, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
                   .Description();
  return d;
}

// Built on first use, so a registration made during static initialisation finds the map ready
// whatever the order of the source files. Map nodes do not move, so a pointer to one description
// survives the registration of others.
std::map<String, TClassDescription>& Descriptions() {
  static std::map<String, TClassDescription> d = FrameworkDescriptions();
  return d;
}
}  // namespace

String PropKindName(TPropKind Kind) {
  switch (Kind) {
    case pkInteger: return "integer";
    case pkBoolean: return "Boolean";
    case pkString: return "string";
    case pkEnumeration: return "enumeration";
    case pkSet: return "set";
    case pkColor: return "colour";
    case pkFont: return "font";
    case pkStringList: return "string list";
    case pkCollection: return "collection";
    case pkComponent: return "component reference";
    case pkEvent: return "event";
    case pkClass: return "class";
  }
  return "?";
}

namespace {
const void*& CurrentOwner() {
  static const void* owner = nullptr;
  return owner;
}
}  // namespace

// FPrevious takes the outer owner before the body overwrites it, so scopes nest: inside A then B
// the owner is B, and A again once B ends. Scopes must therefore end in reverse order of their
// creation.
TDescriptionOwnerScope::TDescriptionOwnerScope(const void* Owner) : FPrevious(CurrentOwner()) {
  CurrentOwner() = Owner;
}
TDescriptionOwnerScope::~TDescriptionOwnerScope() { CurrentOwner() = FPrevious; }

// A null Owner is ignored, since null marks the descriptions that no package owns. Pointers
// obtained earlier to a removed description or its properties dangle afterwards.
void ForgetPublishedPropertiesOf(const void* Owner) {
  if (Owner) std::erase_if(Descriptions(), [&](const auto& d) { return d.second.Owner == Owner; });
}

// The owner is taken from the current scope, whatever the caller put in Description.Owner.
// Replacing a registered name destroys its old property list, so TPropInfo pointers taken from it
// before are no longer valid.
void RegisterPublishedProperties(TClassDescription Description) {
  String name = Description.ClassName;
  Description.Owner = CurrentOwner();
  Descriptions()[name] = std::move(Description);
}

const TClassDescription* FindClassDescription(const String& ClassName) {
  auto it = Descriptions().find(ClassName);
  return it == Descriptions().end() ? nullptr : &it->second;
}

std::vector<const TPropInfo*> PublishedProperties(const String& ClassName) {
  // The chain from the outermost base down to the class itself.
  std::vector<const TClassDescription*> chain;
  // A base name that is not registered ends the walk just as an empty one does, and the list then
  // holds only what was found so far.
  for (const TClassDescription* d = FindClassDescription(ClassName); d;
       d = d->BaseName.empty() ? nullptr : FindClassDescription(d->BaseName)) {
    // Two descriptions that name each other as base would otherwise keep this loop running and the
    // chain growing.
    HoloAssert(std::find(chain.begin(), chain.end(), d) == chain.end(), "PublishedProperties: base cycle");
    chain.push_back(d);
  }
  std::vector<const TPropInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->Properties) out.push_back(&p);
  return out;
}

const TPropInfo* FindPublishedProperty(const String& ClassName, const String& PropName) {
  // The vector is a temporary but holds only pointers into the registry, so the result outlives
  // it.
  for (const TPropInfo* p : PublishedProperties(ClassName))
    if (p->Name == PropName) return p;
  return nullptr;
}

std::vector<String> DescribedClasses() {
  std::vector<String> out;
  for (const auto& [name, d] : Descriptions()) out.push_back(name);
  return out;
}

String FormatPropValue(const TPropInfo& Prop, const TPropValue& Value) {
  switch (Prop.Kind) {
    case pkBoolean: return Value.Int ? "True" : "False";
    case pkEnumeration:
      // An ordinal without a member name is written as its number: with three members, 1 gives the
      // second name and 5 gives "5".
      if (Value.Int >= 0 && Value.Int < static_cast<std::int64_t>(Prop.Members.size()))
        return Prop.Members[static_cast<size_t>(Value.Int)];
      return std::to_string(Value.Int);
    case pkSet: {
      String s = "[";
      // For TFont's Style, a value of 5 has bits 0 and 2 set and gives "[fsBold, fsUnderline]"; a
      // set bit 6, which has no name there, would add "6", and 0 gives "[]".
      for (size_t i = 0; i < 64; ++i) {
        if (!((static_cast<std::uint64_t>(Value.Int) >> i) & 1u)) continue;
        if (s.size() > 1) s += ", ";
        s += i < Prop.Members.size() ? Prop.Members[i] : std::to_string(i);
      }
      return s + "]";
    }
    case pkColor: {
      char buf[16];
      // The mask keeps the low 32 bits, so a negative Int still prints eight digits: -1 becomes
      // $FFFFFFFF.
      std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(Value.Int & 0xFFFFFFFF));
      return buf;
    }
    case pkString:
    case pkComponent:
    case pkEvent: return Value.Str;
    case pkStringList: {
      String s;
      for (const String& l : Value.Lines) s += (s.empty() ? "" : "\n") + l;
      return s;
    }
    default: return std::to_string(Value.Int);
  }
}

namespace {
// The order matters: the stored-always mark wins over a declared default, and only without either
// is the prototype read. Kinds described without a Get, such as events, references and nested
// objects, end up with an empty text.
String DefaultText(const TPropInfo& Prop, TComponent* proto) {
  if (Prop.AlwaysStored) return "(stored always)";
  if (Prop.Default) return FormatPropValue(Prop, *Prop.Default);
  if (!Prop.Get || !proto) return "";
  return FormatPropValue(Prop, Prop.Get(*proto));
}
std::unique_ptr<TComponent> Prototype(const String& ClassName) {
  const TComponentClass* cls = FindComponentClass(ClassName);
  return std::unique_ptr<TComponent>(cls ? cls->Create(nullptr) : nullptr);
}
}  // namespace

// The temporary prototype lives until the full expression ends, so the raw pointer is valid
// throughout DefaultText(). Prop must belong to ClassName or one of its bases, because its reader
// casts the instance to the class that described it.
String PropertyDefaultText(const String& ClassName, const TPropInfo& Prop) {
  return DefaultText(Prop, Prototype(ClassName).get());
}

std::vector<TPublishedPropertyRow> ListPublishedProperties(const String& ClassName) {
  std::vector<TPublishedPropertyRow> rows;
  // One instance serves all rows, where calling PropertyDefaultText() per property would create
  // one each time.
  std::unique_ptr<TComponent> proto = Prototype(ClassName);
  if (!proto) return rows;
  for (const TPropInfo* p : PublishedProperties(ClassName)) {
    TPublishedPropertyRow r;
    r.Name = p->Name;
    r.Type = PropKindName(p->Kind) + (p->TypeName.empty() ? String() : " " + p->TypeName);
    r.Access = p->Writable ? "read/write" : "read";
    r.Default = DefaultText(*p, proto.get());
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace holo
