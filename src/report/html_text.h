// The pieces of text the web page is made of, shared by its table, its
// totals, its chart and its trends: escaped text, text for the page's data
// elements, the period's words, and the number cells, one set for the
// nodes' rows and the totals alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_cursor.h"
#include "host/node_record.h"
#include "report/report_options.h"

namespace quorix {

// Text for HTML, markup characters escaped.
void appendEscaped(std::string& out, std::string_view text);

// A name of the node file, read as code page 437, as the body of a JSON
// string inside a <script type="application/json"> element: quotes and
// backslashes escaped, and <, > and & as \u escapes, so that no name can
// end the element ("</script>") or open a comment ("<!--") in it. At most
// kJsonNameMax bytes for a name of the node file.
void putJsonName(TextCursor& out, std::string_view name);
inline constexpr size_t kJsonNameMax = kNameWidth * 6;  // "\u003c" for each byte

// Text of the program's own (dates, words) for such a JSON string: the
// same escapes, and control characters as \u escapes.
void appendJsonText(std::string& out, std::string_view text);

// "for last week", or "all periods" for the All layout.
void appendPeriodText(std::string& out, const ReportOptions& options);

// "%.3lf" of numerator / 2^shift, as the text report's columns show
// megabytes, without their padding.
void appendMegabyteText(std::string& out, uint64_t numerator, int shift);

// A count cell of the column `column` ("mi": the class c-mi).
void putCountCell(TextCursor& out, std::string_view column, uint64_t value);

// How a byte figure is shown: whole kilobytes in the Long layout, else
// megabytes of `numerator` / 2^`shift` with three decimals (a node's bytes
// with shift 20; the totals, as the text report's, from whole kilobytes
// with shift 10).
struct ShownBytes {
  uint64_t kilobytes;
  uint64_t numerator;
  int shift;
};

// A byte cell of the column `column`: the figure as `shown` in the layout,
// the exact bytes in its title.
void putBytesCell(TextCursor& out, std::string_view column, uint64_t bytes, const ShownBytes& shown,
                  ReportLayout layout);

// The bound of a cell of those two, besides its figures.
inline constexpr size_t kCellMarkupMax = 64;

}  // namespace quorix
