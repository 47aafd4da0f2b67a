// The seed corpora of the XML tree's fuzz targets, run as ordinary tests:
// every file through the target's entry, which aborts on a broken property.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

int XmlTreeAidFuzz(const std::uint8_t* data, std::size_t size);
int XmlTreePathFuzz(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

int RunCorpus(const char* folder, int (*target)(const std::uint8_t*, std::size_t)) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::path(HOLO_SOURCE_DIR) / "fuzz" / "corpus" / folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++n;
  }
  return n;
}

TEST(XMLTreeFuzzCorpus, NamespaceAidAndLoad) { EXPECT_GE(RunCorpus("xmltree_aid", XmlTreeAidFuzz), 10); }

TEST(XMLTreeFuzzCorpus, PathLookup) { EXPECT_GE(RunCorpus("xmltree_path", XmlTreePathFuzz), 7); }

}  // namespace
