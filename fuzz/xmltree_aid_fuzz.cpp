// libFuzzer target: the namespace aid plus the load. The first line of the
// input lists prefixes (separated by blanks); the rest is XML text. Whatever
// the text, the control either loads it or raises a parse error whose
// position lies inside the caller's text, with document and tree unchanged;
// a text that loads gives back, through Xml, a text without the aid's
// declarations that loads again to the same document.
#include <string>

#include "contracts/framework/StringList.h"
#include "fuzz/FuzzEntry.h"
#include "xmltree/XMLTree.h"
#include "xmltree/XmlNamespaceAid.h"

HOLO_FUZZ_TARGET(XmlTreeAidFuzz) {
  using namespace holo;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string head = eol == std::string::npos ? std::string() : input.substr(0, eol);
  const std::string text = eol == std::string::npos ? input : input.substr(eol + 1);
  std::vector<String> prefixes;
  for (std::size_t i = 0; i < head.size();) {
    const std::size_t j = std::min(head.find(' ', i), head.size());
    if (j > i) prefixes.push_back(head.substr(i, j - i));
    i = j + 1;
  }
  // the scanner alone, both ways (the sanitizers watch every read); the
  // aid's own declarations come out again
  String once = text;
  TNamespaceAidEdit edit;
  CorrectNamespaceText(once, prefixes, false, &edit);
  for (std::size_t i = 0; i <= once.size(); i += 7) HOLO_FUZZ_CHECK(MapAidOffset(edit, i) <= text.size());
  String removed = once;
  CorrectNamespaceText(removed, prefixes, true);
  (void)StripDummyDeclarations(text, prefixes);
  (void)StripDummyDeclarations(once, prefixes);

  TXMLTree tree;
  TStringList list;
  for (const String& p : prefixes) list.Add(p);
  if (head != "-") tree.GetXmlNamespaces();  // "-" alone: the aid stays off
  if (!prefixes.empty()) tree.SetXmlNamespaces(&list);
  tree.SetXml("<kept/>");
  try {
    tree.SetXml(text);
  } catch (const EXMLParseError& e) {
    HOLO_FUZZ_CHECK(tree.GetXml().find("<kept/>") != String::npos);
    int lines = 0, lastColumn = 0;
    LineAndColumnAt(text, text.size(), lines, lastColumn);
    HOLO_FUZZ_CHECK(e.Line() >= 0 && e.Line() <= lines);
    HOLO_FUZZ_CHECK(e.Column() >= 0);
    return 0;
  }
  if (tree.GetCleared()) return 0;
  tree.FullExpand();
  const String xml = tree.GetXml();
  if (!tree.HasXmlNamespaces()) HOLO_FUZZ_CHECK(xml == tree.GetXmlDoc()->xmlUTF8());
  // what Xml produced loads again, with the same prefixes, to the same text
  TXMLTree again;
  if (tree.HasXmlNamespaces()) again.GetXmlNamespaces()->Assign(tree.GetXmlNamespaces());
  try {
    again.SetXml(xml);
  } catch (const EXMLParseError&) {
    HOLO_FUZZ_CHECK(!"the control's own text must load again");
  }
  HOLO_FUZZ_CHECK(again.GetXml() == xml);
  return 0;
}
