/*
 * Sorts the link text by its characters into no filter, address pattern, address or name.
 */
#include "run/link_text.h"

#include "common/text.h"
#include "report/wildcard.h"
#include "run/parse_address.h"

namespace quorix {

std::optional<LinkFilter> classifyLinkText(std::string_view text) {
  LinkFilter filter;
  if (text.empty()) return filter;
  if (text.find(':') != std::string_view::npos) {
    // Tested before parseAddress, so a pattern is kept as given and never refused as a bad
    // address.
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
  // Only names are changed: Blue_Moon becomes "Blue Moon".
  underscoresToBlanks(filter.text);
  return filter;
}

}  // namespace quorix
