// Loading speed and memory of the DOM against bare expat (tokenizing only,
// empty handlers, no tree) and pugixml (keeping comments and white-space
// text), on a generated markup-dense document of about 100 MB and on real
// files installed by system packages. White space is preserved throughout.
//
// HOLO_DOM_BENCH_MB sets the generated document's size (100 by default);
// HOLO_DOM_BENCH_PROFILE=1 only loads it once with bare expat and once with
// the DOM and exits, for instruction counting under callgrind.
//
// Ends with the figures for the generated document:
//   dom_over_bare_expat, dom_over_pugixml: time ratios, median of paired rounds
//   memory_over_pugixml, memory_over_input: heap bytes held by the built tree
//     (with the blocks of the DOM's node range)
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "bench/PairedRounds.h"
#include "contracts/dom/XMLDOM.h"

namespace {

using namespace holo;

std::string Generate(std::size_t target) {
  std::string s;
  s.reserve(target + 4096);
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated catalogue -->\n<catalog version=\"3\">\n";
  for (long sec = 0; s.size() < target; ++sec) {
    s += "  <section id=\"s" + std::to_string(sec) + "\" kind=\"k" + std::to_string(sec % 7) + "\">\n";
    s += "    <!-- section " + std::to_string(sec) + " -->\n";
    for (int i = 0; i < 40; ++i) {
      const std::string n = std::to_string(sec * 40 + i);
      s += "    <item id=\"i" + n + "\" type=\"t" + std::to_string(i % 9) + "\" price=\"" + std::to_string(i % 50) +
           ".25\">\n";
      s += "      <name>Item " + n + "</name>\n";
      s += "      <tag k=\"a\" v=\"" + std::to_string(i % 3) + "\"/><tag k=\"b\"/>\n";
      if (i % 4 == 0) s += "      <!-- note " + n + " &amp; more -->\n";
      s += "      <qty>" + std::to_string(i) + "</qty>\n";
      s += "    </item>\n";
    }
    s += "  </section>\n";
  }
  s += "</catalog>\n";
  return s;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Input {
  std::string name;
  std::string text;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

// ---------------------------------------------------------------- the three parsers

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}
void XMLCALL NoComment(void*, const XML_Char*) {}
void XMLCALL NoPI(void*, const XML_Char*, const XML_Char*) {}

bool BareExpat(const std::string& text) {
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetElementHandler(p, NoStart, NoEnd);
  XML_SetCharacterDataHandler(p, NoText);
  XML_SetCommentHandler(p, NoComment);
  XML_SetProcessingInstructionHandler(p, NoPI);
  constexpr std::size_t Chunk = 1 << 20;  // as the DOM feeds it
  bool ok = true;
  for (std::size_t off = 0; ok && off < text.size(); off += Chunk) {
    const std::size_t n = std::min(Chunk, text.size() - off);
    ok = XML_Parse(p, text.data() + off, static_cast<int>(n), off + n == text.size()) == XML_STATUS_OK;
  }
  XML_ParserFree(p);
  return ok;
}

IXMLDOMDocumentPtr Dom(const std::string& text) {
  IXMLDOMDocumentPtr doc = CoDOMDocument::Create();
  doc->SetpreserveWhiteSpace(true);
  if (!doc->loadXMLUTF8(text)) {
    std::fprintf(stderr, "DOM load failed: %s\n", WideToUTF8(doc->parseError()->reason()).c_str());
    std::abort();
  }
  return doc;
}

constexpr unsigned PugiFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata;

void Pugi(pugi::xml_document& doc, const std::string& text) {
  if (!doc.load_buffer(text.data(), text.size(), PugiFlags)) std::abort();
}

void BM_BareExpat(benchmark::State& state, const Input* in) {
  for (auto _ : state) benchmark::DoNotOptimize(BareExpat(in->text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->text.size()));
}

void BM_Dom(benchmark::State& state, const Input* in) {
  for (auto _ : state) {
    IXMLDOMDocumentPtr doc = Dom(in->text);
    state.PauseTiming();  // freeing is not part of the load
    doc = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->text.size()));
}

void BM_Pugixml(benchmark::State& state, const Input* in) {
  for (auto _ : state) {
    auto* doc = new pugi::xml_document();
    Pugi(*doc, in->text);
    state.PauseTiming();
    delete doc;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in->text.size()));
}

// ---------------------------------------------------------------- memory

// The heap, and the DOM's own address range, where its nodes live outside the heap.
std::size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd + TDOMRegion::BytesInUse();
}

struct Memory {
  double dom = 0, pugi = 0;
};

Memory MeasureMemory(const std::string& text) {
  Memory m;
  {
    const std::size_t before = HeapInUse();
    IXMLDOMDocumentPtr doc = Dom(text);
    m.dom = static_cast<double>(HeapInUse() - before);
  }
  {
    const std::size_t before = HeapInUse();
    pugi::xml_document doc;
    Pugi(doc, text);
    m.pugi = static_cast<double>(HeapInUse() - before);
  }
  return m;
}

