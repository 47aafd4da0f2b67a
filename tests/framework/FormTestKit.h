#pragma once
// Helpers for form tests: set every published property of a component to a
// value other than its default, compare two objects property by property
// through their descriptions, and list the properties a form text wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/Forms.h"
#include "contracts/framework/PublishedProperties.h"

namespace holo::formtest {

// "Class.Property" -> a value to use instead of the generated one (for
// properties whose setters check their value: an XML text, a file name).
using TSampleValues = std::map<String, TPropValue>;

// Compares every published property of a and b (nested objects and items
// too); names the property that differs.
inline void ExpectSamePublished(TPersistent& a, TPersistent& b, const String& cls, const String& prefix = "") {
  for (const TPropInfo* p : PublishedProperties(cls)) {
    const String name = prefix + p->Name;
    if (p->NotStored) continue;  // follows from what is stored
    switch (p->Kind) {
      case pkClass:
      case pkFont: ExpectSamePublished(*p->Object(a), *p->Object(b), p->TypeName, name + "."); break;
      case pkCollection: {
        int n = p->ItemCount(a);
        ASSERT_EQ(n, p->ItemCount(b)) << name;
        for (int i = 0; i < n; ++i) {
          EXPECT_EQ(p->ItemLevel(a, *p->Item(a, i)), p->ItemLevel(b, *p->Item(b, i))) << name << "[" << i << "]";
          ExpectSamePublished(*p->Item(a, i), *p->Item(b, i), p->TypeName, name + "[" + std::to_string(i) + "].");
        }
        break;
      }
      case pkComponent: {
        TComponent* x = p->GetComponent(a);
        TComponent* y = p->GetComponent(b);
        EXPECT_EQ(x ? x->Name() : "", y ? y->Name() : "") << name;
        break;
      }
      case pkEvent: {
        EXPECT_EQ(p->Assigned(a), p->Assigned(b)) << name;
        auto* ca = dynamic_cast<TComponent*>(&a);
        auto* cb = dynamic_cast<TComponent*>(&b);
        if (ca && cb) {
          EXPECT_EQ(ca->BoundMethod(p->Name), cb->BoundMethod(p->Name)) << name;
        }
        break;
      }
      default:
        EXPECT_EQ(p->Get(a), p->Get(b)) << name << " (" << FormatPropValue(*p, p->Get(a)) << " vs "
                                        << FormatPropValue(*p, p->Get(b)) << ")";
    }
  }
}

// A value of the property's kind that differs from Current.
inline TPropValue OtherValue(const TPropInfo& p, const TPropValue& current, int salt) {
  TPropValue v = current;
  switch (p.Kind) {
    case pkBoolean: v.Int = !current.Int; break;
    case pkEnumeration:
      v.Int = p.Members.size() > 1 ? (current.Int + 1) % static_cast<int>(p.Members.size()) : 0;
      break;
    case pkSet:
      v.Int = current.Int ^ (std::int64_t{1} << (salt % static_cast<int>(std::max<size_t>(p.Members.size(), 1))));
      break;
    case pkColor: v.Int = current.Int == 0x00123456 ? 0x00654321 : 0x00123456; break;
    case pkString: v.Str = current.Str + "value " + std::to_string(salt) + " \"quoted\"\tand \\ more"; break;
    case pkStringList: v.Lines = {"first line", "second \"line\"", "", "x=1"}; break;
    default: v.Int = current.Int + 3 + salt % 5; break;
  }
  return v;
}

// Sets every writable published property of obj (and of its nested
// objects) to a value other than the current one; references go to the
// first component of root with the right class, events get an empty
// handler bound under "<Class>_<Event>" in methods. Returns the paths of
// the properties whose value did not change (a setter that refused).
inline std::vector<String> SetEveryProperty(TPersistent& obj, const String& cls, TComponent& root,
                                            TFormMethods& methods, const TSampleValues& samples,
                                            const String& prefix = "", const String& topClass = "") {
  std::vector<String> refused;
  const String top = topClass.empty() ? cls : topClass;
  // Deferred properties last, as a form applies them.
  std::vector<const TPropInfo*> props = PublishedProperties(cls);
  std::stable_partition(props.begin(), props.end(), [](const TPropInfo* p) { return !p->Deferred; });
  int salt = 0;
  for (const TPropInfo* p : props) {
    const String name = prefix + p->Name;
    ++salt;
    switch (p->Kind) {
      case pkClass:
      case pkFont: {
        if (!p->Writable) continue;  // a reference to an object owned elsewhere
        auto more = SetEveryProperty(*p->Object(obj), p->TypeName, root, methods, samples, name + ".", top);
        refused.insert(refused.end(), more.begin(), more.end());
        continue;
      }
      case pkCollection: continue;  // filled by the caller, which knows the items
      case pkComponent: {
        TComponent* target = nullptr;
        for (int i = 0; i < root.ComponentCount() && !target; ++i) {
          TComponent* c = root.Components(i);
          if (c == &obj) continue;
          try {
            p->SetComponent(obj, c);
            target = c;
          } catch (const EPropertyError&) {}
        }
        if (!target) refused.push_back(name);
        continue;
      }
      case pkEvent: {
        auto* comp = dynamic_cast<TComponent*>(&obj);
        if (!comp) continue;
        String method = top + "_" + p->Name;
        methods.Add(method, p->EmptyHandler());
        p->Bind(obj, *methods.Find(method));
        comp->SetBoundMethod(p->Name, method);
        continue;
      }
      default: break;
    }
    if (!p->Writable) continue;
    TPropValue before = p->Get(obj);
    auto sample = samples.find(top + "." + name);
    TPropValue v = sample != samples.end() ? sample->second : OtherValue(*p, before, salt);
    p->Set(obj, v);
    if (p->Get(obj) == before) refused.push_back(name);
  }
  return refused;
}

// The first line where two form texts differ ("" when equal).
inline String FirstDifference(const String& a, const String& b) {
  std::istringstream x(a), y(b);
  String l, m;
  for (int n = 1;; ++n) {
    bool more1 = static_cast<bool>(std::getline(x, l)), more2 = static_cast<bool>(std::getline(y, m));
    if (!more1 && !more2) return "";
    if (!more1 || !more2 || l != m) return "line " + std::to_string(n) + ": \"" + l + "\" vs \"" + m + "\"";
  }
}

// Property paths written directly in the first component block of text
// (not in nested components or items), in order.
inline std::vector<String> WrittenPaths(const String& text) {
  std::vector<String> out;
  std::istringstream in(text);
  String line;
  std::vector<size_t> blocks;  // indentation of the open component blocks
  while (std::getline(in, line)) {
    size_t ind = line.find_first_not_of(' ');
    if (ind == String::npos || line[ind] == '#' || line[ind] == '"') continue;
    String t = line.substr(ind);
    if (t.starts_with("component ")) {
      blocks.push_back(ind);
      continue;
    }
    if (t == "end" && !blocks.empty() && blocks.back() == ind) {
      blocks.pop_back();
      if (blocks.empty()) break;
      continue;
    }
    if (blocks.size() != 1 || ind != blocks.front() + 2) continue;
    size_t eq = t.find(" = ");
    if (eq != String::npos) out.push_back(t.substr(0, eq));
  }
  return out;
}

}  // namespace holo::formtest
