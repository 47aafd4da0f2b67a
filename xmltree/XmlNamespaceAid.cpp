// The namespace aid's scanner. It never tokenizes XML content: it reads the
// prolog (declaration, processing instructions, comments, document type with
// its internal subset) to find the root start tag, and reads start tags as a
// name followed by name="value" pairs in either quote, which is all it needs
// to put declarations in or take them out without touching anything else.
#include "xmltree/XmlNamespaceAid.h"

#include <algorithm>

#include "contracts/dom/XMLDOM.h"

namespace holo {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool StartsWith(const String& s, std::size_t pos, std::string_view what) {
  return s.size() - std::min(pos, s.size()) >= what.size() && s.compare(pos, what.size(), what) == 0;
}

// One attribute of a start tag: [Blank, End) is the attribute with the one
// blank before it; the raw value text with its quotes is [Equals, End).
struct TRawAttribute {
  std::size_t Blank = 0, NameStart = 0, NameEnd = 0, End = 0;
};

struct TStartTag {
  std::vector<TRawAttribute> Attributes;
  std::size_t Close = 0;  // index of the closing ">"
  bool Empty = false;     // "/>"
};

bool IsNameChar(char c) {
  return !IsBlank(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

// Reads the start tag that opens at Text[Lt] == '<'. False when it does not end.
bool ReadStartTag(const String& Text, std::size_t Lt, TStartTag& Tag) {
  std::size_t i = Lt + 1;
  while (i < Text.size() && IsNameChar(Text[i])) ++i;
  for (;;) {
    const std::size_t blankStart = i;
    while (i < Text.size() && IsBlank(Text[i])) ++i;
    if (i >= Text.size()) return false;
    if (Text[i] == '>') {
      Tag.Close = i;
      Tag.Empty = false;
      return true;
    }
    if (Text[i] == '/') {
      if (i + 1 < Text.size() && Text[i + 1] == '>') {
        Tag.Close = i + 1;
        Tag.Empty = true;
        return true;
      }
      return false;
    }
    TRawAttribute a;
    a.Blank = i > blankStart ? i - 1 : i;
    a.NameStart = i;
    while (i < Text.size() && IsNameChar(Text[i])) ++i;
    a.NameEnd = i;
    if (a.NameEnd == a.NameStart) return false;
    while (i < Text.size() && IsBlank(Text[i])) ++i;
    if (i >= Text.size() || Text[i] != '=') return false;
    ++i;
    while (i < Text.size() && IsBlank(Text[i])) ++i;
    if (i >= Text.size() || (Text[i] != '"' && Text[i] != '\'')) return false;
    const std::size_t close = Text.find(Text[i], i + 1);
    if (close == String::npos) return false;
    i = close + 1;
    a.End = i;
    Tag.Attributes.push_back(a);
  }
}

// The index after markup that opens at Pos and ends with Terminator; npos when it does not end.
std::size_t SkipTo(const String& Text, std::size_t Pos, std::string_view Terminator) {
  const std::size_t e = Text.find(Terminator, Pos);
  return e == String::npos ? e : e + Terminator.size();
}

// After a "<!" declaration (document type): quotes and the internal subset
// in brackets are passed over, comments inside the subset too.
std::size_t SkipDeclaration(const String& Text, std::size_t Pos) {
  int depth = 0;
  for (std::size_t i = Pos + 2; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '"' || c == '\'') {
      i = Text.find(c, i + 1);
      if (i == String::npos) return i;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (depth > 0 && StartsWith(Text, i, "<!--")) {
      i = Text.find("-->", i + 4);
      if (i == String::npos) return i;
      i += 2;
    } else if (c == '>' && depth <= 0) {
      return i + 1;
    }
  }
  return String::npos;
}

// The '<' of the root start tag, npos when the prolog does not lead to one.
std::size_t FindRootTag(const String& Text) {
  std::size_t i = 0;
  while (i < Text.size()) {
    while (i < Text.size() && IsBlank(Text[i])) ++i;
    if (i >= Text.size() || Text[i] != '<') return String::npos;
    if (StartsWith(Text, i, "<?")) {
      i = SkipTo(Text, i + 2, "?>");
    } else if (StartsWith(Text, i, "<!--")) {
      i = SkipTo(Text, i + 4, "-->");
    } else if (StartsWith(Text, i, "<!")) {
      i = SkipDeclaration(Text, i);
    } else if (i + 1 < Text.size() && IsNameChar(Text[i + 1])) {
      return i;
    } else {
      return String::npos;
    }
    if (i == String::npos) return i;
  }
  return String::npos;
}

bool IsDummyValue(const String& Text, const TRawAttribute& A) {
  return A.End - A.NameEnd == 8 && Text.compare(A.NameEnd, 8, "=\"dummy\"") == 0;
}

// A prefix the aid can declare: an XML name without a colon, and not one of
// the reserved prefixes. Anything else, declared, would make every text
// unreadable.
bool IsDeclarablePrefix(const String& P) {
  if (P.empty() || P == "xml" || P == "xmlns") return false;
  bool ascii = true;
  for (std::size_t i = 0; i < P.size(); ++i) {
    const auto c = static_cast<unsigned char>(P[i]);
    ascii = ascii && c < 0x80;
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    const bool inner = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!(i == 0 ? start : inner)) return false;
  }
  if (ascii) return true;
  // beyond ASCII the parser knows which characters make names
  IXMLDOMDocumentPtr probe = CoDOMDocument::Create();
  return IsValidUTF8(P) && probe->loadXMLUTF8("<" + P + ":a xmlns:" + P + "=\"dummy\"/>");
}

void Record(TNamespaceAidEdit* Edit, std::size_t Pos, std::size_t Removed, std::size_t Inserted) {
  if (Edit) Edit->Steps.push_back({Pos, Removed, Inserted});
}

}  // namespace

void CorrectNamespaceText(String& Text, const std::vector<String>& Prefixes, bool RemoveOnly,
                          TNamespaceAidEdit* Edit) {
  // a byte order mark goes with the declaration: the text is UTF-8 either way
  if (!RemoveOnly && StartsWith(Text, 0, "\xEF\xBB\xBF")) {
    Text.erase(0, 3);
    Record(Edit, 0, 3, 0);
  }
  // the leading XML declaration (only that: another processing instruction is content)
  if (StartsWith(Text, 0, "<?xml") && Text.size() > 5 && (IsBlank(Text[5]) || Text[5] == '?')) {
    std::size_t end = SkipTo(Text, 5, "?>");
    if (end != String::npos) {
      while (end < Text.size() && static_cast<unsigned char>(Text[end]) <= 32) ++end;
      Text.erase(0, end);
      Record(Edit, 0, end, 0);
    }
  }
  const std::size_t lt = FindRootTag(Text);
  if (lt == String::npos) return;
  TStartTag tag;
  if (!ReadStartTag(Text, lt, tag)) return;
  // dummies at the front of the root's namespace declarations; the first
  // declaration that is not one ends the removal
  for (bool again = true; again;) {
    again = false;
    for (const TRawAttribute& a : tag.Attributes) {
      if (!StartsWith(Text, a.NameStart, "xmlns:")) continue;
      if (!IsDummyValue(Text, a)) break;
      Text.erase(a.Blank, a.End - a.Blank);
      Record(Edit, a.Blank, a.End - a.Blank, 0);
      tag = TStartTag{};
      ReadStartTag(Text, lt, tag);
      again = true;
      break;
    }
  }
  if (RemoveOnly) return;
  String declarations;
  std::vector<String> declared;  // prefixes the root tag declares already
  for (const TRawAttribute& a : tag.Attributes)
    if (StartsWith(Text, a.NameStart, "xmlns:")) declared.push_back(Text.substr(a.NameStart + 6, a.NameEnd - a.NameStart - 6));
  for (const String& p : Prefixes) {
    const String prefix = Trim(p);
    // an entry that is no prefix would make every text unreadable, a second
    // declaration of a prefix too (the control's own text keeps a dummy after a real one)
    if (!IsDeclarablePrefix(prefix) || std::find(declared.begin(), declared.end(), prefix) != declared.end())
      continue;
    declared.push_back(prefix);
    declarations += " xmlns:" + prefix + "=\"dummy\"";
  }
  const std::size_t at = tag.Empty ? tag.Close - 1 : tag.Close;
  Text.insert(at, declarations);
  Record(Edit, at, 0, declarations.size());
  const std::string_view head(NamespaceAidHead);
  Text.insert(0, head);
  Record(Edit, 0, 0, head.size());
}

String StripDummyDeclarations(const String& Text, const std::vector<String>& Prefixes) {
  std::vector<String> names;
  for (const String& p : Prefixes) {
    const String prefix = Trim(p);
    if (!prefix.empty()) names.push_back("xmlns:" + prefix);
  }
  if (names.empty()) return Text;
  String out;
  out.reserve(Text.size());
  std::size_t copied = 0;  // Text[0, copied) is in out
  std::size_t i = 0;
  while ((i = Text.find('<', i)) != String::npos) {
    std::size_t next;
    if (StartsWith(Text, i, "<!--")) next = SkipTo(Text, i + 4, "-->");
    else if (StartsWith(Text, i, "<![CDATA[")) next = SkipTo(Text, i + 9, "]]>");
    else if (StartsWith(Text, i, "<?")) next = SkipTo(Text, i + 2, "?>");
    else if (StartsWith(Text, i, "<!")) next = SkipDeclaration(Text, i);
    else if (StartsWith(Text, i, "</")) next = SkipTo(Text, i + 2, ">");
    else {
      TStartTag tag;
      if (!ReadStartTag(Text, i, tag)) break;
      for (const TRawAttribute& a : tag.Attributes) {
        const std::string_view name(Text.data() + a.NameStart, a.NameEnd - a.NameStart);
        if (IsDummyValue(Text, a) && std::find(names.begin(), names.end(), name) != names.end()) {
          out.append(Text, copied, a.Blank - copied);
          copied = a.End;
        }
      }
      next = tag.Close + 1;
    }
    if (next == String::npos) break;
    i = next;
  }
  out.append(Text, copied, String::npos);
  return out;
}

std::size_t MapAidOffset(const TNamespaceAidEdit& Edit, std::size_t Offset) {
  for (auto s = Edit.Steps.rbegin(); s != Edit.Steps.rend(); ++s) {
    if (Offset < s->Pos) continue;
    if (Offset < s->Pos + s->Inserted) Offset = s->Pos;
    else Offset = Offset - s->Inserted + s->Removed;
  }
  return Offset;
}

void LineAndColumnAt(const String& Text, std::size_t Offset, int& Line, int& Column) {
  Offset = std::min(Offset, Text.size());
  Line = 0;
  Column = 0;
  for (std::size_t i = 0; i < Offset; ++i) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) {
      ++Line;
      Column = 0;
    } else if (c == '\r') {
      // the LF that follows ends the line
    } else if ((c & 0xC0) != 0x80) {
      ++Column;  // one per character, not per byte
    }
  }
}

}  // namespace holo
