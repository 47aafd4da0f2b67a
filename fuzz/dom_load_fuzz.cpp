// libFuzzer target: any bytes through the loader; a document that loads must
// write text that loads again to the same text, and select without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contracts/dom/XMLDOM.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace holo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(size % 2 == 0);
  if (!doc->loadXMLUTF8(text)) return 0;
  const String written = doc->xmlUTF8();
  IXMLDOMDocumentPtr again = CoDOMDocument::Create();
  again->SetpreserveWhiteSpace(true);
  if (!again->loadXMLUTF8(written) || again->xmlUTF8() != written) std::abort();
  try {
    doc->selectNodes(u"*/node()/@*/..");
    IXMLDOMNodePtr copy = doc->documentElement()->cloneNode(true);
    doc->documentElement()->appendChild(copy);
  } catch (const EXMLDOMError&) {}
  return 0;
}
