// A node record of any bytes, through link selection, every report layout,
// the data files and the reset: the Default entry always fills exactly its
// 76 columns, every layout keeps its line count, a name never breaks a
// data file's line or markup, and a reset changes only offsets 117-292 of
// its record.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "host/node_file.h"
#include "memory_env.h"
#include "open_file.h"
#include "report/csv_report.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/link_filter.h"
#include "report/report_writer.h"

namespace {

size_t countOf(const std::string& text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  if (size < 512 + 2) return 0;
  FuzzInput input(data, size);
  NodeRecord record;
  std::memcpy(record.bytes.data(), input.take(512).data(), 512);
  uint8_t options = input.byte();
  uint8_t period = input.byte();
  std::string link(input.rest().substr(0, 36));

  MemoryEnv env;
  env.directories.insert(".");
  if (std::optional<LinkFilter> filter = classifyLinkText(link)) nodeSelected(*filter, record);

  for (ReportLayout layout : {ReportLayout::Default, ReportLayout::Long, ReportLayout::All}) {
    ReportOptions reporting;
    reporting.includeEmpty = options & 1;
    reporting.onlyEmpty = (options >> 1) & 1;
    reporting.layout = layout;
    reporting.period = static_cast<ReportPeriod>(1u << (period % 8));
    BufferedFile report(openFile(env, "./r", OpenMode::Create, Share::Any));
    StampTimes stamps(env.clock());
    ReportTotals totals;
    if (nodeListed(reporting, record)) writeNodeEntry(report, record, stamps, reporting, totals);
    if (!report.flush().ok()) std::abort();
    std::string text = env.text("./r");
    if (text.empty()) continue;
    // A name's control bytes are blanks in the report: its line ends are
    // the entry's own.
    const size_t lines = countOf(text, '\n');
    switch (layout) {
      case ReportLayout::Default:
        // Whatever the name holds, the entry has 76 columns of text.
        if (text.size() != 77 || text[0] != '\n') std::abort();
        break;
      case ReportLayout::Long:
        if (lines != 3) std::abort();
        if (text.compare(text.size() - 77, 77, "\n" + std::string(76, '\xC4')) != 0) std::abort();
        break;
      case ReportLayout::All:
        if (lines != 10) std::abort();
        break;
    }
  }

  // The data files: a CSV row ends in its one CRLF, a JSON node is one line
  // without control bytes, an HTML row is one line whose name has no markup.
  {
    DataReportContext context;
    context.options.layout = (options & 4) ? ReportLayout::All : ReportLayout::Default;
    context.options.period = static_cast<ReportPeriod>(1u << (period % 8));
    BufferedFile out(openFile(env, "./d", OpenMode::Create, Share::Any));
    NodeRecord nameless = record;
    std::memset(nameless.bytes.data() + kNameOffset, 0, kNameWidth);
    // What one node adds to a data file, written afresh.
    auto written = [&](std::string_view kind, const NodeRecord& node) {
      env.files.erase("./d");
      BufferedFile out(openFile(env, "./d", OpenMode::Create, Share::Any));
      std::unique_ptr<DataReport> report;
      if (kind == "csv") report = std::make_unique<CsvReport>(out, env.clock(), context);
      if (kind == "json") report = std::make_unique<JsonReport>(out, env.clock(), context);
      if (kind == "html") report = std::make_unique<HtmlReport>(out, env.clock(), context);
      report->node(node);
      if (!out.flush().ok()) std::abort();
      return env.text("./d");
    };
    const size_t rows = context.options.layout == ReportLayout::All ? 8 : 1;
    for (std::string_view kind : {std::string_view("csv"), std::string_view("json"), std::string_view("html")}) {
      const std::string text = written(kind, record);
      const std::string reference = written(kind, nameless);
      size_t controls = 0;
      for (char c : text) controls += static_cast<unsigned char>(c) < 0x20;
      if (kind == "csv" && (controls != 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) std::abort();
      if (kind == "json" && (controls != 1 || text[0] != '\n')) std::abort();
      if (kind == "html" && (controls != rows || countOf(text, '<') != countOf(reference, '<') ||
                             countOf(text, '>') != countOf(reference, '>'))) {
        std::abort();
      }
    }
    // The whole page: its data element holds the node's entry and no
    // markup character, whatever the name, and ends where it was ended.
    env.files.erase("./d");
    {
      BufferedFile page(openFile(env, "./d", OpenMode::Create, Share::Any));
      HtmlReport report(page, env.clock(), context);
      report.begin();
      report.node(record);
      report.end();
      if (!page.flush().ok()) std::abort();
    }
    const std::string page = env.text("./d");
    const std::string open = "<script type=\"application/json\" id=\"data\">";
    const size_t dataAt = page.find(open);
    const size_t end = page.find("</script>", dataAt);
    if (dataAt == std::string::npos || end == std::string::npos || page.rfind("\n]}", end) + 3 != end) std::abort();
    for (size_t i = dataAt + open.size(); i < end; ++i) {
      if (page[i] == '<' || page[i] == '>' || page[i] == '&') std::abort();
    }
  }

  // The reset, in a node file with a fragment behind the record.
  std::string before(reinterpret_cast<const char*>(record.bytes.data()), 512);
  env.files["./nd"] = std::make_shared<std::string>(before + "fragment");
  NodeFile nodeFile(openFile(env, "./nd", OpenMode::ReadWrite, Share::DenyWrite));
  NodeRecord read;
  bool found = false;
  if (!nodeFile.readRecord(read, found).ok() || !found) std::abort();
  env.fakeClock.seconds = 0xFFFFFFFFu;
  if (!resetNodeStatistics(read, nodeFile, env.clock()).ok()) std::abort();
  if (!nodeFile.sync().ok()) std::abort();  // the blocks are on disk after it
  const std::string& after = *env.files["./nd"];
  if (after.size() != 520 || after.compare(512, 8, "fragment") != 0) std::abort();
  for (size_t i = 0; i < 512; ++i) {
    bool stamp = (i >= 189 && i < 193) || (i >= 277 && i < 281);
    if (i < 117 || i > 292) {
      if (after[i] != before[i]) std::abort();
    } else if (after[i] != (stamp ? '\xFF' : '\0')) {
      std::abort();
    }
  }
  return 0;
}
