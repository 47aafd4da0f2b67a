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

constexpr std::size_t kInternTextMax = 64;  // short white space is shared, not copied

bool IsWhiteSpace(std::string_view s) {
  constexpr std::uint64_t kSpaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\r');
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u > ' ' || !((kSpaces >> u) & 1)) return false;
  }
  return true;
}

// Character data of the text being read: expat hands it over in pieces
// (a line break is a piece of its own), gathered here until the text ends.
class TTextBuffer {
 public:
  void Append(const char* s, std::size_t n) {
    if (n > cap_ - size_) Grow(n);
    if (n == 1) data_[size_] = *s;  // line breaks come one by one
    else std::memcpy(data_.get() + size_, s, n);
    size_ += n;
  }
  std::string_view View() const noexcept { return {data_.get(), size_}; }
  bool Empty() const noexcept { return size_ == 0; }
  void Clear() noexcept { size_ = 0; }

 private:
  void Grow(std::size_t n) {
    const std::size_t cap = std::max(cap_ * 2, std::max<std::size_t>(size_ + n, 256));
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    cap_ = cap;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace

class TDOMBuilder {
 public:
  TDOMBuilder(IXMLDOMDocument* doc, TDOMStore* store, bool preserve, XML_Parser parser)
      : doc_(doc), store_(store), parser_(parser), current_(doc), preserve_(preserve) {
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

  bool failed_ = false;
  long code_ = 0;
  String reason_;
  long line_ = 0, column_ = 0;
  long long byte_ = 0;

 private:
  static TDOMBuilder& Of(void* data) { return *static_cast<TDOMBuilder*>(data); }

  void Fail(long code, String reason) {
    if (failed_) return;
    failed_ = true;
    code_ = code;
    reason_ = std::move(reason);
    line_ = static_cast<long>(XML_GetCurrentLineNumber(parser_));
    column_ = static_cast<long>(XML_GetCurrentColumnNumber(parser_)) + 1;
    byte_ = XML_GetCurrentByteIndex(parser_);
    XML_StopParser(parser_, XML_FALSE);
  }

  void Append(IXMLDOMNode* n) {
    n->parent_ = current_;
    TDOMImpl::ChainAppend(current_->first_, n);
  }

  void FlushText() {
    if (text_.Empty()) return;
    const std::string_view text = text_.View();
    const std::size_t n = text.size();
    // white space between tags repeats: the last run of each length is
    // compared first, and a match is white space without a scan
    const TDOMString* value = n <= kInternTextMax ? recentSpace_[n] : nullptr;
    bool space = value && TDOMStore::SameBytes(value->data(), text.data(), n);
    if (!space) {
      value = nullptr;
      space = IsWhiteSpace(text);
    }
    if (space && !preserve_) {
      text_.Clear();
      return;
    }
    if (!value) value = space && n <= kInternTextMax ? recentSpace_[n] = store_->Intern(text) : store_->MakeString(text);
    text_.Clear();
    IXMLDOMNode* t = TDOMImpl::NewNode(doc_, NODE_TEXT);
    Append(t);
    t->value_ = value;
  }

  // Names as expat hands them out. A small cache keyed by the pointer and the
  // first two bytes comes first; expat does not promise that a pointer keeps
  // naming the same text, so a hit is confirmed byte by byte and the cache can
  // only save the hashing, never give a wrong name.
  const TDOMString* NameOf(const char* s) {
    const auto c0 = static_cast<unsigned char>(s[0]);
    const auto c1 = c0 ? static_cast<unsigned char>(s[1]) : 0u;
    const std::size_t slot =
        ((reinterpret_cast<std::uintptr_t>(s) >> 3) ^ (c0 * 31u) ^ (c1 * 131u)) & (kNameCacheSize - 1);
    TCachedName& c = nameCache_[slot];
    if (c.at == s && c.name && SameName(s, c.name)) return c.name;
    const TDOMString* name = store_->InternZ(s);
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

  bool Bound(std::string_view prefix) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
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
    IXMLDOMNode* e = TDOMImpl::NewNode(b.doc_, NODE_ELEMENT);
    b.Append(e);
    const TDOMString* elementName = b.NameOf(name);
    e->name_ = elementName;
    ++b.depth_;
    const int specified = XML_GetSpecifiedAttributeCount(b.parser_);  // defaults from a DTD are left out
    // the interned names know whether they carry a prefix or declare one
    std::uint8_t prefixed = elementName->nameFlags & TDOMString::kHasColon;
    IXMLDOMNode*& attrs = TDOMImpl::AttrsRef(e);
    for (int i = 0; i < specified; i += 2) {
      IXMLDOMNode* a = TDOMImpl::NewNode(b.doc_, NODE_ATTRIBUTE);
      a->parent_ = e;
      TDOMImpl::ChainAppend(attrs, a);
      const TDOMString* attrName = b.NameOf(atts[i]);
      a->name_ = attrName;
      a->value_ = b.store_->MakeString(atts[i + 1]);
      if (attrName->nameFlags & TDOMString::kXmlnsPrefix) b.bindings_.emplace_back(attrName->view().substr(6), b.depth_);
      else prefixed |= attrName->nameFlags & TDOMString::kHasColon;
    }
    b.current_ = e;
    if (prefixed) {
      b.CheckPrefix(TDOMImpl::Name(e), true);
      for (IXMLDOMNode* a = attrs; a && !b.failed_; a = a->next_) b.CheckPrefix(TDOMImpl::Name(a), false);
    }
  }

  static void XMLCALL EndElement(void* data, const XML_Char*) {
    TDOMBuilder& b = Of(data);
    b.FlushText();
    while (!b.bindings_.empty() && b.bindings_.back().second == b.depth_) b.bindings_.pop_back();
    --b.depth_;
    b.current_ = b.current_->parent_;
  }

  static void XMLCALL CharacterData(void* data, const XML_Char* s, int len) {
    Of(data).text_.Append(s, static_cast<std::size_t>(len));
  }

  static void XMLCALL Comment(void* data, const XML_Char* text) {
    TDOMBuilder& b = Of(data);
    if (b.inDoctype_) {
      b.subset_ += "<!--";
      b.subset_ += text;
      b.subset_ += "-->";
      return;
    }
    b.FlushText();
    IXMLDOMNode* c = TDOMImpl::NewNode(b.doc_, NODE_COMMENT);
    b.Append(c);
    c->value_ = b.store_->MakeString(text);
  }

  static void XMLCALL ProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    TDOMBuilder& b = Of(data);
    if (b.inDoctype_) {
      b.subset_ += "<?";
      b.subset_ += target;
      if (*text) {
        b.subset_ += ' ';
        b.subset_ += text;
      }
      b.subset_ += "?>";
      return;
    }
    b.FlushText();
    IXMLDOMNode* p = TDOMImpl::NewNode(b.doc_, NODE_PROCESSING_INSTRUCTION);
    b.Append(p);
    p->name_ = b.store_->Intern(target);
    p->value_ = b.store_->MakeString(text);
  }

  static void XMLCALL StartCData(void* data) {
    TDOMBuilder& b = Of(data);
    b.FlushText();
    b.inCData_ = true;
  }

  static void XMLCALL EndCData(void* data) {
    TDOMBuilder& b = Of(data);
    IXMLDOMNode* c = TDOMImpl::NewNode(b.doc_, NODE_CDATA_SECTION);
    b.Append(c);
    c->value_ = b.store_->MakeString(b.text_.View());
    b.text_.Clear();
    b.inCData_ = false;
  }

  static void XMLCALL XmlDecl(void* data, const XML_Char* version, const XML_Char* encoding, int standalone) {
    TDOMBuilder& b = Of(data);
    if (!version) return;  // a text declaration of an entity
    String value = String("version=\"") + version + "\"";
    if (encoding) value += String(" encoding=\"") + encoding + "\"";
    if (standalone >= 0) value += standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    IXMLDOMNode* p = TDOMImpl::NewNode(b.doc_, NODE_PROCESSING_INSTRUCTION);
    b.Append(p);
    p->name_ = b.store_->Intern("xml");
    p->value_ = b.store_->MakeString(value);
  }

  static void XMLCALL StartDoctype(void* data, const XML_Char* name, const XML_Char* sysid,
                                   const XML_Char* pubid, int hasInternalSubset) {
    TDOMBuilder& b = Of(data);
    b.inDoctype_ = true;
    // the raw internal subset reaches only the default handler; set it just for the DOCTYPE
    XML_SetDefaultHandlerExpand(b.parser_, &Default);
    b.doctypeName_ = name;
    b.doctypeIds_.clear();
    if (pubid) b.doctypeIds_ = String("PUBLIC \"") + pubid + "\" \"" + (sysid ? sysid : "") + "\"";
    else if (sysid) b.doctypeIds_ = String("SYSTEM \"") + sysid + "\"";
    b.hasSubset_ = hasInternalSubset != 0;
    b.subset_.clear();
  }

  static void XMLCALL EndDoctype(void* data) {
    TDOMBuilder& b = Of(data);
    b.inDoctype_ = false;
    XML_SetDefaultHandlerExpand(b.parser_, nullptr);
    String value = b.doctypeIds_;
    if (b.hasSubset_) {
      // the subset's own brackets reach the default handler too; keep only what is between
      std::string_view s = b.subset_;
      while (!s.empty() && (s.back() == ']' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      if (!value.empty()) value += ' ';
      value += "[";
      value += s;
      value += "]";
    }
    IXMLDOMNode* d = TDOMImpl::NewNode(b.doc_, NODE_DOCUMENT_TYPE);
    b.Append(d);
    d->name_ = b.store_->Intern(b.doctypeName_);
    d->value_ = b.store_->MakeString(value);
  }

  static void XMLCALL Default(void* data, const XML_Char* s, int len) {
    TDOMBuilder& b = Of(data);
    if (b.inDoctype_ && b.hasSubset_) b.subset_.append(s, static_cast<std::size_t>(len));
  }

  static int XMLCALL ExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                    const XML_Char*) {
    return XML_STATUS_ERROR;  // external entities are never read
  }

  static void XMLCALL SkippedEntity(void* data, const XML_Char* name, int isParameterEntity) {
    if (isParameterEntity) return;
    Of(data).Fail(XML_ERROR_UNDEFINED_ENTITY, "undefined entity \"&" + String(name) + ";\"");
  }

  IXMLDOMDocument* doc_;
  TDOMStore* store_;
  XML_Parser parser_;
  IXMLDOMNode* current_;
  bool preserve_;
  bool inCData_ = false;
  TTextBuffer text_;
  struct TCachedName {
    const char* at;
    const TDOMString* name;
  };
  static constexpr std::size_t kNameCacheSize = 256;
  const TDOMString* recentSpace_[kInternTextMax + 1] = {};  // by length
  TCachedName nameCache_[kNameCacheSize] = {};
  std::vector<std::pair<std::string_view, std::size_t>> bindings_;
  std::size_t depth_ = 0;
  bool inDoctype_ = false;
  bool hasSubset_ = false;
  String doctypeName_, doctypeIds_, subset_;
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
  err->errorCode_ = code;
  err->reason_ = reason;
  err->line_ = err->linepos_ = 0;
  err->filepos_ = 0;
}

IXMLDOMParseError* TDOMImpl::ParseErrorOf(IXMLDOMDocument* doc) {
  if (!doc->parseError_) {
    doc->parseError_ = new IXMLDOMParseError();
    doc->parseError_->AddRef();
  }
  return doc->parseError_;
}


bool TDOMImpl::Load(IXMLDOMDocument* doc, std::string_view text, const char* encoding) {
    IXMLDOMParseError* err = TDOMImpl::ParseErrorOf(doc);
    err->errorCode_ = 0;
    err->reason_.clear();
    err->line_ = err->linepos_ = 0;
    err->filepos_ = 0;

    // the old content goes (referenced nodes live on, detached); a fresh store per load
    TDOMImpl::RemoveAllChildren(doc);
    TDOMStore* fresh = nullptr;
    try {
      fresh = TDOMStore::Create(doc);
    } catch (const std::bad_alloc&) {
      // the document keeps its old (now empty) store, never a freed one
      err->errorCode_ = XML_ERROR_NO_MEMORY;
      err->reason_ = XML_ErrorString(XML_ERROR_NO_MEMORY);
      TDOMImpl::Touch(doc);
      return false;
    }
    doc->store_->Abandon();
    doc->store_ = fresh;

    XML_Parser parser = XML_ParserCreate(encoding);
    if (!parser) {
      err->errorCode_ = XML_ERROR_NO_MEMORY;
      err->reason_ = XML_ErrorString(XML_ERROR_NO_MEMORY);
      return false;
    }
    TScopeGuard freeParser([parser] { XML_ParserFree(parser); });
    bool ok = true;
    try {
      TDOMBuilder builder(doc, doc->store_, doc->preserveWhiteSpace_, parser);
      constexpr std::size_t kChunk = 1 << 20;
      std::size_t offset = 0;
      do {
        const std::size_t n = std::min(kChunk, text.size() - offset);
        const bool final = offset + n == text.size();
        if (XML_Parse(parser, text.data() + offset, static_cast<int>(n), final) != XML_STATUS_OK) {
          ok = false;
          break;
        }
        offset += n;
      } while (offset < text.size());
      if (builder.failed_) {
        ok = false;
        err->errorCode_ = builder.code_;
        err->reason_ = builder.reason_;
        err->line_ = builder.line_;
        err->linepos_ = builder.column_;
        err->filepos_ = builder.byte_;
      } else if (!ok) {
        const XML_Error code = XML_GetErrorCode(parser);
        err->errorCode_ = code;
        err->reason_ = XML_ErrorString(code);
        err->line_ = static_cast<long>(XML_GetCurrentLineNumber(parser));
        err->linepos_ = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
        err->filepos_ = XML_GetCurrentByteIndex(parser);
      } else if (!doc->documentElement()) {
        ok = false;
        err->errorCode_ = XML_ERROR_NO_ELEMENTS;
        err->reason_ = XML_ErrorString(XML_ERROR_NO_ELEMENTS);
        err->line_ = 1;
        err->linepos_ = 1;
      }
    } catch (const std::bad_alloc&) {
      ok = false;
      err->errorCode_ = XML_ERROR_NO_MEMORY;
      err->reason_ = XML_ErrorString(XML_ERROR_NO_MEMORY);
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
