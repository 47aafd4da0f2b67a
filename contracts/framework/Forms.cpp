// Form files: writer and reader.
//
// Reading runs in two steps. The parser turns the whole text into a tree of
// component, property and item nodes, checking only the syntax; nothing is
// created until the text is known to be whole. The builder then creates the
// components in the caller's root; an error at any point destroys every
// component read so far, so a form is either read whole or not at all.
#include "contracts/framework/Forms.h"

#include <cctype>
#include <functional>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "contracts/framework/ClassRegistry.h"
#include "contracts/framework/FileIO.h"
#include "contracts/framework/PublishedProperties.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

// The message reads like "main.form:12: property Caption: missing value"; without a property the
// middle part drops out. The parts are also kept singly, so that WriteTextToFile can build the
// error again under the real file name.
EFormError::EFormError(const String& FileName, int Line, const String& Property, const String& Reason)
    : Exception(FileName + ":" + std::to_string(Line) + ": " + (Property.empty() ? "" : "property " + Property + ": ") +
                Reason),
      FFileName(FileName),
      FLine(Line),
      FProperty(Property),
      FReason(Reason) {}

// Returns a pointer to the stored handler itself, or null when the name is not bound; Apply turns
// that null into an error on the line of the event.
const std::any* TFormMethods::Find(const String& Name) const {
  auto it = FMethods.find(Name);
  return it == FMethods.end() ? nullptr : &it->second;
}