// ---------------------------------------------------------------- paired rounds

// The machine is shared: each round times the three parsers back to back on
// the same text, in alternating order, and the figure is the median of the
// rounds' ratios, so load that drifts between rounds cancels out.
struct Ratios {
  double domOverExpat = 0, domOverPugi = 0;
};

Ratios PairedRounds(const std::string& text, int rounds) {
  std::vector<double> overExpat, overPugi;
  auto timeExpat = [&] { return bench::Seconds([&] { benchmark::DoNotOptimize(BareExpat(text)); }); };
  auto timeDom = [&] {
    IXMLDOMDocumentPtr doc;
    const double s = bench::Seconds([&] { doc = Dom(text); });
    doc = nullptr;  // freeing is not part of the load
    return s;
  };
  auto timePugi = [&] {
    auto* pdoc = new pugi::xml_document();
    const double s = bench::Seconds([&] { Pugi(*pdoc, text); });
    delete pdoc;
    return s;
  };
  for (int r = 0; r < rounds; ++r) {
    // the order alternates, so that what one parser leaves behind (freed
    // memory, caches) favours neither side of a ratio
    double expat, dom, pugi;
    if (r % 2 == 0) {
      expat = timeExpat();
      dom = timeDom();
      pugi = timePugi();
    } else {
      pugi = timePugi();
      dom = timeDom();
      expat = timeExpat();
    }
    overExpat.push_back(dom / expat);
    overPugi.push_back(dom / pugi);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {median(overExpat), median(overPugi)};
}

// ---------------------------------------------------------------- results

class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        FMedian[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto it = FMedian.find(name);
    return it == FMedian.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> FMedian;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 100;
  if (const char* mb = std::getenv("HOLO_DOM_BENCH_MB")) megabytes = std::max(1L, std::atol(mb));
  if (const char* profile = std::getenv("HOLO_DOM_BENCH_PROFILE"); profile && *profile == '1') {
    const std::string text = Generate(megabytes << 20);
    benchmark::DoNotOptimize(BareExpat(text));
    IXMLDOMDocumentPtr doc = Dom(text);
    return doc->documentElement() ? 0 : 1;
  }
  Inputs().push_back({"generated-" + std::to_string(megabytes) + "MB", Generate(megabytes << 20)});
  for (const char* path : {"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/vulkan/registry/vk.xml"}) {
    std::string text = ReadFile(path);
    if (text.empty()) {
      std::fprintf(stderr, "missing %s: run scripts/install-deps\n", path);
      return 1;
    }
    std::string name = path;
    Inputs().push_back({name.substr(name.rfind('/') + 1), std::move(text)});
  }
  for (const Input& in : Inputs()) {
    const bool big = in.text.size() > (10u << 20);
    for (auto [kind, fn] :
         {std::pair{"BareExpat", &BM_BareExpat}, std::pair{"Dom", &BM_Dom}, std::pair{"Pugixml", &BM_Pugixml}}) {
      auto* b = benchmark::RegisterBenchmark((std::string(kind) + "/" + in.name).c_str(), fn, &in);
      b->Unit(benchmark::kMillisecond)->Repetitions(big ? 3 : 5)->ReportAggregatesOnly(true);
      if (big) b->Iterations(1);
    }
  }
  benchmark::Initialize(&argc, argv);
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n");
  double figures[4] = {0, 0, 0, 0};
  for (const Input& in : Inputs()) {
    const double expat = reporter.Median("BareExpat/" + in.name);
    const double dom = reporter.Median("Dom/" + in.name);
    const double pugi = reporter.Median("Pugixml/" + in.name);
    const Memory m = MeasureMemory(in.text);
    IXMLDOMDocumentPtr doc = Dom(in.text);
    std::printf("%-24s input %7.1f MB  dom %7.1f MB (own count %7.1f MB)  pugixml %7.1f MB  "
                "time dom/expat %.2f  dom/pugixml %.2f\n",
                in.name.c_str(), in.text.size() / 1048576.0, m.dom / 1048576.0, doc->MemoryUsage() / 1048576.0,
                m.pugi / 1048576.0, expat > 0 ? dom / expat : 0, pugi > 0 ? dom / pugi : 0);
    const Ratios paired = PairedRounds(in.text, &in == &Inputs().front() ? 7 : 21);
    std::printf("%-24s paired rounds: dom/expat %.3f  dom/pugixml %.3f\n", in.name.c_str(), paired.domOverExpat,
                paired.domOverPugi);
    if (&in == &Inputs().front()) {
      figures[0] = paired.domOverExpat;
      figures[1] = paired.domOverPugi;
      figures[2] = m.dom / m.pugi;
      figures[3] = m.dom / static_cast<double>(in.text.size());
    }
  }
  std::printf("figure: dom_over_bare_expat = %.3f\n", figures[0]);
  std::printf("figure: dom_over_pugixml = %.3f\n", figures[1]);
  std::printf("figure: memory_over_pugixml = %.3f\n", figures[2]);
  std::printf("figure: memory_over_input = %.3f\n", figures[3]);
  return 0;
}
