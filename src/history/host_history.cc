/*
 * Builds a host's traffic history from the database's rows: totals by day and month for the host
 * and its nodes, and from them the busy and quiet lists. readHostHistory opens the reader and
 * hands it to an Assembly, which reads runs, nodes, resets, days and months in that order. The
 * nodes give the positions that later rows are filed under, and spanTraffic needs a node's resets
 * along with its readings. busiestNodes and quietNodes work on the finished HostHistory alone.
 */
#include "history/host_history.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

#include "common/civil_date.h"
#include "history/history_reader.h"

namespace quorix {
namespace {

bool addressBefore(const NodeAddress& a, const NodeAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  return a.point < b.point;
}

// Adds a node's spans into the host's, span by span.
void addSpans(std::vector<SpanTraffic>& host, const std::vector<SpanTraffic>& node) {
  if (host.empty()) return;
  const int64_t first = host.front().index;
  for (const SpanTraffic& span : node) {
    // The host's spans have consecutive indexes, so the distance from the first is the position. A
    // node's list may reach further back: with hostDays 7 and nodeDays 30, its 23 oldest days are
    // passed over.
    if (span.index < first || span.index > host.back().index) continue;
    SpanTraffic& total = host[static_cast<size_t>(span.index - first)];
    total.figures.add(span.figures);
    total.partial = total.partial || span.partial;
  }
}

// Empty when last is before first, as with hostDays 0; addSpans then has nothing to add to.
std::vector<SpanTraffic> emptySpans(int64_t first, int64_t last) {
  std::vector<SpanTraffic> spans;
  for (int64_t index = first; index <= last; ++index) spans.push_back({index, {}, false});
  return spans;
}

// The history being put together: the asked nodes by their id, and each
// one's resets as ZeroedCounters for the day arithmetic.
class Assembly {
 public:
  Assembly(Env& env, const HistoryQuestion& question, HostHistory& history)
      : env_(env), question_(question), history_(history) {}

  Status read(HistoryReader& reader);

 private:
  Status readNodes(HistoryReader& reader);
  Status readResets(HistoryReader& reader, int64_t since);
  Status readDays(HistoryReader& reader);
  Status readMonths(HistoryReader& reader);
  void finishDays(size_t node, const std::vector<CounterReading>& readings);
  void finishMonths(size_t node, const std::vector<CounterReading>& readings);
  // Feeds a stream of readings, node by node, to `finish`, then every
  // asked node that had none.
  Status stream(const std::function<Status(const ReadingSink&)>& query,
                void (Assembly::*finish)(size_t, const std::vector<CounterReading>&));