namespace {

// Begins with "#", so the parser skips it like any comment line; reading does not require it.
constexpr const char* kHeader = "# Holo form";

// The cast keeps bytes above 0x7F from reaching isalpha as negative values, for which its
// behaviour is undefined.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// The writer holds component names to the same rule as the parser, so that a name it lets through
// can be read back. An empty string is no identifier.
bool IsIdent(std::string_view s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  for (char c : s)
    if (!IsIdentChar(c)) return false;
  return true;
}

// ---- writing ---------------------------------------------------------------

// A quoted literal of s; a newline ends the literal so that each line of a
// long text stands on a line of its own.
void AppendQuoted(String& out, std::string_view s, const String& contIndent) {
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n':
        out += "\\n";
        // "a", newline, "b" becomes the literal "a\n" with "b" in a second literal on the next
        // line, which ParseStringWithContinuations joins again. A newline at the very end opens no
        // empty literal.
        if (i + 1 < s.size()) out += "\"\n" + contIndent + "\"";
        break;
      default:
        // Control bytes become two hex digits, 0x1B giving \x1B; the reader takes exactly two, so
        // a digit that follows in the text is not drawn in. Bytes from 0x80 up pass unchanged,
        // which keeps UTF-8 text readable.
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Gathers the form text in FOut by comparing each component with a newly made one of its class and
// writing what differs. Errors are thrown as EFormError before anything reaches a file, since the
// text is handed out only by Text().
class TFormWriter {
 public:
  String Text() const { return FOut; }

  // Writes the component's own properties first, then its named children one level deeper, and
  // closes the block with "end". The class must be both described and registered, because the
  // reader asks for both.
  void WriteComponent(TComponent& c, int depth) {
    const String cls = c.ClassName();
    if (!FindClassDescription(cls)) Fail("", "class " + cls + " has no published properties described");
    if (!IsIdent(c.Name())) Fail("", "a component of class " + cls + " has no valid name (\"" + c.Name() + "\")");
    const TComponentClass* reg = FindComponentClass(cls);
    if (!reg) Fail("", "class " + cls + " is not registered");
    // A new instance without an owner supplies the default values to compare with. The unique_ptr
    // destroys it on return as well as when a property fails.
    std::unique_ptr<TComponent> proto(reg->Create(nullptr));
    const String ind(static_cast<size_t>(depth) * 2, ' ');
    FOut += ind + "component " + c.Name() + ": " + cls + "\n";
    WriteProps(c, *proto, cls, "", ind + "  ", &c);
    for (int i = 0; i < c.ComponentCount(); ++i) {
      TComponent* child = c.Components(i);
      // Unnamed owned components are a control's own parts, not the form's.
      if (!child->Name().empty()) WriteComponent(*child, depth + 1);
    }
    FOut += ind + "end\n";
  }

 private:
  [[noreturn]] void Fail(const String& prop, const String& reason) { throw EFormError("<form>", 0, prop, reason); }

  // Nested objects are written flat: the call for a font passes the prefix "Font." and the same
  // indentation, giving lines such as "Font.Size = 10". comp is null for nested objects and
  // collection items, which leaves their events out.
  void WriteProps(TPersistent& obj, TPersistent& proto, const String& cls, const String& prefix, const String& ind,
                  TComponent* comp) {
    for (const TPropInfo* p : PublishedProperties(cls)) {
      const String name = prefix + p->Name;
      // Tested before the description check, so a property that is not stored may have a type
      // without a description.
      if (p->NotStored) continue;
      // A nested type without a description would be left out silently.
      if ((p->Kind == pkClass || p->Kind == pkFont || p->Kind == pkCollection) && !FindClassDescription(p->TypeName))
        Fail(name, "class " + p->TypeName + " has no published properties described");
      switch (p->Kind) {
        case pkClass:
        // The object and the prototype are followed down together, so a nested value is compared
        // with its counterpart in the new instance.
        case pkFont: WriteProps(*p->Object(obj), *p->Object(proto), p->TypeName, name + ".", ind, nullptr); continue;
        case pkCollection: WriteCollection(*p, obj, proto, name, ind); continue;
        case pkEvent: {
          if (!comp || !p->Assigned(obj)) continue;
          // A handler assigned in code has no name and is not stored.
          String method = comp->BoundMethod(p->Name);
          if (!method.empty()) FOut += ind + name + " = " + method + "\n";
          continue;
        }
        case pkComponent: {
          TComponent* ref = p->GetComponent(obj);
          if (!ref) continue;
          // A reference is stored as a bare name and looked up by that name when read, so a target
          // without a valid one cannot be written.
          if (!IsIdent(ref->Name())) Fail(name, "refers to a " + ref->ClassName() + " without a name");
          FOut += ind + name + " = " + ref->Name() + "\n";
          continue;
        }
        default: break;
      }
      // Simple values that cannot be set are left out, because Apply refuses them when reading.
      // Nested objects and collections were handled above and do not pass this test.
      if (!p->Writable) continue;
      if (p->StoredFor && !p->StoredFor(obj)) continue;
      TPropValue v = p->Get(obj);
      // A declared default takes precedence over the prototype's value; AlwaysStored writes the
      // value even when it equals the default.
      if (!p->AlwaysStored && v == (p->Default ? *p->Default : p->Get(proto))) continue;
      WriteValue(*p, name, v, ind);
    }
  }

  void WriteValue(const TPropInfo& p, const String& name, const TPropValue& v, const String& ind) {
    // The same limit that ParseLiteral enforces, so that a value too long to be read back fails at
    // writing time.
    if (v.Str.size() > MaxFormValueBytes)
      Fail(name, "value longer than " + std::to_string(MaxFormValueBytes) + " bytes");
    FOut += ind + name + " = ";
    switch (p.Kind) {
      case pkString: AppendQuoted(FOut, v.Str, ind + "  "); break;
      case pkStringList:
        // The opening bracket ends its line and the closing one stands alone, as the parser
        // expects; an empty list is just these two lines.
        FOut += "(\n";
        for (const String& l : v.Lines) {
          if (l.size() > MaxFormValueBytes)
            Fail(name, "line longer than " + std::to_string(MaxFormValueBytes) + " bytes");
          FOut += ind + "  ";
          AppendQuoted(FOut, l, ind + "  ");
          FOut += "\n";
        }
        FOut += ind + ")";
        break;
      default: FOut += FormatPropValue(p, v);
    }
    FOut += "\n";
  }

  void WriteCollection(const TPropInfo& p, TPersistent& obj, TPersistent& proto, const String& name,
                       const String& ind) {
    const int n = p.ItemCount(obj);
    // Counted before AddItem below puts one more item into the prototype; otherwise that helper
    // item would count as one a new instance has.
    const int protoCount = p.ItemCount(proto);
    if (n == 0 && protoCount == 0) return;
    // Defaults of the items come from a new item of the prototype.
    TPersistent* itemProto = p.AddItem(proto, 0);
    // Written only when it differs from what a new instance has (a control
    // may make items of its own); an emptied one is written empty, so that
    // reading empties it too.
    const String mine = ItemsText(p, obj, n, *itemProto, ind);
    // Both texts are made with the same item prototype and indentation, so equal items give equal
    // text. If a new instance has 2 items and this one has 0, the texts differ and an empty "< >"
    // block is written.
    if (n == protoCount && mine == ItemsText(p, proto, protoCount, *itemProto, ind)) return;
    FOut += ind + name + " = <\n" + mine + ind + ">\n";
  }

  // Renders the items into a buffer of their own by swapping FOut for an empty string, so that
  // WriteProps can be used unchanged. Collections inside items nest, since each call keeps its own
  // saved text.
  String ItemsText(const TPropInfo& p, TPersistent& obj, int count, TPersistent& itemProto, const String& ind) {
    String saved;
    std::swap(saved, FOut);
    // Puts the outer text back on a normal return and on an exception alike. The return value is
    // copied from FOut before the guard runs, so the caller gets the items' text.
    auto restore = TScopeGuard([&] { std::swap(saved, FOut); });
    for (int i = 0; i < count; ++i) {
      TPersistent* item = p.Item(obj, i);
      int level = p.ItemLevel(obj, *item);
      // Level 0 is written as plain "item", which the parser reads as 0; a deeper one carries its
      // number, as in "item 2".
      FOut += ind + "  item" + (level > 0 ? " " + std::to_string(level) : String()) + "\n";
      WriteProps(*item, itemProto, p.TypeName, "", ind + "    ", nullptr);
      FOut += ind + "  end\n";
    }
    return FOut;
  }

  String FOut = String(kHeader) + "\n";
};

// ---- parsing ---------------------------------------------------------------

enum TValueKind { vkString, vkList, vkCollection, vkSet, vkWord, vkNumber, vkColor };

// Declared ahead because values and items contain each other: a collection value holds items,
// whose properties hold values again.
struct TItemNode;
// Kind tells which of the other members is filled. The text is not yet converted, because only the
// builder knows the type of the property.
struct TValueNode {
  TValueKind Kind = vkWord;
  String Text;                      // string, word, number or colour text
  std::vector<String> Items;        // list lines, set members
  std::vector<TItemNode> Elements;  // collection items
};
// Path is the name as written, dots included; Line is where the property starts, even if its value
// runs over several lines.
struct TPropNode {
  String Path;
  int Line = 0;
  TValueNode Value;
};
struct TItemNode {
  int Level = 0;
  int Line = 0;
  std::vector<TPropNode> Props;
};
// Properties and children are kept in separate lists, each in text order, so how the two were
// interleaved in the text is lost.
struct TCompNode {
  String Name;
  String Class;
  int Line = 0;
  std::vector<TPropNode> Props;
  std::vector<TCompNode> Children;
};

// Recursive descent over lines. FLines holds views into the caller's text, which must outlive the
// parser; the nodes copy what they need into strings, so the finished tree does not depend on that
// text.
class TFormParser {
 public:
  TFormParser(const String& text, const String& file) : FFile(file) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == String::npos) nl = text.size();
      std::string_view line(text.data() + start, nl - start);
      // Lets files with CRLF line ends read the same as those with LF.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (nl == text.size() && line.empty() && !FLines.empty()) break;  // after the last newline
      FLines.push_back(line);
      if (nl == text.size()) break;
      start = nl + 1;
    }
  }

  // Only component blocks may stand at the top level; blank lines and comments are passed over by
  // NextLine. Text holding nothing else is an error, not an empty form.
  std::vector<TCompNode> Parse() {
    std::vector<TCompNode> out;
    bool any = false;
    while (NextLine()) {
      any = true;
      std::string_view l = Cur();
      if (!l.starts_with("component ")) Fail(FPos, "", "expected \"component Name: Class\"");
      out.push_back(ParseComponent());
    }
    if (!any) Fail(static_cast<int>(FLines.size()), "", "the form holds no component");
    return out;
  }

 private:
  [[noreturn]] void Fail(int line, const String& prop, const String& reason) {
    throw EFormError(FFile, line, prop, reason);
  }

  // Moves to the next line that is neither blank nor a comment; FPos is its
  // 1-based number.
  bool NextLine() {
    while (FNext < FLines.size()) {
      // FNext is the 0-based index of the next unread line, so after the increment it equals the
      // 1-based number of the line just taken.
      FPos = static_cast<int>(++FNext);
      std::string_view l = TrimView(FLines[FNext - 1]);
      if (l.empty() || l[0] == '#') continue;
      FCur = l;
      return true;
    }
    // At the end of the text the position stays on the last line, which is where errors such as a
    // missing "end" are reported.
    FPos = static_cast<int>(FLines.size());
    return false;
  }
  std::string_view Cur() const { return FCur; }
  static std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }

  // Expects the current line to be the "component" line and returns once the matching "end" has
  // been taken. Children are read by recursion, so each "end" closes the innermost open block.
  TCompNode ParseComponent() {
    TCompNode c;
    c.Line = FPos;
    // 10 is the length of "component ", a prefix both callers have checked, so substr cannot run
    // past the end.
    std::string_view rest = TrimView(Cur().substr(10));
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) Fail(FPos, "", "expected \"component Name: Class\"");
    c.Name = String(TrimView(rest.substr(0, colon)));
    c.Class = String(TrimView(rest.substr(colon + 1)));
    if (!IsIdent(c.Name)) Fail(FPos, "", "invalid component name \"" + c.Name + "\"");
    if (!IsIdent(c.Class)) Fail(FPos, "", "invalid class name \"" + c.Class + "\"");
    while (true) {
      if (!NextLine()) Fail(FPos, "", "the file ends inside component " + c.Name + " (missing \"end\")");
      std::string_view l = Cur();
      if (l == "end") return c;
      if (l.starts_with("component ")) c.Children.push_back(ParseComponent());
      else c.Props.push_back(ParseProperty());
    }
  }

  // The first character of the value decides its kind, or the whole value for the brackets of
  // lists and collections. Strings, lists and collections may take further lines, so the current
  // line can be a later one on return.
  TPropNode ParseProperty() {
    TPropNode p;
    // Taken now because a value of several lines moves FPos on; errors the builder finds later
    // then point at the property's name.
    p.Line = FPos;
    std::string_view l = Cur();
    // The first "=" separates name and value, so further ones inside a quoted string do no harm.
    size_t eq = l.find('=');
    if (eq == std::string_view::npos) Fail(FPos, "", "expected \"Property = value\"");
    p.Path = String(TrimView(l.substr(0, eq)));
    // Checks each part between dots: "Font.Size" gives "Font" and "Size". The bound is <= so that
    // a trailing dot, as in "Font.", yields an empty last part, which is refused.
    for (size_t s = 0, dot; s <= p.Path.size(); s = dot + 1) {
      dot = p.Path.find('.', s);
      if (dot == String::npos) dot = p.Path.size();
      if (!IsIdent(std::string_view(p.Path).substr(s, dot - s)))
        Fail(FPos, "", "invalid property name \"" + p.Path + "\"");
    }
    std::string_view v = TrimView(l.substr(eq + 1));
    if (v.empty()) Fail(FPos, p.Path, "missing value");
    TValueNode& val = p.Value;
    if (v[0] == '"') {
      val.Kind = vkString;
      val.Text = ParseStringWithContinuations(v, p.Path);
    } else if (v == "(" || v == "()") {
      val.Kind = vkList;
      if (v == "(") ParseList(val, p.Path);
    } else if (v == "<" || v == "<>") {
      val.Kind = vkCollection;
      if (v == "<") ParseCollection(val, p.Path);
    } else if (v[0] == '[') {
      val.Kind = vkSet;
      // This also refuses a lone "[", so the value has at least two characters when the brackets
      // are cut off below.
      if (v.back() != ']') Fail(FPos, p.Path, "a set must end with \"]\"");
      std::string_view inner = TrimView(v.substr(1, v.size() - 2));
      // "[a, b]" gives two members and "[]" none. The check at the end of the loop catches "[a,]",
      // which would otherwise pass as a set of one.
      while (!inner.empty()) {
        size_t comma = inner.find(',');
        std::string_view m = TrimView(inner.substr(0, comma));
        if (!IsIdent(m)) Fail(FPos, p.Path, "invalid set member \"" + String(m) + "\"");
        val.Items.emplace_back(m);
        if (comma == std::string_view::npos) break;
        inner = inner.substr(comma + 1);
        if (TrimView(inner).empty()) Fail(FPos, p.Path, "a set member is missing after \",\"");
      }
    } else if (v[0] == '$') {
      val.Kind = vkColor;
      val.Text = String(v.substr(1));
      // Eight hex digits at most fit 32 bits, so the conversion with stoul in Convert cannot
      // overflow.
      if (val.Text.empty() || val.Text.size() > 8 ||
          val.Text.find_first_not_of("0123456789abcdefABCDEF") != String::npos)
        Fail(FPos, p.Path, "invalid colour \"" + String(v) + "\"");
    } else if (v[0] == '-' || std::isdigit(static_cast<unsigned char>(v[0]))) {
      val.Kind = vkNumber;
      val.Text = String(v);
      // Twenty characters hold the longest negative 64-bit number, sign included. Only the form is
      // checked here; Convert checks the range.
      if (val.Text.size() > 20 || val.Text.find_first_not_of("0123456789", v[0] == '-' ? 1 : 0) != String::npos ||
          val.Text == "-")
        Fail(FPos, p.Path, "invalid number \"" + val.Text + "\"");
    } else if (IsIdent(v)) {
      // A bare word may turn out to be a Boolean, an enumeration member, a component or a method
      // name; the builder decides by the kind of the property.
      val.Kind = vkWord;
      val.Text = String(v);
    } else {
      // Only the first 40 bytes are quoted, to keep the message short.
      Fail(FPos, p.Path, "cannot read the value \"" + String(v.substr(0, 40)) + "\"");
    }
    return p;
  }

  // One quoted literal that must fill the rest of the line.
  void ParseLiteral(std::string_view v, const String& prop, String& out) {
    // Starts after the opening quote, which the callers have checked. Characters are appended to
    // out and never replace it, which is how continuation literals join up.
    size_t i = 1;
    while (true) {
      if (i >= v.size()) Fail(FPos, prop, "unterminated string");
      char c = v[i++];
      if (c == '"') break;
      if (c != '\\') {
        out += c;
      } else {
        if (i >= v.size()) Fail(FPos, prop, "unterminated string");
        char e = v[i++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case 'x': {
            // Both digits must be there before they are read; \x41 gives the letter A.
            if (i + 2 > v.size() || !std::isxdigit(static_cast<unsigned char>(v[i])) ||
                !std::isxdigit(static_cast<unsigned char>(v[i + 1])))
              Fail(FPos, prop, "invalid \\x escape");
            out += static_cast<char>(std::stoi(String(v.substr(i, 2)), nullptr, 16));
            i += 2;
            break;
          }
          default: Fail(FPos, prop, String("unknown escape \\") + e);
        }
      }
      // Tested after each character on the whole of out, so continued literals count together and
      // an overlong value stops early.
      if (out.size() > MaxFormValueBytes)
        Fail(FPos, prop, "value longer than " + std::to_string(MaxFormValueBytes) + " bytes");
    }
    // Only spaces and tabs may follow the closing quote; a "#" comment on the same line is refused
    // too.
    if (!TrimView(v.substr(i)).empty()) Fail(FPos, prop, "text after the closing quote");
  }

  // Joins literals on directly following lines into one value, the counterpart of the line breaks
  // AppendQuoted makes.
  String ParseStringWithContinuations(std::string_view v, const String& prop) {
    String out;
    ParseLiteral(v, prop, out);
    // Continuation lines start with a quote.
    while (FNext < FLines.size()) {
      // Looks at the next line without taking it, because it may belong to the next property.
      // NextLine would also skip blank lines and comments, whereas here either one ends the value.
      std::string_view n = TrimView(FLines[FNext]);
      if (n.empty() || n[0] != '"') break;
      FPos = static_cast<int>(++FNext);
      ParseLiteral(n, prop, out);
    }
    return out;
  }

  // Starts on the "(" line and takes lines up to the closing ")". Blank lines and comments in
  // between are skipped; an empty entry is written as "" and is kept.
  void ParseList(TValueNode& val, const String& prop) {
    while (true) {
      if (!NextLine()) Fail(FPos, prop, "the file ends inside a string list (missing \")\")");
      std::string_view l = Cur();
      if (l == ")") return;
      if (l[0] != '"') Fail(FPos, prop, "expected a quoted line or \")\"");
      String s;
      ParseLiteral(l, prop, s);
      val.Items.push_back(std::move(s));
    }
  }

  // Each item holds properties only, and ends with its own "end"; a collection inside an item is
  // read through ParseProperty again. Whether the levels fit together is checked later, in
  // ApplyCollection.
  void ParseCollection(TValueNode& val, const String& prop) {
    while (true) {
      if (!NextLine()) Fail(FPos, prop, "the file ends inside a collection (missing \">\")");
      std::string_view l = Cur();
      if (l == ">") return;
      if (l != "item" && !l.starts_with("item ")) Fail(FPos, prop, "expected \"item\" or \">\"");
      TItemNode item;
      item.Line = FPos;
      std::string_view lv = TrimView(l.substr(4));
      if (!lv.empty()) {
        // Six digits at most, so stoi below cannot overflow; signs are refused with the other
        // non-digits.
        if (lv.size() > 6 || lv.find_first_not_of("0123456789") != std::string_view::npos)
          Fail(FPos, prop, "invalid item level \"" + String(lv) + "\"");
        item.Level = std::stoi(String(lv));
      }
      while (true) {
        if (!NextLine()) Fail(FPos, prop, "the file ends inside an item (missing \"end\")");
        if (Cur() == "end") break;
        item.Props.push_back(ParseProperty());
      }
      val.Elements.push_back(std::move(item));
    }
  }

  String FFile;
  std::vector<std::string_view> FLines;
  size_t FNext = 0;
  int FPos = 0;
  std::string_view FCur;
};

