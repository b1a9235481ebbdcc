// The pieces of text the web page is made of, shared by its table and its
// chart: escaped text, the period's words, and the table's number cells,
// one set for the nodes' rows and the totals alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_cursor.h"
#include "report/report_options.h"

namespace quorix {

// Text for HTML, markup characters escaped.
void appendEscaped(std::string& out, std::string_view text);

// "for last week", or "all periods" for the All layout.
void appendPeriodText(std::string& out, const ReportOptions& options);

// "%.3lf" of numerator / 2^shift, as the text report's columns show
// megabytes, without their padding.
void appendMegabyteText(std::string& out, uint64_t numerator, int shift);

// A count cell: the count shown, and the same to sort by.
void putCountCell(TextCursor& out, uint64_t value);

// How a byte figure is shown: whole kilobytes in the Long layout, else
// megabytes of `numerator` / 2^`shift` with three decimals (a node's bytes
// with shift 20; the totals, as the text report's, from whole kilobytes
// with shift 10).
struct ShownBytes {
  uint64_t kilobytes;
  uint64_t numerator;
  int shift;
};

// A byte cell: the figure as `shown` in the layout, the exact bytes to
// sort by and in its title.
void putBytesCell(TextCursor& out, uint64_t bytes, const ShownBytes& shown, ReportLayout layout);

}  // namespace quorix
