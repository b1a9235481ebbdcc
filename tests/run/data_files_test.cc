#include "run/data_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chunked_file.h"
#include "host/node_file.h"
#include "host/output_guard.h"
#include "report/csv_report.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "sample_host.h"
#include "test_support.h"

namespace quorix {
namespace {

// The data files are formatted and written on threads of their own: with
// many more nodes than the batches between the threads hold, each file
// still has every node, in file order, exactly as a report written
// straight into its file has them; whether the node file is read ahead
// (the records handed over where they lie in its buffers, those that
// straddle two reads too) or not (the records copied), and with every
// other node listed.
TEST(DataFiles, ThreadedFilesHoldEveryNodeInOrder) {
  TempDir dir;
  Env& env = systemEnv();
  const std::vector<sample::Node> nodes = sample::sampleHost("/x").nodes;
  std::vector<NodeRecord> records;
  for (int i = 0; i < 5000; ++i) {
    sample::Node node = nodes[static_cast<size_t>(i) % nodes.size()];
    node.address.node = static_cast<uint16_t>(i);
    node.in.messages[0] = static_cast<uint32_t>(i) * 7;
    NodeRecord record = sample::nodeRecord(node);
    for (size_t at = kReportedBytes; at < kNodeRecordSize; ++at) record.bytes[at] = static_cast<uint8_t>(at * 7 + i);
    records.push_back(record);
  }
  auto fileBytes = std::make_shared<std::string>();
  for (const NodeRecord& record : records)
    fileBytes->append(reinterpret_cast<const char*>(record.bytes.data()), kNodeRecordSize);
  DataReportContext context;
  context.options.layout = ReportLayout::All;
  context.madeAt = 1766413536u;
  for (const bool ahead : {true, false}) {
    for (const size_t listedEvery : {size_t{1}, size_t{2}}) {
      SCOPED_TRACE(std::string(ahead ? "read ahead" : "read plainly") + ", every " + std::to_string(listedEvery));
      DataFiles files;
      const std::string csv = dir.path() + "/n.csv", json = dir.path() + "/n.json", html = dir.path() + "/n.html";
      OutputGuard guard(env);
      files.open(
          env,
          {{DataFormat::Csv, "--csv", csv}, {DataFormat::Json, "--json", json}, {DataFormat::Html, "--html", html}},
          guard, context);
      ASSERT_FALSE(files.empty());
      // Reads of 1000 bytes: most buffers end within a record.
      NodeFile nodeFile(std::make_unique<ChunkedFile>(fileBytes, 1000));
      if (ahead) nodeFile.readAhead();
      std::vector<NodeRecord> listed;
      for (size_t r = 0;; ++r) {
        const uint8_t* bytes = nullptr;
        ASSERT_TRUE(nodeFile.nextRecord(bytes).ok());
        if (bytes == nullptr) break;
        EXPECT_EQ(ahead, nodeFile.recordBuffer() != 0);
        if (r % listedEvery != 0) continue;
        files.node(RecordView(bytes), nodeFile);
        listed.push_back(records[r]);
      }
      ASSERT_EQ(listed.size(), (records.size() + listedEvery - 1) / listedEvery);
      // The file closed before the files are finished: the buffers they hold
      // outlast it.
      ASSERT_TRUE(nodeFile.close().ok());
      EXPECT_TRUE(files.finish(env, true).empty());

      for (int format = 0; format < 3; ++format) {
        const std::string path = dir.path() + "/direct" + std::to_string(format);
        std::unique_ptr<File> opened = openFile(env, path, OpenMode::Create, Share::Any);
        ASSERT_TRUE(opened);
        BufferedFile out(std::move(opened));
        std::unique_ptr<DataReport> report;
        if (format == 0) report = std::make_unique<CsvReport>(out, env.clock(), context);
        if (format == 1) report = std::make_unique<JsonReport>(out, env.clock(), context);
        if (format == 2) report = std::make_unique<HtmlReport>(out, env.clock(), context);
        report->begin();
        for (const NodeRecord& record : listed) report->node(record);
        report->end();
        ASSERT_TRUE(out.close().ok());
        const std::string& threaded = format == 0 ? csv : format == 1 ? json : html;
        EXPECT_TRUE(readText(threaded) == readText(path)) << threaded;
        EXPECT_GT(readText(path).size(), 2500u * 100) << path;
      }
    }
  }
}

}  // namespace
}  // namespace quorix
