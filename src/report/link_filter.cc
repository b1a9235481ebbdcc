/*
 * Turns the link text into a filter once, then tests records against it by address or name. A
 * separate test applies the layout and the empty-period options to a record.
 */
#include "report/link_filter.h"

#include "common/text.h"
#include "report/wildcard.h"

namespace quorix {

bool nodeListed(const ReportOptions& options, RecordView record) {
  if (options.layout == ReportLayout::All) return true;
  const PeriodCounts c = periodCounts(record, periodSlot(options.period));
  // The OR is zero only when all four counters are.
  const bool empty = (c.messagesIn | c.messagesOut | c.bytesIn | c.bytesOut) == 0;
  // An empty record depends on includeEmpty alone: onlyEmpty without it lists nothing.
  if (empty) return options.includeEmpty;
  return !options.onlyEmpty;
}

bool nodeSelected(const LinkFilter& filter, RecordView record) {
  if (filter.kind == LinkFilterKind::None) return true;
  return linkSelects(filter, recordAddress(record), recordName(record));
}

bool linkSelects(const LinkFilter& filter, const NodeAddress& address, std::string_view name) {
  switch (filter.kind) {
    case LinkFilterKind::None: return true;
    case LinkFilterKind::Name:
      // A pattern compares case-sensitively, a plain name does not.
      if (isWildcardPattern(filter.text)) return wildcardMatches(filter.text, name);
      return equalsIgnoringCase(filter.text, name);
    case LinkFilterKind::AddressPattern: return wildcardMatches(filter.text, formatAddress(address));
    // An address with zone 0 selects nothing, not even an equal one.
    case LinkFilterKind::Address: return filter.address.zone != 0 && filter.address == address;
  }
  return false;
}

std::optional<LinkFilter> classifyLinkText(std::string_view text) {
  LinkFilter filter;
  // An empty text keeps the kind None, which selects every record.
  if (text.empty()) return filter;
  if (text.find(':') != std::string_view::npos) {
    if (isWildcardPattern(text)) {
      filter.kind = LinkFilterKind::AddressPattern;
      filter.text = std::string(text);
      return filter;
    }
    if (!parseAddress(text, filter.address)) return std::nullopt;
    filter.kind = LinkFilterKind::Address;
    return filter;
  }
  filter.kind = LinkFilterKind::Name;
  filter.text = std::string(text);
  // Patterns are converted too: "My_N*" becomes "My N*".
  underscoresToBlanks(filter.text);
  return filter;
}

}  // namespace quorix