// ---- building --------------------------------------------------------------

class TFormBuilder {
 public:
  // methods may be null, in which case a form that binds an event fails. The existing components
  // are the ones a form may update in place, and null entries among them are skipped.
  TFormBuilder(TComponent& root, const TFormMethods* methods, const String& file,
               const std::vector<TComponent*>& existing = {})
      : FRoot(root), FMethods(methods), FFile(file), FExisting(existing) {}

  // Works in phases: create components and set plain values, resolve references, apply deferred
  // values, then run Loaded. Pending entries point into nodes, so the tree must stay alive and
  // unchanged until this returns.
  std::vector<TComponent*> Build(const std::vector<TCompNode>& nodes) {
    // The new components belong to the root from the start (moving them
    // later would tell their neighbours they left, and references would be
    // dropped). Until the whole form is in place, an exception destroys
    // every top-level component made here, and with it what they own.
    TScopeGuard undo([&] {
      // Newest first, the reverse of the order in which they were made.
      for (auto it = FTop.rbegin(); it != FTop.rend(); ++it) delete *it;
      // Existing components belong to the caller and are not deleted; only their loading flag is
      // taken back.
      for (TComponent* e : FExisting)
        if (e) e->SetLoading(false);
    });
    for (const TCompNode& n : nodes) {
      // A top-level name that matches an existing component updates it instead of making a new
      // one. The result lists both sorts in the order of the text.
      if (TComponent* e = FindExisting(n.Name)) {
        ApplyToExisting(n, *e);
        FResult.push_back(e);
      } else {
        FResult.push_back(Create(n, FRoot));
      }
    }
    // Runs after the loop because a reference may name a component that stands further down in the
    // text.
    ResolveReferences();
    for (const TPending& d : FDeferred) Apply(d.Object, *d.Prop, d.Value, d.Path, d.Line, d.Owner);
    // Loaded, once per component, after the whole form is in place.
    for (auto& [c, line] : FCreated) {
      try {
        c->EndLoading();
      } catch (const EFormError&) {
        throw;
      } catch (const std::exception& e) {
        // A failure in Loaded has no property to blame, so it is reported on the line where the
        // component starts.
        throw EFormError(FFile, line, "", "component " + c->Name() + " failed to load: " + e.what());
      }
    }
    undo.Dismiss();
    return FResult;
  }

