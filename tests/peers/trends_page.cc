// A web page with the traffic history's trends, for the browser check: the
// nodes of a node file and trends made up from their addresses (the
// host's last 90 days, each node's last 30, every seventh node gone
// quiet), written by the page's own writer as a run with a history would.
//
// usage: quorix-trends-page NODE_FILE PAGE [all]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/node_record.h"
#include "platform/buffered_file.h"
#include "platform/env.h"
#include "report/html_report.h"
#include "report/traffic_trends.h"

namespace {

// The ISO date `day` days after 2026-01-01 (days of 2026 and 2027).
std::string dateAfter(int day) {
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 2026, month = 0;
  while (day >= kMonthDays[month]) {
    day -= kMonthDays[month];
    if (++month == 12) month = 0, ++year;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, day + 1);
  return text;
}

quorix::DayTraffic dayOf(int day, uint64_t scale, bool last) {
  quorix::DayTraffic traffic;
  traffic.date = dateAfter(day);
  const uint64_t wave = 1 + static_cast<uint64_t>((day * 37) % 23);
  traffic.msgsIn = wave * scale;
  traffic.msgsOut = (wave + 5) * scale / 2;
  traffic.bytesIn = traffic.msgsIn * 1733;
  traffic.bytesOut = traffic.msgsOut * 977;
  traffic.partial = last;
  return traffic;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorix-trends-page NODE_FILE PAGE [all]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  quorix::TrafficTrends trends;
  for (int d = 0; d < 90; ++d) trends.hostDays.push_back(dayOf(d, 40, d == 89));
  const size_t records = bytes.size() / quorix::kNodeRecordSize;
  for (size_t i = 0; i < records; ++i) {
    const quorix::RecordView record(reinterpret_cast<const uint8_t*>(bytes.data()) + i * quorix::kNodeRecordSize);
    quorix::NodeTrend trend;
    trend.address = quorix::recordAddress(record);
    const bool quiet = i % 7 == 3;
    for (int d = 60; d < 90; ++d) {
      quorix::DayTraffic day = dayOf(d + static_cast<int>(i), 1 + i % 5, d == 89);
      day.date = dateAfter(d);
      if (quiet && d >= 75) day = quorix::DayTraffic{dateAfter(d), 0, 0, 0, 0, d == 89};
      trend.days.push_back(day);
    }
    trends.nodes.push_back(trend);
    if (quiet) trends.quiet.push_back({trend.address, std::string(quorix::recordName(record)), dateAfter(74)});
  }
  quorix::Env& env = quorix::systemEnv();
  std::unique_ptr<quorix::File> file;
  if (!env.open(argv[2], quorix::OpenMode::Create, quorix::Share::Any, file).ok()) return 1;
  quorix::BufferedFile out(std::move(file));
  quorix::DataReportContext context;
  if (argc > 3 && std::string(argv[3]) == "all") context.options.layout = quorix::ReportLayout::All;
  context.host = {2, 240, 1, 0};
  context.madeAt = 1774958400u;  // 2026-03-31
  context.trends = &trends;
  quorix::HtmlReport page(out, env.clock(), context);
  page.begin();
  for (size_t i = 0; i < records; ++i) {
    page.node(quorix::RecordView(reinterpret_cast<const uint8_t*>(bytes.data()) + i * quorix::kNodeRecordSize));
  }
  page.end();
  return out.close().ok() ? 0 : 1;
}
