#include "report/link_filter.h"

#include "common/text.h"
#include "report/wildcard.h"

namespace quorix {

bool nodeSelected(const LinkFilter& filter, RecordView record) {
  switch (filter.kind) {
    case LinkFilterKind::None:
      return true;
    case LinkFilterKind::Name: {
      std::string_view name = recordName(record);
      if (isWildcardPattern(filter.text)) return wildcardMatches(filter.text, name);
      return equalsIgnoringCase(filter.text, name);
    }
    case LinkFilterKind::AddressPattern:
      return wildcardMatches(filter.text, formatAddress(recordAddress(record)));
    case LinkFilterKind::Address:
      return filter.address.zone != 0 && filter.address == recordAddress(record);
  }
  return false;
}

}  // namespace quorix