 private:
  // A value to be set in a later phase, with what is needed to do so and to report an error. Prop
  // and Value are borrowed pointers; Owner is null for collection items.
  struct TPending {
    TPersistent* Object;
    const TPropInfo* Prop;
    const TValueNode* Value;
    String Path;
    int Line;
    TComponent* Owner;
  };

  [[noreturn]] void Fail(int line, const String& prop, const String& reason) {
    throw EFormError(FFile, line, prop, reason);
  }

  TComponent* FindExisting(const String& name) const {
    for (TComponent* e : FExisting)
      if (e && SameText(e->Name(), name)) return e;
    return nullptr;
  }

  // What a form does not store is the default: an existing component first
  // gets the values a new one has (events stay: they are the program's).
  static void ResetToNew(TPersistent& obj, TPersistent& fresh, const String& cls) {
    // Follows both objects down through nested ones in step, as WriteProps does. References are
    // set to nil and collections emptied, for the form to fill in afterwards.
    for (const TPropInfo* p : PublishedProperties(cls)) {
      if (p->NotStored) continue;
      switch (p->Kind) {
        case pkClass:
        case pkFont: ResetToNew(*p->Object(obj), *p->Object(fresh), p->TypeName); continue;
        case pkCollection: p->ClearItems(obj); continue;
        case pkComponent:
          if (p->GetComponent(obj)) p->SetComponent(obj, nullptr);
          continue;
        case pkEvent: continue;
        default: break;
      }
      if (!p->Writable) continue;
      TPropValue v = p->Get(fresh);
      // Sets only what differs, so setters do not run for values that are already right.
      if (!(p->Get(obj) == v)) p->Set(obj, v);
    }
  }

