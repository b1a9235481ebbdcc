/*
 * Reads a host's traffic history and turns it into either a listing for --history or the trends
 * for a report page. Both paths fill a HistoryQuestion with the local day and the spans wanted,
 * let readHostHistory answer it, and tell of damaged days before asking whether a history exists.
 * A failed read ends the listing with the reporter's exit code, while the page path returns no
 * trends and lets the run go on. The link filter narrows the listing only.
 */
#include "run/run_history.h"

#include "common/civil_date.h"
#include "history/host_history.h"
#include "host/host_config.h"
#include "report/link_filter.h"
#include "run/history_listing.h"

namespace quorix {
namespace {

// The page's spans: the host's days, each node's days, and a link is
// quiet after a week without traffic.
constexpr int kPageHostDays = 90;
constexpr int kPageNodeDays = 30;
constexpr int kQuietDays = 7;
// --history: the host's days and each node's, and its months.
constexpr int kListedDays = 30;
constexpr int kListedMonths = 12;
constexpr int kBusiestNodes = 10;

int64_t todayOf(Env& env) { return localDay(env.clock(), env.clock().calendarSeconds()); }

// Expects a day's span: its index is written out as a date.
DayTraffic dayTraffic(const SpanTraffic& span) {
  DayTraffic day;
  appendIsoDate(day.date, span.index);
  day.msgsIn = span.figures.msgsIn;
  day.msgsOut = span.figures.msgsOut;
  day.bytesIn = span.figures.bytesIn;
  day.bytesOut = span.figures.bytesOut;
  day.partial = span.partial;
  return day;
}

}  // namespace

ExitCode printHistory(RunContext& run, HistoryFormat format) {
  const bool json = format == HistoryFormat::Json;
  const RunSettings& settings = run.request.settings;
  const InputEntry* linkWord = run.request.account.decider("link");
  std::optional<LinkFilter> link = classifyLinkText(settings.linkText);
  HistoryListingContext context;
  context.host = configAddress(run.host.image, 0);
  context.busiest = kBusiestNodes;
  context.quietDays = kQuietDays;
  // A link word that was given but not applied counts as invalid too, even where settings.linkText
  // by itself would classify.
  if (!link || (linkWord != nullptr && !linkWord->applied())) {
    // As a report does: every node is taken, and the line says so.
    if (json) {
      run.reporter.invalidLinkBesideJson();
    } else {
      run.reporter.invalidLink();
    }
    // From here on link holds a filter, which the dereferences below need.
    link = LinkFilter{};
  } else {
    context.linkText = settings.linkText;
  }
  HistoryQuestion question;
  question.today = todayOf(run.env);
  question.hostDays = kListedDays;
  question.nodeDays = kListedDays;
  question.months = kListedMonths;
  question.quietDays = kQuietDays;
  question.resets = json;
  question.nodeSpans = json;
  if (link->kind != LinkFilterKind::None) {
    // The filter is captured by reference, so link must outlive the question's use in
    // readHostHistory.
    question.selected = [&](const NodeAddress& address, std::string_view name) {
      return linkSelects(*link, address, name);
    };
  }
  HostHistory history;
  Status read = readHostHistory(run.env, run.host.historyPath, question, history);
  if (!read.ok()) return run.reporter.historyUnreadable(read);
  run.reporter.historyReadAround(run.host.historyPath, history.damagedDays, history.undatedDamage);
  if (!history.present) return run.reporter.noHistoryYet(run.host.historyPath, json);
  if (json) {
    // The JSON goes out piece by piece as it is written; the text listing is built whole first.
    writeHistoryJson(history, context, run.env.clock(),
                     [&](std::string_view piece) { run.reporter.historyJson(piece); });
  } else {
    run.reporter.historyText(historyText(history, context));
  }
  return ExitCode::Normal;
}

TrafficTrends trendsOf(const HostHistory& history) {
  TrafficTrends trends;
  for (const SpanTraffic& span : history.days) trends.hostDays.push_back(dayTraffic(span));
  for (const NodeHistory& node : history.nodes) {
    // A node with no traffic on any of its days gets no trend, even if some days are partial. It
    // can still appear among the quiet links, which are picked from the whole history.
    bool any = false;
    for (const SpanTraffic& span : node.days) any = any || span.figures.any();
    if (!any) continue;
    NodeTrend trend;
    trend.address = node.address;
    for (const SpanTraffic& span : node.days) trend.days.push_back(dayTraffic(span));
    trends.nodes.push_back(std::move(trend));
  }
  // quietNodes gives indices into history.nodes. The dereference of lastTrafficDay relies on it
  // picking only nodes that have such a day.
  for (size_t i : quietNodes(history)) {
    const NodeHistory& node = history.nodes[i];
    QuietLink quiet;
    quiet.address = node.address;
    quiet.name = node.name;
    appendIsoDate(quiet.lastTraffic, *node.lastTrafficDay);
    trends.quiet.push_back(std::move(quiet));
  }
  return trends;
}

std::optional<TrafficTrends> pageTrends(RunContext& run) {
  if (run.request.settings.noHistory) return std::nullopt;
  HistoryQuestion question;
  question.today = todayOf(run.env);
  question.hostDays = kPageHostDays;
  question.nodeDays = kPageNodeDays;
  // trendsOf reads no months, so none are asked for.
  question.months = 0;
  question.quietDays = kQuietDays;
  HostHistory history;
  Status read = readHostHistory(run.env, run.host.historyPath, question, history);
  if (!read.ok()) {
    // This sets no failure flag in the reporter, so unread trends leave the run's exit code alone.
    run.reporter.trendsUnread(read);
    return std::nullopt;
  }
  run.reporter.historyReadAround(run.host.historyPath, history.damagedDays, history.undatedDamage);
  if (!history.present) return std::nullopt;
  return trendsOf(history);
}

}  // namespace quorix
