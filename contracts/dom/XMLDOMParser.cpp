// The load pass: libexpat tokenizes (without its namespace mode, so attributes
// keep their order and xmlns declarations stay attributes) and the handlers
// below build the tree. The DOM itself checks that every prefix is declared.
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "contracts/dom/DOMImpl.h"
#include "contracts/framework/FileIO.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

constexpr std::size_t InternTextMax = 64;  // short white space is shared, not copied

bool IsWhiteSpace(std::string_view s) {
  constexpr std::uint64_t Spaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\r');
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u > ' ' || !((Spaces >> u) & 1)) return false;
  }
  return true;
}

// Character data of the text being read: expat hands it over in pieces
// (a line break is a piece of its own), gathered here until the text ends.
class TTextBuffer {
 public:
  void Append(const char* s, std::size_t n) {
    if (n > FCap - FSize) Grow(n);
    if (n == 1) FData[FSize] = *s;  // line breaks come one by one
    else std::memcpy(FData.get() + FSize, s, n);
    FSize += n;
  }
  std::string_view View() const noexcept { return {FData.get(), FSize}; }
  bool Empty() const noexcept { return FSize == 0; }
  void Clear() noexcept { FSize = 0; }

 private:
  void Grow(std::size_t n) {
    const std::size_t cap = std::max(FCap * 2, std::max<std::size_t>(FSize + n, 256));
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (FSize) std::memcpy(bigger.get(), FData.get(), FSize);
    FData = std::move(bigger);
    FCap = cap;
  }
  std::unique_ptr<char[]> FData;
  std::size_t FSize = 0;
  std::size_t FCap = 0;
};

}  // namespace

