// IXMLDOMDocument::load on paths that cannot be read: never an exception,
// always a parse error that names the file and the reason, and the document
// left empty as after any failed load.
#include <sys/stat.h>

#include "tests/dom/DomTestSupport.h"
#include "tests/support/FileFaults.h"

namespace holo::testing {
namespace {

using holo::testing::TScratchDir;

// Calls load with a missing path, a directory, a path whose reads fail and a device, and requires
// a false result, a parse error and an emptied document each time. Every table row builds its path
// from the test's own scratch directory, and the same document must then load a good file. A file
// without read permission is tested apart, under RunUnprivileged.
struct TLoadCase {
  const char* Name;
  std::string (*Make)(const TScratchDir& dir);
  const char* Reason;
};

const TLoadCase kCases[] = {
    {"Missing", [](const TScratchDir& d) { return d / "missing.xml"; }, "No such file"},
    {"Folder", [](const TScratchDir& d) { return d.Path(); }, "directory"},
    {"ReadFailsAfterOpen", [](const TScratchDir&) { return std::string(holo::testing::kOpensButFailsToRead); },
     "Input/output error"},
    {"Device", [](const TScratchDir&) { return std::string("/dev/zero"); }, "not a regular file"},
};

class UnreadableXmlFile : public DomTest, public ::testing::WithParamInterface<TLoadCase> {};

TEST_P(UnreadableXmlFile, ReportsThroughParseErrorAndLeavesTheDocumentEmpty) {
  TScratchDir dir;
  const std::string path = GetParam().Make(dir);
  // Starts with a tree in place, so the emptiness checks below show that the failed load removed
  // it.
  IXMLDOMDocumentPtr doc = Parse("<old><child/></old>");
  // Preset to true, so a load that throws before assigning also fails the next check.
  bool loaded = true;
  EXPECT_NO_THROW(loaded = doc->load(path));
  EXPECT_FALSE(loaded);
  EXPECT_NE(doc->parseError()->errorCode(), 0);
  const String reason = U(doc->parseError()->reason());
  EXPECT_NE(reason.find(path), String::npos) << reason;
  EXPECT_NE(reason.find(GetParam().Reason), String::npos) << reason;
  EXPECT_FALSE(doc->documentElement());
  EXPECT_FALSE(doc->hasChildNodes());
  // the document works as before afterwards
  const std::string good = dir / "good.xml";
  holo::testing::WriteFile(good, "<a b=\"1\"/>");
  ASSERT_TRUE(doc->load(good)) << U(doc->parseError()->reason());
  EXPECT_EQ(doc->parseError()->errorCode(), 0);
  EXPECT_EQ(U(doc->documentElement()->nodeName()), "a");
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableXmlFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(XmlFileLoad, FileWithoutReadPermissionIsAParseError) {
  TScratchDir dir;
  const std::string path = dir / "secret.xml";
  holo::testing::WriteFile(path, "<secret/>");
  // Mode 0200 leaves the owner write access only. The superuser is not held back by these bits,
  // hence the unprivileged run.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  EXPECT_TRUE(holo::testing::RunUnprivileged([&] {
    IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
    bool loaded = true;
    try {
      loaded = doc->load(path);
    } catch (...) {
      // An exception counts as failure: false reaches the outer EXPECT_TRUE.
      return false;
    }
    return !loaded && !doc->documentElement() &&
           U(doc->parseError()->reason()).find("Permission denied") != String::npos;
  }));
}

}  // namespace
}  // namespace holo::testing
