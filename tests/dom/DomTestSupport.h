#pragma once
// Shared helpers of the DOM tests: loading from UTF-8 literals, and a fixture
// that fails a test which leaves any DOM node alive behind it.
#include <gtest/gtest.h>

#include <string>

#include "contracts/dom/XMLDOM.h"

namespace holo::testing {

inline WideString W(std::string_view s) { return UTF8ToWide(s); }
inline String U(const WideString& s) { return WideToUTF8(s); }

inline IXMLDOMDocumentPtr Parse(std::string_view text, bool preserve = true) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(preserve);
  EXPECT_TRUE(doc->loadXML(W(text))) << text << "\n" << U(doc->parseError()->reason());
  return doc;
}

class DomTest : public ::testing::Test {
 protected:
  void SetUp() override { FLiveBefore = IXMLDOMNode::LiveNodeCount(); }
  void TearDown() override {
    EXPECT_EQ(IXMLDOMNode::LiveNodeCount(), FLiveBefore) << "DOM nodes left alive by the test";
  }

 private:
  std::size_t FLiveBefore = 0;
};

}  // namespace holo::testing