  void ApplyToExisting(const TCompNode& n, TComponent& c) {
    // The class names must be equal; a component of a derived class does not count as a match.
    if (c.ClassName() != n.Class)
      Fail(n.Line, "", "component " + n.Name + " is a " + c.ClassName() + ", not a " + n.Class);
    const TComponentClass* cls = FindComponentClass(n.Class);
    if (!cls || !FindClassDescription(n.Class)) Fail(n.Line, "", "unknown class " + n.Class);
    // Entered by name before its properties are applied, so that other components of the form can
    // refer to it.
    FByName[LowerCase(n.Name)] = &c;
    // Set before the reset, so setters called from here on can see that the component is loading.
    // EndLoading clears the flag on success, the undo guard on failure.
    c.SetLoading(true);
    {
      // Lives only for this block, so the extra instance is gone before values from the form are
      // applied.
      std::unique_ptr<TComponent> fresh(cls->Create(nullptr));
      try {
        ResetToNew(c, *fresh, n.Class);
      } catch (const std::exception& e) {
        Fail(n.Line, "", "component " + n.Name + " cannot take the values of a new one: " + e.what());
      }
    }
    FCreated.emplace_back(&c, n.Line);
    ApplyAll(c, n.Class, n.Props, &c);
    for (const TCompNode& child : n.Children) Create(child, c);
  }

