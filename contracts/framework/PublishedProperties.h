#pragma once
// Published properties: what each component class offers to forms and to
// the designer, in its published order.
//
// A class describes its properties once, in one block that names each
// property and points at its reader and writer (TPropertyList<T> below).
// The block is registered under the class name with the name of the
// described base class whose list it extends; PublishedProperties() gives
// the whole list, the base's first. Form files (Forms.h) write and read
// components through these lists only.
//
// Values travel as TPropValue: integers, Booleans, enumeration ordinals,
// raw set bits and colours in Int; strings, referenced component names and
// event method names in Str; string lists in Lines. Nested objects
// (pkClass: a font, a header, an options group) and collections point at
// the description of their own class.
#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "contracts/framework/Collection.h"
#include "contracts/framework/Component.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/framework/StringList.h"

namespace holo {

enum TPropKind {
  pkInteger,
  pkBoolean,
  pkString,
  pkEnumeration,
  pkSet,
  pkColor,
  pkFont,
  pkStringList,
  pkCollection,
  pkComponent,
  pkEvent,
  pkClass
};

// "integer", "Boolean", ... as holo-package and error messages show them.
String PropKindName(TPropKind Kind);

struct TPropValue {
  std::int64_t Int = 0;
  String Str;
  std::vector<String> Lines;
  bool operator==(const TPropValue&) const = default;
};

// Raised by a writer that is handed a value it cannot take (a reference to
// a component of the wrong class, an event handler of the wrong type).
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

struct TPropInfo {
  String Name;
  TPropKind Kind = pkInteger;
  bool Writable = true;
  // Stored whatever its value (no default).
  bool AlwaysStored = false;
  // Never stored: a second name of a property stored under its first one,
  // or a read-only reference to an object owned elsewhere.
  bool NotStored = false;
  // When set: whether this object's value is stored (false for a value the
  // object works out itself, such as the width of an auto-sized column).
  std::function<bool(TPersistent&)> StoredFor;
  // The declared default; without one, the value a new instance has.
  std::optional<TPropValue> Default;
  // Applied after the component's other stored properties and after the
  // references are resolved: for a value whose meaning depends on the others.
  bool Deferred = false;
  // Member names of an enumeration or set, by ordinal / bit.
  std::vector<String> Members;
  // pkClass, pkFont: the described class of the nested object;
  // pkCollection: the described class of the items; pkComponent: the class
  // the reference must be (informative).
  String TypeName;

  std::function<TPropValue(TPersistent&)> Get;
  std::function<void(TPersistent&, const TPropValue&)> Set;
  // pkComponent
  std::function<TComponent*(TPersistent&)> GetComponent;
  std::function<void(TPersistent&, TComponent*)> SetComponent;
  // pkEvent: whether a handler is assigned; Bind assigns the handler held in
  // the std::any (raises EPropertyError when its type does not fit).
  std::function<bool(TPersistent&)> Assigned;
  std::function<void(TPersistent&, const std::any&)> Bind;
  // A handler of the event's type that does nothing (for a designer's new
  // method and for tests that bind every event).
  std::function<std::any()> EmptyHandler;
  // pkClass, pkFont
  std::function<TPersistent*(TPersistent&)> Object;
  // pkCollection: items in order, a new item at a nesting level (0 for a
  // top-level item; a deeper level goes under the last item of the level
  // above), an item's level, and emptying the collection.
  std::function<int(TPersistent&)> ItemCount;
  std::function<TPersistent*(TPersistent&, int)> Item;
  std::function<TPersistent*(TPersistent&, int Level)> AddItem;
  std::function<int(TPersistent&, TPersistent& Item)> ItemLevel;
  std::function<void(TPersistent&)> ClearItems;
};

struct TClassDescription {
  String ClassName;
  // The described class whose list this one extends; empty for none.
  String BaseName;
  std::vector<TPropInfo> Properties;
  // Names the class publishes that this build does not provide yet.
  std::vector<String> Unavailable;
  // Whose code the description's readers and writers are (a package), or null.
  const void* Owner = nullptr;
};

// While alive, every description registered belongs to Owner: a package's
// registration runs inside one, so that its descriptions can be forgotten
// before its code is unloaded.
class TDescriptionOwnerScope {
 public:
  explicit TDescriptionOwnerScope(const void* Owner);
  ~TDescriptionOwnerScope();
  TDescriptionOwnerScope(const TDescriptionOwnerScope&) = delete;
  TDescriptionOwnerScope& operator=(const TDescriptionOwnerScope&) = delete;