  Env& env_;
  const HistoryQuestion& question_;
  HostHistory& history_;
  std::unordered_map<int64_t, size_t> index_;
  std::vector<std::vector<ZeroedCounters>> zeroed_;
  std::vector<int64_t> resetIds_;  // the last reset taken into each node's list
  int64_t firstDay_ = 0;
  int64_t thisMonth_ = 0;
};

Status Assembly::readNodes(HistoryReader& reader) {
  // The row callback returns nothing, so the first bad address is kept here and reported once the
  // reader is done; a failure of the reader itself goes first.
  Status bad;
  std::vector<std::pair<int64_t, NodeHistory>> nodes;
  Status read = reader.nodes([&](const HistoryNodeRow& row) {
    NodeHistory node;
    if (!parseAddress(row.address, node.address)) {
      if (bad.ok()) bad = Status::failure("", "a node's address is not an address: " + row.address);
      return;
    }
    node.name = row.name;
    if (question_.selected && !question_.selected(node.address, node.name)) return;
    nodes.emplace_back(row.id, std::move(node));
  });
  if (!read.ok()) return read;
  if (!bad.ok()) return bad;
  // Sorted before index_ is filled, because index_ holds positions in history_.nodes, which must
  // not move afterwards.
  std::sort(nodes.begin(), nodes.end(),
            [](const auto& a, const auto& b) { return addressBefore(a.second.address, b.second.address); });
  for (auto& [id, node] : nodes) {
    index_[id] = history_.nodes.size();
    history_.nodes.push_back(std::move(node));
  }
  zeroed_.resize(history_.nodes.size());
  resetIds_.assign(history_.nodes.size(), std::numeric_limits<int64_t>::min());
  return {};
}

Status Assembly::readResets(HistoryReader& reader, int64_t since) {
  return reader.resets(since, [&](int64_t id, int64_t reset, int64_t taken, std::optional<int64_t> day, int period,
                                  const Figures& figures) {
    const auto found = index_.find(id);
    if (found == index_.end()) return;
    const size_t node = found->second;
    std::vector<ZeroedCounters>& list = zeroed_[node];
    // Each row carries one period, so the rows of a reset fill one entry together. This needs a
    // node's rows of one reset to come without another reset's between them.
    if (resetIds_[node] != reset || list.empty()) {
      resetIds_[node] = reset;
      list.push_back({day ? *day : localDay(env_.clock(), taken), taken, {}});
      if (question_.resets) history_.nodes[node].resets.push_back({taken, {}});
    }
    list.back().periods[static_cast<size_t>(period)] = figures;
    if (question_.resets) history_.nodes[node].resets.back().zeroed[static_cast<size_t>(period)] = figures;
  });
}

void Assembly::finishDays(size_t node, const std::vector<CounterReading>& readings) {
  NodeHistory& n = history_.nodes[node];
  const NodeCounters counters{readings, zeroed_[node]};
  std::vector<SpanTraffic> days = spanTraffic(Span::Day, firstDay_, history_.today, counters, history_.lastRunDay);
  // Added before the trim below, since the host may ask for more days than a node keeps.
  addSpans(history_.days, days);
  // Keeps the newest nodeDays entries: of 30 days with nodeDays 7, the first 23 go.
  days.erase(days.begin(), days.end() - std::min<ptrdiff_t>(question_.nodeDays, static_cast<ptrdiff_t>(days.size())));
  bool recent = false;
  for (const SpanTraffic& day : days) {
    n.dayTotal.add(day.figures);
    if (!day.figures.any()) continue;
    n.lastTrafficDay = day.index;
    // With today 100 and quietDays 7, days 94 to 100 are recent and day 93 is not.
    if (day.index > history_.today - question_.quietDays) recent = true;
  }
  // A node without traffic in its kept days is not quiet: there is no last day to count from.
  n.quiet = n.lastTrafficDay.has_value() && !recent;
  if (question_.nodeSpans) n.days = std::move(days);
}

void Assembly::finishMonths(size_t node, const std::vector<CounterReading>& readings) {
  const NodeCounters counters{readings, zeroed_[node]};
  const int64_t first = thisMonth_ - question_.months + 1;
  std::vector<SpanTraffic> months = spanTraffic(Span::Month, first, thisMonth_, counters, history_.lastRunDay);
  addSpans(history_.months, months);
  if (question_.nodeSpans) history_.nodes[node].months = std::move(months);
}

Status Assembly::stream(const std::function<Status(const ReadingSink&)>& query,
                        void (Assembly::*finish)(size_t, const std::vector<CounterReading>&)) {
  std::vector<bool> done(history_.nodes.size(), false);
  std::vector<CounterReading> readings;
  int64_t current = 0;
  bool have = false;
  // Ends the current node's run of readings. A node must come in one unbroken run: finish adds its
  // spans to the host, so a second call would count its resets twice. Before the first reading,
  // have is false and nothing is finished.
  auto flush = [&]() {
    const auto found = have ? index_.find(current) : index_.end();
    if (found != index_.end()) {
      (this->*finish)(found->second, readings);
      done[found->second] = true;
    }
    readings.clear();
  };
  Status read = query([&](int64_t node, const CounterReading& reading) {
    if (!have || node != current) {
      flush();
      current = node;
      have = true;
    }
    if (index_.count(node) != 0) readings.push_back(reading);
  });
  if (!read.ok()) return read;
  flush();
  readings.clear();
  // A node without readings in the range may still have resets, whose zeroed figures count, and it
  // needs its spans too.
  for (size_t node = 0; node < done.size(); ++node) {
    if (!done[node]) (this->*finish)(node, readings);
  }
  return {};
}

Status Assembly::readDays(HistoryReader& reader) {
  return stream([&](const ReadingSink& sink) { return reader.dayReadings(firstDay_, sink); }, &Assembly::finishDays);
}

Status Assembly::readMonths(HistoryReader& reader) {
  if (question_.months <= 0) return {};
  // No reading is older than the first run: the months before the one
  // it closes are not searched.
  const int64_t first = std::max(thisMonth_ - question_.months + 1, spanOfDay(Span::Month, history_.firstRunDay) - 1);
  // The lower bound narrows the search only; finishMonths still covers every month asked for. If
  // the first run was in March 2026 (index 24314), the search starts no earlier than 24313, as
  // that run's last-month counter closes February.
  return stream([&](const ReadingSink& sink) { return reader.monthReadings(first, thisMonth_, sink); },
                &Assembly::finishMonths);
}

Status Assembly::read(HistoryReader& reader) {
  std::optional<RecordedRuns> runs;
  // Without a recorded run this returns success, with present still false.
  if (Status read = reader.runs(runs); !read.ok() || !runs) return read;
  history_.present = true;
  history_.firstRunDay = runs->firstDay;
  history_.lastRunDay = runs->lastDay;
  const int64_t today = history_.today;
  firstDay_ = today - std::max(question_.hostDays, question_.nodeDays) + 1;
  thisMonth_ = spanOfDay(Span::Month, today);
  history_.days = emptySpans(today - question_.hostDays + 1, today);
  if (question_.months > 0) history_.months = emptySpans(thisMonth_ - question_.months + 1, thisMonth_);
  // The resets of every day and month asked for, with a day to spare on
  // each side for the time zone's offset.
  int64_t firstNeeded = firstDay_;
  if (question_.months > 0)
    firstNeeded = std::min(firstNeeded, firstDayOfSpan(Span::Month, thisMonth_ - question_.months + 1));
  if (Status read = readNodes(reader); !read.ok()) return read;
  if (Status read = readResets(reader, (firstNeeded - 1) * 86400); !read.ok()) return read;
  if (Status read = readDays(reader); !read.ok()) return read;
  return readMonths(reader);
}

}  // namespace

int64_t localDay(Clock& clock, int64_t seconds) {
  // The clock takes 32-bit unsigned seconds: a time before 1970 counts as 0 and one past
  // 4294967295 as that, rather than wrapping round to an unrelated date.
  const int64_t clamped = std::clamp<int64_t>(seconds, 0, std::numeric_limits<uint32_t>::max());
  const LocalTime t = clock.localTime(static_cast<uint32_t>(clamped));
  return daysFromCivil(t.year, t.month, t.day);
}

Status readHostHistory(Env& env, const std::string& path, const HistoryQuestion& question, HostHistory& history) {
  history = HostHistory{};
  history.today = question.today;
  std::unique_ptr<HistoryReader> reader;
  // A successful open may still give no reader; the result is then success with an empty history.
  if (Status opened = HistoryReader::open(env, path, reader); !opened.ok() || !reader) return opened;
  Assembly assembly(env, question, history);
  reader->readAroundDamageOtherThan(question.today);
  Status read = assembly.read(*reader);
  if (read.ok()) {
    history.damagedDays.assign(reader->damagedDays().begin(), reader->damagedDays().end());
    history.undatedDamage = reader->undatedDamage();
    return {};
  }
  // A failure can come after some nodes are filled in, so the half-built history is dropped and
  // only today is kept.
  history = HostHistory{};
  history.today = question.today;
  // A failure that names no path is given the database's.
  return read.path().empty() ? read.on(path) : read;
}

std::vector<size_t> busiestNodes(const HostHistory& history, size_t count) {
  std::vector<size_t> nodes;
  for (size_t i = 0; i < history.nodes.size(); ++i) {
    if (history.nodes[i].dayTotal.any()) nodes.push_back(i);
  }
  auto more = [&](size_t a, size_t b) {
    const Figures& x = history.nodes[a].dayTotal;
    const Figures& y = history.nodes[b].dayTotal;
    if (x.bytes() != y.bytes()) return x.bytes() > y.bytes();
    if (x.msgsIn + x.msgsOut != y.msgsIn + y.msgsOut) return x.msgsIn + x.msgsOut > y.msgsIn + y.msgsOut;
    // The nodes are in address order, so full ties go by address; with no two nodes equal, the
    // partial sort has only one possible result.
    return a < b;
  };
  const size_t kept = std::min(count, nodes.size());
  std::partial_sort(nodes.begin(), nodes.begin() + static_cast<ptrdiff_t>(kept), nodes.end(), more);
  nodes.resize(kept);
  return nodes;
}

std::vector<size_t> quietNodes(const HostHistory& history) {
  std::vector<size_t> nodes;
  for (size_t i = 0; i < history.nodes.size(); ++i) {
    if (history.nodes[i].quiet) nodes.push_back(i);
  }
  std::stable_sort(nodes.begin(), nodes.end(), [&](size_t a, size_t b) {
    // The quiet flag is set only with a lastTrafficDay, so the dereference holds. Smaller day
    // numbers come first, and equal ones stay in address order through the stable sort.
    return *history.nodes[a].lastTrafficDay < *history.nodes[b].lastTrafficDay;
  });
  return nodes;
}

}  // namespace quorix