  TComponent* Create(const TCompNode& n, TComponent& owner) {
    const TComponentClass* cls = FindComponentClass(n.Class);
    if (!cls || !FindClassDescription(n.Class)) Fail(n.Line, "", "unknown class " + n.Class);
    String key = LowerCase(n.Name);
    // Names are unique over the whole form whatever the nesting: looked up among those read so
    // far, the root's own components and the existing ones. Case does not count among names
    // already read, so Button1 and button1 clash.
    if (FByName.count(key) || FRoot.FindComponent(n.Name) || FindExisting(n.Name))
      Fail(n.Line, "", "a component named " + n.Name + " already exists");
    TComponent* c = cls->Create(&owner);
    // Noted at once, so that a failure in the properties or children below still gets it deleted.
    // A child is not listed, since its owner destroys it and a second delete would follow.
    if (&owner == &FRoot) FTop.push_back(c);
    // Comes before the name and the properties, so that setters can tell loading from a change
    // made by the program.
    c->SetLoading(true);
    c->SetName(n.Name);
    FByName[key] = c;
    FCreated.emplace_back(c, n.Line);
    // All properties are set before the first child exists, even those that stand after a child in
    // the text.
    ApplyAll(*c, n.Class, n.Props, c);
    for (const TCompNode& child : n.Children) Create(child, *c);
    return c;
  }

  // Used for components and for collection items; for items comp is null, which makes Apply refuse
  // events.
  void ApplyAll(TPersistent& obj, const String& cls, const std::vector<TPropNode>& props, TComponent* comp) {
    for (const TPropNode& p : props) {
      // Walk the dotted path down the nested objects.
      TPersistent* target = &obj;
      String targetClass = cls;
      const TPropInfo* info = nullptr;
      size_t s = 0;
      while (true) {
        // A dotted name may itself be published (the flattened parts of a
        // record, such as Colors.GridLineColor).
        info = FindPublishedProperty(targetClass, p.Path.substr(s));
        if (info) break;
        size_t dot = p.Path.find('.', s);
        String part = p.Path.substr(s, dot == String::npos ? String::npos : dot - s);
        info = FindPublishedProperty(targetClass, part);
        if (!info) Fail(p.Line, p.Path, "unknown property of " + targetClass);
        if (dot == String::npos) break;
        if (info->Kind != pkClass && info->Kind != pkFont) Fail(p.Line, p.Path, part + " has no properties of its own");
        // A read-only reference (an item's parent) is not the object's own part.
        if (!info->Writable) Fail(p.Line, p.Path, "the property is read-only");
        target = info->Object(*target);
        // A nested object may be null; the form can set properties of one that exists but does not
        // create it.
        if (!target) Fail(p.Line, p.Path, part + " is not assigned");
        targetClass = info->TypeName;
        s = dot + 1;
      }
      // Deferred properties are only noted here and set by Build once the references are in place.
      if (info->Deferred) FDeferred.push_back(TPending{target, info, &p.Value, p.Path, p.Line, comp});
      else Apply(target, *info, &p.Value, p.Path, p.Line, comp);
    }
  }