 private:
  const void* FPrevious;
};
// Removes every description that belongs to Owner.
void ForgetPublishedPropertiesOf(const void* Owner);

// Adds (or replaces) a description.
void RegisterPublishedProperties(TClassDescription Description);
// The description registered under that name, or nullptr.
const TClassDescription* FindClassDescription(const String& ClassName);
// Every published property of the class, the base's first; empty when the
// class is not described. This is the one function holo-package lists from.
std::vector<const TPropInfo*> PublishedProperties(const String& ClassName);
// One property of the class by name, or nullptr.
const TPropInfo* FindPublishedProperty(const String& ClassName, const String& PropName);
// The default of a property as text: the declared one, or the value of a
// newly made instance of a registered component class; "(stored always)"
// or "" where neither applies (nested objects, collections, events).
String PropertyDefaultText(const String& ClassName, const TPropInfo& Prop);
// One line of a class's published list, as a package listing shows it.
struct TPublishedPropertyRow {
  String Name;
  String Type;     // "integer", "set", "class THTHeader", "component reference TDataSource", ...
  String Access;   // "read/write" or "read"
  String Default;  // as a form writes it; "" where none applies
  bool operator==(const TPublishedPropertyRow&) const = default;
};
// The published properties of a registered, described class in published
// order (empty otherwise): the one call a package listing needs.
std::vector<TPublishedPropertyRow> ListPublishedProperties(const String& ClassName);

// Every described class name, sorted.
std::vector<String> DescribedClasses();

// Text of a value as a form file writes it ("[dboTrackCursor, dboShowChecks]",
// "aeRootNodes", "$00FF0000", "True", ...).
String FormatPropValue(const TPropInfo& Prop, const TPropValue& Value);

namespace detail {
template <typename V>
concept SetValue = requires(V v) {
  {v.RawValue()};
  {V::FromRaw(v.RawValue())};
};
}  // namespace detail

// The description block of one class. Each call adds the next property in
// published order; Getter/Setter are member function pointers (or anything
// std::invoke takes with a T&), events are std::function data members.
template <class T>
class TPropertyList {
 public:
  TPropertyList(String ClassName, String BaseName = {}) {
    FDesc.ClassName = std::move(ClassName);
    FDesc.BaseName = std::move(BaseName);
  }

