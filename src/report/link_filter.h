// Which node records a run reaches: the -link selection, by one name, one
// address or one wildcard pattern, and of the selected records those the
// report lists under its empty-period rules. Decided here once; the
// writers format what they are handed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/node_address.h"
#include "host/node_record.h"
#include "report/report_options.h"

namespace quorix {

enum class LinkFilterKind { None, Name, AddressPattern, Address };

struct LinkFilter {
  LinkFilterKind kind = LinkFilterKind::None;
  std::string text;     // Name (blanks for "_") and AddressPattern
  NodeAddress address;  // Address
};

// The -link value turned into a filter, once before the scan. A text with
// ":" is an address pattern when it holds a wildcard character, else an
// address; without ":" it is a name, "_" standing for a blank. None when an
// address cannot be read.
std::optional<LinkFilter> classifyLinkText(std::string_view text);

// True when the record is to be reported or reset.
bool nodeSelected(const LinkFilter& filter, RecordView record);
// The same choice of a node known by its address and name (code page
// 437), as the traffic history keeps them.
bool linkSelects(const LinkFilter& filter, const NodeAddress& address, std::string_view name);

// True when the report, and every data file beside it, lists the selected
// record: -all lists every node; otherwise a node without traffic in the
// period is listed only with -e, and with -eonly only such a node is.
bool nodeListed(const ReportOptions& options, RecordView record);

}  // namespace quorix