  [[noreturn]] void WrongType(int line, const String& path, const TPropInfo& p) {
    Fail(line, path, "expected a value of type " + PropKindName(p.Kind));
  }

  // The position in Members serves as the enumeration value, or as the bit number in a set: the
  // third member gives 2. Upper and lower case must match.
  std::int64_t MemberIndex(const TPropInfo& p, const String& m, int line, const String& path) {
    for (size_t i = 0; i < p.Members.size(); ++i)
      if (p.Members[i] == m) return static_cast<std::int64_t>(i);
    Fail(line, path, "\"" + m + "\" is not a member of " + PropKindName(p.Kind) + " " + p.Name);
  }

  // Turns the text of a value into the type its property wants, and fails when the two do not go
  // together. References, events, collections and nested objects never get here, as Apply deals
  // with them first.
  TPropValue Convert(const TPropInfo& p, const TValueNode& v, int line, const String& path) {
    TPropValue out;
    switch (p.Kind) {
      case pkInteger:
        if (v.Kind != vkNumber) WrongType(line, path, p);
        try {
          out.Int = std::stoll(v.Text);
        } catch (const std::exception&) {
          Fail(line, path, "number out of range");
        }
        // Takes in both signed and unsigned 32-bit values: -1 and 4294967295 pass, 4294967296 does
        // not.
        if (out.Int < INT32_MIN || out.Int > static_cast<std::int64_t>(UINT32_MAX))
          Fail(line, path, "number out of range");
        break;
      case pkColor:
        if (v.Kind == vkColor) out.Int = static_cast<std::int64_t>(std::stoul(v.Text, nullptr, 16));
        else WrongType(line, path, p);
        break;
      case pkBoolean:
        if (v.Kind != vkWord || (v.Text != "True" && v.Text != "False")) WrongType(line, path, p);
        out.Int = v.Text == "True";
        break;
      case pkString:
        if (v.Kind != vkString) WrongType(line, path, p);
        out.Str = v.Text;
        break;
      case pkEnumeration:
        if (v.Kind != vkWord) WrongType(line, path, p);
        out.Int = MemberIndex(p, v.Text, line, path);
        break;
      case pkSet:
        if (v.Kind != vkSet) WrongType(line, path, p);
        for (const String& m : v.Items) {
          std::int64_t bit = MemberIndex(p, m, line, path);
          // Bit 62 is the highest allowed, which keeps the sign bit of the 64-bit value out of
          // use.
          if (bit >= 63) Fail(line, path, "set member out of range");
          // Members 0 and 2 give 1 | 4 = 5; naming a member twice changes nothing.
          out.Int |= std::int64_t{1} << bit;
        }
        break;
      case pkStringList:
        if (v.Kind != vkList) WrongType(line, path, p);
        out.Lines = v.Items;
        break;
      default: WrongType(line, path, p);
    }
    return out;
  }

  // Sets one value, or notes it for later if it is a reference. Exceptions thrown by setters are
  // turned into EFormError, so the user sees the file, line and property.
  void Apply(TPersistent* obj, const TPropInfo& p, const TValueNode* v, const String& path, int line,
             TComponent* comp) {
    try {
      switch (p.Kind) {
        case pkComponent:
          if (v->Kind != vkWord) WrongType(line, path, p);
          // The target may not have been created yet; ResolveReferences looks it up after the
          // whole tree has been built.
          FRefs.push_back(TPending{obj, &p, v, path, line, comp});
          return;
        case pkEvent: {
          if (v->Kind != vkWord) WrongType(line, path, p);
          // obj differs from comp when the path led into a nested object, and comp is null for
          // collection items.
          if (!comp || obj != comp) Fail(line, path, "events are bound on components only");
          const std::any* h = FMethods ? FMethods->Find(v->Text) : nullptr;
          if (!h) Fail(line, path, "no method named " + v->Text + " is bound");
          p.Bind(*obj, *h);
          // Keeps the method's name beside the handler, as WriteProps asks for it when the form is
          // saved. It is recorded after Bind, so a handler that Bind rejects with an exception
          // leaves no name behind.
          comp->SetBoundMethod(p.Name, v->Text);
          return;
        }
        case pkCollection: ApplyCollection(obj, p, *v, path, line); return;
        case pkClass:
        case pkFont:
          // Both cases are errors; a writable object gets the message that shows how to set its
          // parts.
          if (!p.Writable) Fail(line, path, "the property is read-only");
          Fail(line, path, "set the properties of " + p.Name + " one by one (" + p.Name + ".Name = ...)");
        default: break;
      }
      // Reached by simple values only; a collection returned above, so its items can be filled
      // even if the property is not writable.
      if (!p.Writable) Fail(line, path, "the property is read-only");
      p.Set(*obj, Convert(p, *v, line, path));
    } catch (const EFormError&) {
      // Already carries its position, perhaps that of an inner item, so it must not be wrapped
      // again by the handler below.
      throw;
    } catch (const std::exception& e) {
      Fail(line, path, e.what());
    }
  }