  template <class G, class S>
  TPropertyList& Integer(const String& Name, G Getter, S Setter) {
    return Scalar(Name, pkInteger, Getter, Setter);
  }
  template <class G>
  TPropertyList& ReadOnlyInteger(const String& Name, G Getter) {
    TPropInfo& p = Scalar(Name, pkInteger, Getter, nullptr).Last();
    p.Writable = false;
    return *this;
  }
  template <class G, class S>
  TPropertyList& Boolean(const String& Name, G Getter, S Setter) {
    return Scalar(Name, pkBoolean, Getter, Setter);
  }
  template <class G, class S>
  TPropertyList& Color(const String& Name, G Getter, S Setter) {
    return Scalar(Name, pkColor, Getter, Setter);
  }
  template <class G, class S>
  TPropertyList& Enum(const String& Name, G Getter, S Setter, std::vector<String> Members) {
    Scalar(Name, pkEnumeration, Getter, Setter).Last().Members = std::move(Members);
    return *this;
  }
  template <class G, class S>
  TPropertyList& Set(const String& Name, G Getter, S Setter, std::vector<String> Members) {
    TPropInfo p = Base(Name, pkSet);
    p.Members = std::move(Members);
    p.Get = [Getter](TPersistent& o) {
      return TPropValue{static_cast<std::int64_t>(std::invoke(Getter, Self(o)).RawValue()), {}, {}};
    };
    using V = std::decay_t<std::invoke_result_t<G, T&>>;
    p.Set = [Setter](TPersistent& o, const TPropValue& v) {
      std::invoke(Setter, Self(o), V::FromRaw(static_cast<typename V::Raw>(v.Int)));
    };
    return Add(std::move(p));
  }
  template <class G, class S>
  TPropertyList& Str(const String& Name, G Getter, S Setter) {
    TPropInfo p = Base(Name, pkString);
    p.Get = [Getter](TPersistent& o) { return TPropValue{0, String(std::invoke(Getter, Self(o))), {}}; };
    p.Set = [Setter](TPersistent& o, const TPropValue& v) { std::invoke(Setter, Self(o), v.Str); };
    return Add(std::move(p));
  }
  // A string list: Getter gives a TStrings (pointer or reference); the
  // setter copies the lines.
  template <class G>
  TPropertyList& Strings(const String& Name, G Getter) {
    TPropInfo p = Base(Name, pkStringList);
    p.Get = [Getter](TPersistent& o) {
      const TStrings& s = Deref(std::invoke(Getter, Self(o)));
      TPropValue v;
      for (int i = 0; i < s.Count(); ++i) v.Lines.push_back(s.Strings(i));
      return v;
    };
    p.Set = [Getter](TPersistent& o, const TPropValue& v) {
      TStringList lines;
      for (const String& l : v.Lines) lines.Add(l);
      AssignStrings(Self(o), Getter, lines);
    };
    return Add(std::move(p));
  }
  // A string list written through its own setter (SetLines(const TStrings*)).
  template <class G, class S>
  TPropertyList& Strings(const String& Name, G Getter, S Setter) {
    Strings(Name, Getter);
    Last().Set = [Setter](TPersistent& o, const TPropValue& v) {
      TStringList lines;
      for (const String& l : v.Lines) lines.Add(l);
      std::invoke(Setter, Self(o), &lines);
    };
    return *this;
  }
  // A reference to another component, stored by name.
  template <class R, class G, class S>
  TPropertyList& Reference(const String& Name, const String& TypeName, G Getter, S Setter) {
    TPropInfo p = Base(Name, pkComponent);
    p.TypeName = TypeName;
    p.GetComponent = [Getter](TPersistent& o) -> TComponent* { return std::invoke(Getter, Self(o)); };
    p.SetComponent = [Setter, TypeName](TPersistent& o, TComponent* c) {
      R* r = dynamic_cast<R*>(c);
      if (c && !r) throw EPropertyError(c->Name() + " is a " + c->ClassName() + ", not a " + TypeName);
      std::invoke(Setter, Self(o), r);
    };
    return Add(std::move(p));
  }
  // An event: a std::function data member of T, bound by method name.
  template <class M>
  TPropertyList& Event(const String& Name, M Member) {
    TPropInfo p = Base(Name, pkEvent);
    p.Assigned = [Member](TPersistent& o) { return static_cast<bool>(std::invoke(Member, Self(o))); };
    p.Bind = [Member, Name](TPersistent& o, const std::any& handler) {
      using F = std::decay_t<decltype(std::invoke(Member, Self(o)))>;
      const F* f = std::any_cast<F>(&handler);
      if (!f) throw EPropertyError("the handler's type does not fit " + Name);
      std::invoke(Member, Self(o)) = *f;
    };
    using F = std::decay_t<decltype(std::declval<T&>().*Member)>;
    p.EmptyHandler = [] { return std::any(F([](auto&&...) { return typename F::result_type(); })); };
    return Add(std::move(p));
  }
  // A nested object described under TypeName (pkClass) or a font (pkFont).
  template <class G>
  TPropertyList& Object(const String& Name, const String& TypeName, G Getter, TPropKind Kind = pkClass) {
    TPropInfo p = Base(Name, Kind);
    p.TypeName = TypeName;
    p.Object = [Getter](TPersistent& o) -> TPersistent* { return &Deref(std::invoke(Getter, Self(o))); };
    return Add(std::move(p));
  }
  // A read-only reference to another described object that the object does
  // not own (an item's parent item; nullptr where there is none): listed,
  // never stored, and a form cannot set it or anything through it.
  template <class G>
  TPropertyList& ReadOnlyReference(const String& Name, const String& TypeName, G Getter) {
    TPropInfo p = Base(Name, pkClass);
    p.TypeName = TypeName;
    p.Writable = false;
    p.NotStored = true;
    p.Object = [Getter](TPersistent& o) -> TPersistent* { return std::invoke(Getter, Self(o)); };
    return Add(std::move(p));
  }
  // A collection of items described under ItemTypeName; Items gives the
  // TCollection. Items are flat unless AddItem/ItemLevel are set on Last().
  template <class G>
  TPropertyList& Collection(const String& Name, const String& ItemTypeName, G Items) {
    TPropInfo p = Base(Name, pkCollection);
    p.TypeName = ItemTypeName;
    auto coll = [Items](TPersistent& o) -> TCollection& { return Deref(std::invoke(Items, Self(o))); };
    p.ItemCount = [coll](TPersistent& o) { return coll(o).Count(); };
    p.Item = [coll](TPersistent& o, int i) -> TPersistent* { return coll(o).Items(i); };
    p.AddItem = [coll](TPersistent& o, int) -> TPersistent* { return coll(o).Add(); };
    p.ItemLevel = [](TPersistent&, TPersistent&) { return 0; };
    p.ClearItems = [coll](TPersistent& o) { coll(o).Clear(); };
    return Add(std::move(p));
  }
  // Any property built by hand (the base tree's catalogue uses this).
  TPropertyList& Custom(TPropInfo Prop) { return Add(std::move(Prop)); }
  // A name the class publishes that this build does not provide.
  TPropertyList& Unavailable(const String& Name) {
    FDesc.Unavailable.push_back(Name);
    return *this;
  }

