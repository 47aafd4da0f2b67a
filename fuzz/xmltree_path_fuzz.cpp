// libFuzzer target: path lookup. The first line of the input is a path
// expression, the rest a document (a fixed one when it does not load).
// FindNode either raises the selection's error for a bad expression or
// returns nothing or a row that shows the node the expression selects; the
// tree stays sound and every row's DOM node leads back to that row.
#include <string>

#include "fuzz/FuzzEntry.h"
#include "xmltree/XMLTree.h"

HOLO_FUZZ_TARGET(XmlTreePathFuzz) {
  using namespace holo;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string path = eol == std::string::npos ? input : input.substr(0, eol);
  const std::string text = eol == std::string::npos ? std::string() : input.substr(eol + 1);
  TXMLTree tree;
  try {
    tree.SetXml(text);
  } catch (const EXMLParseError&) {
  }
  if (tree.GetCleared())
    tree.SetXml("<list a=\"1\"><item id=\"0\"/><item id=\"1\"><x/><!--c--></item><other b=\"2\">t</other></list>");
  const bool validate = size % 2 == 1, expand = size % 3 == 1;
  PHoloNode row = nullptr;
  IXMLDOMNodePtr selected;
  try {
    selected = tree.GetXmlDoc()->selectSingleNode(UTF8ToWide(path));
    row = tree.FindNode(path, validate, expand);
  } catch (const EXMLDOMError&) {
    return 0;
  }
  HOLO_FUZZ_CHECK(tree.UpdateCount() == 0);
  if (row) HOLO_FUZZ_CHECK(selected && tree.GetData(row)->XmlNode.get() == selected.get());
  // with both flags the element and attribute rows are always found
  if (selected && (selected->nodeType() == NODE_ELEMENT || selected->nodeType() == NODE_ATTRIBUTE))
    HOLO_FUZZ_CHECK(tree.FindNode(selected, true, true) != nullptr);
  tree.FullExpand();
  for (PHoloNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    const IXMLDOMNodePtr& x = tree.GetData(n)->XmlNode;
    PHoloNode back = tree.FindNode(x, false, false);
    const bool addressable = x->nodeType() == NODE_ELEMENT || x->nodeType() == NODE_ATTRIBUTE;
    HOLO_FUZZ_CHECK(back == (addressable ? n : nullptr));
  }
  return 0;
}