  void ApplyCollection(TPersistent* obj, const TPropInfo& p, const TValueNode& v, const String& path, int line) {
    if (v.Kind != vkCollection) WrongType(line, path, p);
    // The items in the text replace those present and are not added to them, so "<>" leaves the
    // collection empty.
    p.ClearItems(*obj);
    // Make every item first, so that an item's state that depends on its
    // children (expanded) is set once they exist.
    std::vector<TPersistent*> items;
    // Starting at -1 forces the first item to level 0. Levels 0, 1, 2, 0 are accepted, while 0, 2
    // fails because 2 is more than 0 + 1.
    int prev = -1;
    for (const TItemNode& it : v.Elements) {
      if (it.Level > prev + 1) Fail(it.Line, path, "item level " + std::to_string(it.Level) + " has no parent item");
      items.push_back(p.AddItem(*obj, it.Level));
      prev = it.Level;
    }
    // items and Elements run in parallel, one item made for each element.
    for (size_t i = 0; i < items.size(); ++i) ApplyAll(*items[i], p.TypeName, v.Elements[i].Props, nullptr);
  }

  // Names from the form come first, without regard to case; then the root is asked, so a form can
  // refer to components that were there before it was read.
  void ResolveReferences() {
    for (const TPending& r : FRefs) {
      TComponent* target = nullptr;
      // The word "nil" clears the reference and is not looked up as a name.
      if (r.Value->Text != "nil") {
        auto it = FByName.find(LowerCase(r.Value->Text));
        target = it != FByName.end() ? it->second : FRoot.FindComponent(r.Value->Text);
        if (!target) Fail(r.Line, r.Path, "no component named " + r.Value->Text);
      }
      try {
        r.Prop->SetComponent(*r.Object, target);
      } catch (const std::exception& e) {
        Fail(r.Line, r.Path, e.what());
      }
    }
  }

  TComponent& FRoot;
  const TFormMethods* FMethods;
  String FFile;
  // Keys are in lower case, so lookups must pass their name through LowerCase as well.
  std::unordered_map<String, TComponent*> FByName;
  std::vector<TComponent*> FExisting;
  std::vector<TComponent*> FTop;     // made here, owned by the root
  std::vector<TComponent*> FResult;  // the top-level components of the text
  // New and updated components with the lines they start on, in the order their Loaded will run.
  std::vector<std::pair<TComponent*, int>> FCreated;
  std::vector<TPending> FRefs;
  std::vector<TPending> FDeferred;
};

}  // namespace

// One writer serves the whole list, so the header appears once and the components follow in the
// order given.
String WriteFormText(const std::vector<TComponent*>& Components) {
  TFormWriter w;
  for (TComponent* c : Components) w.WriteComponent(*c, 0);
  return w.Text();
}

// The root itself is not written, only the named components it owns, so the text can be read into
// another root.
String WriteFormText(const TComponent& Root) {
  std::vector<TComponent*> named;
  for (int i = 0; i < Root.ComponentCount(); ++i)
    if (!Root.Components(i)->Name().empty()) named.push_back(Root.Components(i));
  return WriteFormText(named);
}

namespace {
// The text is made in full before the file is touched, so a form that cannot be written leaves an
// old file as it was.
void WriteTextToFile(const String& FileName, const std::function<String()>& make) {
  String text;
  try {
    text = make();
  } catch (const EFormError& e) {
    // Passes property and reason on singly, so the new message does not contain the old one with
    // its placeholder name.
    throw EFormError(FileName, 0, e.Property(), e.Reason());
  }
  String reason;
  if (!TryWriteWholeFile(FileName, text, reason)) throw EFormError(FileName, 0, "", "cannot write the file: " + reason);
}
}  // namespace

void WriteFormFile(const String& FileName, const TComponent& Root) {
  WriteTextToFile(FileName, [&] { return WriteFormText(Root); });
}

void WriteFormFile(const String& FileName, const std::vector<TComponent*>& Components) {
  WriteTextToFile(FileName, [&] { return WriteFormText(Components); });
}

std::vector<TComponent*> ReadFormTextInto(const String& Text, TComponent& Root,
                                          const std::vector<TComponent*>& Existing, const TFormMethods* Methods,
                                          const String& FileName) {
  // Parsing is complete before the builder touches Root, so a syntax error changes nothing there.
  // nodes is a local variable because the builder keeps pointers into it while it works.
  std::vector<TCompNode> nodes = TFormParser(Text, FileName).Parse();
  return TFormBuilder(Root, Methods, FileName, Existing).Build(nodes);
}

std::vector<TComponent*> ReadFormText(const String& Text, TComponent& Root, const TFormMethods* Methods,
                                      const String& FileName) {
  std::vector<TCompNode> nodes = TFormParser(Text, FileName).Parse();
  // Without existing components, a name that Root already has is an error and not an update.
  return TFormBuilder(Root, Methods, FileName).Build(nodes);
}

std::vector<TComponent*> ReadFormFile(const String& FileName, TComponent& Root, const TFormMethods* Methods) {
  String text, reason;
  if (!TryReadWholeFile(FileName, text, reason)) throw EFormError(FileName, 0, "", "cannot read the file: " + reason);
  return ReadFormText(text, Root, Methods, FileName);
}

}  // namespace holo