  // Modifiers of the property added last.
  TPropertyList& Default(std::int64_t Value) {
    Last().Default = TPropValue{Value, {}, {}};
    return *this;
  }
  TPropertyList& DefaultStr(const String& Value) {
    Last().Default = TPropValue{0, Value, {}};
    return *this;
  }
  TPropertyList& AlwaysStored() {
    Last().AlwaysStored = true;
    return *this;
  }
  TPropertyList& NotStored() {
    Last().NotStored = true;
    return *this;
  }
  TPropertyList& Deferred() {
    Last().Deferred = true;
    return *this;
  }
  TPropInfo& Last() {
    HoloAssert(!FDesc.Properties.empty(), "TPropertyList: no property yet");
    return FDesc.Properties.back();
  }

  const TClassDescription& Description() const { return FDesc; }
  void Register() { RegisterPublishedProperties(FDesc); }

  static T& Self(TPersistent& o) { return dynamic_cast<T&>(o); }

 private:
  template <class U>
  static U& Deref(U* p) {
    HoloAssert(p != nullptr, "TPropertyList: nested object is nil");
    return *p;
  }
  template <class U>
  static U& Deref(U& r) {
    return r;
  }
  template <class G>
  static void AssignStrings(T& o, G Getter, const TStringList& lines) {
    auto&& target = std::invoke(Getter, o);
    if constexpr (std::is_pointer_v<std::decay_t<decltype(target)>>)
      const_cast<std::remove_const_t<std::remove_pointer_t<std::decay_t<decltype(target)>>>*>(target)->Assign(&lines);
    else const_cast<std::remove_cvref_t<decltype(target)>&>(target).Assign(&lines);
  }

  TPropInfo Base(const String& Name, TPropKind Kind) {
    for (const TPropInfo& p : FDesc.Properties)
      if (p.Name == Name) HoloAssertFailed(("TPropertyList: " + Name + " described twice").c_str(), __FILE__, __LINE__);
    TPropInfo p;
    p.Name = Name;
    p.Kind = Kind;
    return p;
  }
  TPropertyList& Add(TPropInfo p) {
    FDesc.Properties.push_back(std::move(p));
    return *this;
  }
  template <class G, class S>
  TPropertyList& Scalar(const String& Name, TPropKind Kind, G Getter, S Setter) {
    TPropInfo p = Base(Name, Kind);
    p.Get = [Getter](TPersistent& o) {
      return TPropValue{static_cast<std::int64_t>(std::invoke(Getter, Self(o))), {}, {}};
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using V = std::decay_t<std::invoke_result_t<G, T&>>;
      p.Set = [Setter](TPersistent& o, const TPropValue& v) {
        if constexpr (std::is_same_v<V, bool>) std::invoke(Setter, Self(o), v.Int != 0);
        else std::invoke(Setter, Self(o), static_cast<V>(v.Int));
      };
    } else {
      p.Writable = false;
    }
    return Add(std::move(p));
  }

  TClassDescription FDesc;
};

}  // namespace holo
