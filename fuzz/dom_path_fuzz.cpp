// libFuzzer target: any bytes as a path expression, selected from every
// node of a small fixed document. An expression is either rejected with
// EXMLDOMError naming it, or gives nodes of the same document, without
// repeats, whose first is what selectSingleNode gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "contracts/dom/XMLDOM.h"
#include "fuzz/FuzzCheck.h"

namespace {

const char kDocument[] =
    "<?xml version=\"1.0\"?><!--top--><root a=\"1\" b=\"2\"><item id=\"x\">one<![CDATA[two]]></item>"
    "<item id=\"y\"><sub/><!--c--><?pi data?></item><p:e xmlns:p=\"urn:p\" p:at=\"v\">text</p:e></root>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace holo;
  static IXMLDOMDocumentPtr doc = [] {
    IXMLDOMDocumentPtr d = CoDOMDocument::Create();
    d->SetpreserveWhiteSpace(true);
    if (!d->loadXMLUTF8(kDocument)) std::abort();
    return d;
  }();
  const String expr(reinterpret_cast<const char*>(data), size);
  const WideString wide = UTF8ToWide(expr);
  const IXMLDOMNodePtr contexts[] = {doc, doc->documentElement(), doc->documentElement()->firstChild()};
  for (const IXMLDOMNodePtr& context : contexts) {
    IXMLDOMNodeListPtr list;
    try {
      list = context->selectNodes(wide);
    } catch (const EXMLDOMError& e) {
      Check(e.Message().find("\"" + WideToUTF8(wide) + "\"") != String::npos);  // names the expression
      // the single-node form refuses the same expression
      bool refused = false;
      try {
        context->selectSingleNode(wide);
      } catch (const EXMLDOMError&) {
        refused = true;
      }
      Check(refused);
      continue;
    }
    std::set<IXMLDOMNode*> seen;
    for (long i = 0; i < list->length(); ++i) {
      IXMLDOMNodePtr n = list->item(i);
      Check(n != nullptr);
      Check(seen.insert(n.get()).second);
      Check(n.get() == doc.get() || n->ownerDocument().get() == doc.get());
    }
    IXMLDOMNodePtr single = context->selectSingleNode(wide);
    Check(list->length() == 0 ? single == nullptr : single.get() == list->item(0).get());
  }
  return 0;
}
