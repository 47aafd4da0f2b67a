#pragma once
// Form files: the components of a form and their published properties as
// text, and back.
//
// The format (described in contracts/framework/README.md) is line based and
// diffable: one "component Name: Class" block per component, nested blocks
// for the components it owns, then its non-default properties in published
// order, one per line; string lists, collections and long strings run over
// several lines. Reading creates the components through the class registry
// with the loading state set, applies the setters in stored order, resolves
// references by name once every component exists, applies the deferred
// properties, then calls each component's Loaded once. A bad file raises
// EFormError naming the file, the line and the property; nothing that was
// read is left alive.
#include <any>
#include <map>
#include <vector>

#include "contracts/framework/Component.h"
#include "contracts/framework/Exceptions.h"

namespace holo {

class EFormError : public Exception {
 public:
  EFormError(const String& FileName, int Line, const String& Property, const String& Reason);
  const String& FileName() const { return FFileName; }
  int Line() const { return FLine; }
  const String& Property() const { return FProperty; }
  const String& Reason() const { return FReason; }

 private:
  String FFileName;
  int FLine;
  String FProperty;
  String FReason;
};

// The event handlers an application offers to forms, by method name. Bind
// each name to a std::function of the event's own type before reading.
class TFormMethods {
 public:
  template <class F>
  void Add(const String& Name, F Handler) {
    FMethods[Name] = std::any(std::move(Handler));
  }
  const std::any* Find(const String& Name) const;

 private:
  std::map<String, std::any> FMethods;
};

// Longest string value (and longest line) a form may hold.
constexpr size_t MaxFormValueBytes = 16u << 20;

// The text of the components owned by Root (recursively); Root itself is
// not written. Every written component needs a name; EFormError otherwise.
String WriteFormText(const TComponent& Root);
// The text of the given components (each with what it owns), in that order.
String WriteFormText(const std::vector<TComponent*>& Components);
// Writes that text to the file (replacing it only once all is written).
void WriteFormFile(const String& FileName, const TComponent& Root);
void WriteFormFile(const String& FileName, const std::vector<TComponent*>& Components);

// Reads components into Root (Root owns them afterwards) and returns the
// top-level ones in file order. References may name components of the form
// or components Root already owns. FileName is used in messages.
std::vector<TComponent*> ReadFormText(const String& Text, TComponent& Root, const TFormMethods* Methods = nullptr,
                                      const String& FileName = "<form>");
std::vector<TComponent*> ReadFormFile(const String& FileName, TComponent& Root, const TFormMethods* Methods = nullptr);

// As ReadFormText, but a top-level component of the text whose name is that
// of one of Existing is not created: the existing component (of the same
// class) first takes the values a new one has (its events stay), then the
// stored ones; it is loaded like the new ones and stays where it is. On an error the new components are destroyed;
// an existing one keeps what was applied to it, so read the text into a
// scratch root first where that matters.
std::vector<TComponent*> ReadFormTextInto(const String& Text, TComponent& Root,
                                          const std::vector<TComponent*>& Existing,
                                          const TFormMethods* Methods = nullptr, const String& FileName = "<form>");

}  // namespace holo