class TDOMBuilder {
 public:
  TDOMBuilder(IXMLDOMDocument* doc, TDOMStore* store, bool preserve, XML_Parser parser)
      : FDoc(doc),
        FStore(store),
        FParser(parser),
        FCurrent(doc),
        FCurrentLink(TDOMRegion::LinkOf(doc)),
        FPreserve(preserve) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &StartElement, &EndElement);
    XML_SetCharacterDataHandler(parser, &CharacterData);
    XML_SetCommentHandler(parser, &Comment);
    XML_SetProcessingInstructionHandler(parser, &ProcessingInstruction);
    XML_SetCdataSectionHandler(parser, &StartCData, &EndCData);
    XML_SetXmlDeclHandler(parser, &XmlDecl);
    XML_SetDoctypeDeclHandler(parser, &StartDoctype, &EndDoctype);
    XML_SetExternalEntityRefHandler(parser, &ExternalEntity);
    XML_SetSkippedEntityHandler(parser, &SkippedEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  bool FFailed = false;
  long FCode = 0;
  String FReason;
  long FLine = 0, FColumn = 0;
  long long FByte = 0;

 private:
  static TDOMBuilder& Of(void* data) { return *static_cast<TDOMBuilder*>(data); }

  void Fail(long code, String reason) {
    if (FFailed) return;
    FFailed = true;
    FCode = code;
    FReason = std::move(reason);
    FLine = static_cast<long>(XML_GetCurrentLineNumber(FParser));
    FColumn = static_cast<long>(XML_GetCurrentColumnNumber(FParser)) + 1;
    FByte = XML_GetCurrentByteIndex(FParser);
    XML_StopParser(FParser, XML_FALSE);
  }

  void Append(IXMLDOMNode* n) {
    n->FParent.FLink = FCurrentLink;
    TDOMImpl::ChainAppend(FCurrent->FFirst, n);
  }
  void Enter(IXMLDOMNode* n) noexcept {
    FCurrent = n;
    FCurrentLink = TDOMRegion::LinkOf(n);
  }

  void FlushText() {
    if (FText.Empty()) return;
    const std::string_view text = FText.View();
    const std::size_t n = text.size();
    // white space between tags repeats: the last run of each length is
    // compared first, and a match is white space without a scan
    const TDOMString* value = n <= InternTextMax ? FRecentSpace[n] : nullptr;
    bool space = value && TDOMStore::SameBytes(value->data(), text.data(), n);
    if (!space) {
      value = nullptr;
      space = IsWhiteSpace(text);
    }
    if (space && !FPreserve) {
      FText.Clear();
      return;
    }
    if (!value) value = space && n <= InternTextMax ? FRecentSpace[n] = FStore->Intern(text) : ShortValue(text);
    FText.Clear();
    IXMLDOMNode* t = TDOMImpl::NewNode(FDoc, NODE_TEXT);
    Append(t);
    t->FValue = value;
  }

  // Names as expat hands them out. A small cache keyed by the pointer and the
  // first two bytes comes first; expat does not promise that a pointer keeps
  // naming the same text, so a hit is confirmed byte by byte and the cache can
  // only save the hashing, never give a wrong name.
  const TDOMString* NameOf(const char* s) {
    const auto c0 = static_cast<unsigned char>(s[0]);
    const auto c1 = c0 ? static_cast<unsigned char>(s[1]) : 0u;
    const std::size_t slot =
        ((reinterpret_cast<std::uintptr_t>(s) >> 3) ^ (c0 * 31u) ^ (c1 * 131u)) & (NameCacheSize - 1);
    TCachedName& c = FNameCache[slot];
    if (c.at == s && c.name && SameName(s, c.name)) return c.name;
    const TDOMString* name = FStore->InternZ(s);
    c = TCachedName{s, name};
    return name;
  }
  static bool SameName(const char* s, const TDOMString* name) noexcept {
    // byte by byte: a shorter s ends at its NUL, which no name holds, so
    // nothing past its end is read
    const char* d = name->data();
    for (std::uint32_t i = 0; i < name->len; ++i)
      if (s[i] != d[i]) return false;
    return s[name->len] == '\0';
  }

  // Short values repeat (numbers, flags, kinds): one string serves every
  // node with the same value of up to 8 bytes while it stays in a small
  // cache keyed by its bytes; longer ones are made for their node. Strings
  // are never changed in place, so sharing them is safe.
  const TDOMString* ShortValue(std::string_view v) {
    const std::size_t n = v.size();
    if (n - 1 >= 8) return FStore->MakeString(v);  // the empty value (null) and long ones
    std::uint64_t word = 0;  // built in a register: bytes stored one by one and read as a word would stall
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(static_cast<unsigned char>(v[i])) << (8 * i);
    return CachedValue(v, word);
  }
  const TDOMString* ShortValue(const char* v) {
    // the first 9 bytes decide: a NUL within them ends a short value
    std::uint64_t word = 0;
    std::size_t n = 0;
    for (; n < 8 && v[n]; ++n) word |= std::uint64_t(static_cast<unsigned char>(v[n])) << (8 * n);
    if (n == 0) return nullptr;
    if (n == 8 && v[8]) return FStore->MakeString(v);
    return CachedValue(std::string_view(v, n), word);
  }
  const TDOMString* CachedValue(std::string_view v, std::uint64_t word) {
    const std::size_t n = v.size();
    const std::size_t slot = static_cast<std::size_t>(((word + n) * 0x9E3779B97F4A7C15ull) >> 56);
    TCachedValue& c = FValueCache[slot];
    if (c.value && c.word == word && c.value->len == n) return c.value;
    const TDOMString* s = FStore->MakeString(v);
    c = TCachedValue{word, s};
    return s;
  }

  bool Bound(std::string_view prefix) const {
    for (auto it = FBindings.rbegin(); it != FBindings.rend(); ++it)
      if (it->first == prefix) return true;
    return false;
  }

  void CheckPrefix(std::string_view name, bool element) {
    const std::string_view prefix = TDOMImpl::Prefix(name);
    if (prefix.empty() || prefix == "xml" || (!element && prefix == "xmlns")) return;
    if (prefix == "xmlns" || !Bound(prefix))
      Fail(XML_ERROR_UNBOUND_PREFIX, "undeclared namespace prefix \"" + String(prefix) + "\"");
  }

  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** atts) {
    TDOMBuilder& b = Of(data);
    b.FlushText();
    IXMLDOMNode* e = TDOMImpl::NewNode(b.FDoc, NODE_ELEMENT);
    b.Append(e);
    const TDOMString* elementName = b.NameOf(name);
    TDOMImpl::NameRef(e) = elementName;
    ++b.FDepth;
    const int specified = XML_GetSpecifiedAttributeCount(b.FParser);  // defaults from a DTD are left out
    // the interned names know whether they carry a prefix or declare one
    std::uint8_t prefixed = elementName->nameFlags & TDOMString::HasColonFlag;
    TNodeLink& attrs = TDOMImpl::AttrsRef(e);
    b.Enter(e);
    for (int i = 0; i < specified; i += 2) {
      IXMLDOMNode* a = TDOMImpl::NewNode(b.FDoc, NODE_ATTRIBUTE);
      a->FParent.FLink = b.FCurrentLink;
      TDOMImpl::ChainAppend(attrs, a);
      const TDOMString* attrName = b.NameOf(atts[i]);
      TDOMImpl::NameRef(a) = attrName;
      a->FValue = b.ShortValue(atts[i + 1]);
      if (attrName->nameFlags & TDOMString::XmlnsPrefixFlag)
        b.FBindings.emplace_back(attrName->view().substr(6), b.FDepth);
      else prefixed |= attrName->nameFlags & TDOMString::HasColonFlag;
    }
    if (prefixed) {
      b.CheckPrefix(TDOMImpl::Name(e), true);
      for (IXMLDOMNode* a = attrs; a && !b.FFailed; a = a->FNext) b.CheckPrefix(TDOMImpl::Name(a), false);
    }
  }

  static void XMLCALL EndElement(void* data, const XML_Char*) {
    TDOMBuilder& b = Of(data);
    b.FlushText();
    while (!b.FBindings.empty() && b.FBindings.back().second == b.FDepth) b.FBindings.pop_back();
    --b.FDepth;
    b.Enter(b.FCurrent->FParent);
  }

  static void XMLCALL CharacterData(void* data, const XML_Char* s, int len) {
    Of(data).FText.Append(s, static_cast<std::size_t>(len));
  }

  static void XMLCALL Comment(void* data, const XML_Char* text) {
    TDOMBuilder& b = Of(data);
    if (b.FInDoctype) {
      b.FSubset += "<!--";
      b.FSubset += text;
      b.FSubset += "-->";
      return;
    }
    b.FlushText();
    IXMLDOMNode* c = TDOMImpl::NewNode(b.FDoc, NODE_COMMENT);
    b.Append(c);
    c->FValue = b.FStore->MakeString(text);
  }

  static void XMLCALL ProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    TDOMBuilder& b = Of(data);
    if (b.FInDoctype) {
      b.FSubset += "<?";
      b.FSubset += target;
      if (*text) {
        b.FSubset += ' ';
        b.FSubset += text;
      }
      b.FSubset += "?>";
      return;
    }
    b.FlushText();
    IXMLDOMNode* p = TDOMImpl::NewNode(b.FDoc, NODE_PROCESSING_INSTRUCTION);
    b.Append(p);
    TDOMImpl::NameRef(p) = b.FStore->Intern(target);
    p->FValue = b.FStore->MakeString(text);
  }

  static void XMLCALL StartCData(void* data) {
    TDOMBuilder& b = Of(data);
    b.FlushText();
    b.FInCData = true;
  }

  static void XMLCALL EndCData(void* data) {
    TDOMBuilder& b = Of(data);
    IXMLDOMNode* c = TDOMImpl::NewNode(b.FDoc, NODE_CDATA_SECTION);
    b.Append(c);
    c->FValue = b.FStore->MakeString(b.FText.View());
    b.FText.Clear();
    b.FInCData = false;
  }

  static void XMLCALL XmlDecl(void* data, const XML_Char* version, const XML_Char* encoding, int standalone) {
    TDOMBuilder& b = Of(data);
    if (!version) return;  // a text declaration of an entity
    String value = String("version=\"") + version + "\"";
    if (encoding) value += String(" encoding=\"") + encoding + "\"";
    if (standalone >= 0) value += standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    IXMLDOMNode* p = TDOMImpl::NewNode(b.FDoc, NODE_PROCESSING_INSTRUCTION);
    b.Append(p);
    TDOMImpl::NameRef(p) = b.FStore->Intern("xml");
    p->FValue = b.FStore->MakeString(value);
  }

  static void XMLCALL StartDoctype(void* data, const XML_Char* name, const XML_Char* sysid, const XML_Char* pubid,
                                   int hasInternalSubset) {
    TDOMBuilder& b = Of(data);
    b.FInDoctype = true;
    // the raw internal subset reaches only the default handler; set it just for the DOCTYPE
    XML_SetDefaultHandlerExpand(b.FParser, &Default);
    b.FDoctypeName = name;
    b.FDoctypeIds.clear();
    if (pubid) b.FDoctypeIds = String("PUBLIC \"") + pubid + "\" \"" + (sysid ? sysid : "") + "\"";
    else if (sysid) b.FDoctypeIds = String("SYSTEM \"") + sysid + "\"";
    b.FHasSubset = hasInternalSubset != 0;
    b.FSubset.clear();
  }

  static void XMLCALL EndDoctype(void* data) {
    TDOMBuilder& b = Of(data);
    b.FInDoctype = false;
    XML_SetDefaultHandlerExpand(b.FParser, nullptr);
    String value = b.FDoctypeIds;
    if (b.FHasSubset) {
      // the subset's own brackets reach the default handler too; keep only what is between
      std::string_view s = b.FSubset;
      while (!s.empty() && (s.back() == ']' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      if (!value.empty()) value += ' ';
      value += "[";
      value += s;
      value += "]";
    }
    IXMLDOMNode* d = TDOMImpl::NewNode(b.FDoc, NODE_DOCUMENT_TYPE);
    b.Append(d);
    TDOMImpl::NameRef(d) = b.FStore->Intern(b.FDoctypeName);
    d->FValue = b.FStore->MakeString(value);
  }

  static void XMLCALL Default(void* data, const XML_Char* s, int len) {
    TDOMBuilder& b = Of(data);
    if (b.FInDoctype && b.FHasSubset) b.FSubset.append(s, static_cast<std::size_t>(len));
  }

  static int XMLCALL ExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;  // external entities are never read
  }

  static void XMLCALL SkippedEntity(void* data, const XML_Char* name, int isParameterEntity) {
    if (isParameterEntity) return;
    Of(data).Fail(XML_ERROR_UNDEFINED_ENTITY, "undefined entity \"&" + String(name) + ";\"");
  }

  IXMLDOMDocument* FDoc;
  TDOMStore* FStore;
  XML_Parser FParser;
  IXMLDOMNode* FCurrent;
  std::uint32_t FCurrentLink;  // FCurrent's link, for the parent links of its children
  bool FPreserve;
  bool FInCData = false;
  TTextBuffer FText;
  struct TCachedName {
    const char* at;
    const TDOMString* name;
  };
  static constexpr std::size_t NameCacheSize = 256;
  struct TCachedValue {
    std::uint64_t word;
    const TDOMString* value;
  };
  TCachedValue FValueCache[256] = {};
  const TDOMString* FRecentSpace[InternTextMax + 1] = {};  // by length
  TCachedName FNameCache[NameCacheSize] = {};
  std::vector<std::pair<std::string_view, std::size_t>> FBindings;
  std::size_t FDepth = 0;
  bool FInDoctype = false;
  bool FHasSubset = false;
  String FDoctypeName, FDoctypeIds, FSubset;
};

void TDOMImpl::CheckName(std::string_view name, const char* operation) {
  // ASCII by the rules of XML names; anything beyond ASCII is asked of the
  // parser itself, so that every name the DOM accepts loads again
  auto start = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
  };
  auto inner = [&](unsigned char c) { return start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
  bool ok = !name.empty() && start(static_cast<unsigned char>(name[0]));
  bool ascii = true;
  for (std::size_t i = 0; ok && i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    ok = i == 0 || inner(c);
    ascii = ascii && c < 0x80;
  }
  if (ok && !ascii) {
    const String probe = "<" + String(name) + "/>";
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) throw std::bad_alloc();
    ok = XML_Parse(parser, probe.data(), static_cast<int>(probe.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
  }
  if (!ok) throw EXMLDOMError(String(operation) + ": \"" + String(name) + "\" is not a valid XML name");
}

void TDOMImpl::SetParseError(IXMLDOMDocument* doc, long code, const String& reason) {
  IXMLDOMParseError* err = ParseErrorOf(doc);
  err->FErrorCode = code;
  err->FReason = reason;
  err->FLine = err->FLinepos = 0;
  err->FFilepos = 0;
}

IXMLDOMParseError* TDOMImpl::ParseErrorOf(IXMLDOMDocument* doc) {
  if (!doc->FParseError) {
    doc->FParseError = new IXMLDOMParseError();
    doc->FParseError->AddRef();
  }
  return doc->FParseError;
}

bool TDOMImpl::Load(IXMLDOMDocument* doc, std::string_view text, const char* encoding) {
  IXMLDOMParseError* err = TDOMImpl::ParseErrorOf(doc);
  err->FErrorCode = 0;
  err->FReason.clear();
  err->FLine = err->FLinepos = 0;
  err->FFilepos = 0;

  // the old content goes (referenced nodes live on, detached); a fresh store per load
  TDOMImpl::RemoveAllChildren(doc);
  TDOMStore* fresh = nullptr;
  try {
    fresh = TDOMStore::Create(doc);
  } catch (const std::bad_alloc&) {
    // the document keeps its old (now empty) store, never a freed one
    err->FErrorCode = XML_ERROR_NO_MEMORY;
    err->FReason = XML_ErrorString(XML_ERROR_NO_MEMORY);
    TDOMImpl::Touch(doc);
    return false;
  }
  doc->FStore->Abandon();
  doc->FStore = fresh;

  XML_Parser parser = XML_ParserCreate(encoding);
  if (!parser) {
    err->FErrorCode = XML_ERROR_NO_MEMORY;
    err->FReason = XML_ErrorString(XML_ERROR_NO_MEMORY);
    return false;
  }
  TScopeGuard freeParser([parser] { XML_ParserFree(parser); });
  bool ok = true;
  try {
    TDOMBuilder builder(doc, doc->FStore, doc->FPreserveWhiteSpace, parser);
    constexpr std::size_t Chunk = 1 << 20;
    std::size_t offset = 0;
    do {
      const std::size_t n = std::min(Chunk, text.size() - offset);
      const bool final = offset + n == text.size();
      if (XML_Parse(parser, text.data() + offset, static_cast<int>(n), final) != XML_STATUS_OK) {
        ok = false;
        break;
      }
      offset += n;
    } while (offset < text.size());
    if (builder.FFailed) {
      ok = false;
      err->FErrorCode = builder.FCode;
      err->FReason = builder.FReason;
      err->FLine = builder.FLine;
      err->FLinepos = builder.FColumn;
      err->FFilepos = builder.FByte;
    } else if (!ok) {
      const XML_Error code = XML_GetErrorCode(parser);
      err->FErrorCode = code;
      err->FReason = XML_ErrorString(code);
      err->FLine = static_cast<long>(XML_GetCurrentLineNumber(parser));
      err->FLinepos = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
      err->FFilepos = XML_GetCurrentByteIndex(parser);
    } else if (!doc->documentElement()) {
      ok = false;
      err->FErrorCode = XML_ERROR_NO_ELEMENTS;
      err->FReason = XML_ErrorString(XML_ERROR_NO_ELEMENTS);
      err->FLine = 1;
      err->FLinepos = 1;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
    err->FErrorCode = XML_ERROR_NO_MEMORY;
    err->FReason = XML_ErrorString(XML_ERROR_NO_MEMORY);
  }
  if (!ok) TDOMImpl::RemoveAllChildren(doc);
  TDOMImpl::Touch(doc);
  return ok;
}

bool TDOMImpl::Parse(IXMLDOMDocument* doc, std::string_view text) { return TDOMImpl::Load(doc, text, "UTF-8"); }

bool IXMLDOMDocument::loadXML(std::u16string_view text) { return TDOMImpl::Parse(this, WideToUTF8(text)); }

bool IXMLDOMDocument::loadXMLUTF8(std::string_view text) { return TDOMImpl::Parse(this, text); }

bool IXMLDOMDocument::load(const String& fileName) {
  // never throws: a file that cannot be read is reported like a parse error
  String text, reason;
  bool read = false;
  try {
    read = TryReadWholeFile(fileName, text, reason);
  } catch (const std::bad_alloc&) {
    reason = XML_ErrorString(XML_ERROR_NO_MEMORY);
  }
  if (!read) {
    TDOMImpl::Load(this, {}, nullptr);  // empties the document like any failed load
    TDOMImpl::SetParseError(this, -1, "cannot read the file \"" + fileName + "\": " + reason);
    return false;
  }
  return TDOMImpl::Load(this, text, nullptr);  // the file's own encoding declaration holds
}

}  // namespace holo
