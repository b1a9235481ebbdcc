#include "report/html_text.h"

#include <algorithm>

#include "common/report_period.h"
#include "report/data_fields.h"
#include "report/number_format.h"

namespace quorix {

void appendEscaped(std::string& out, std::string_view text) {
  if (text.find_first_of("&<>\"'") == std::string_view::npos) {
    out += text;
    return;
  }
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

void appendPeriodText(std::string& out, const ReportOptions& options) {
  if (options.layout == ReportLayout::All) {
    out += "all periods";
  } else {
    out += "for ";
    out += kPeriodWords[periodSlot(options.period)];
  }
}

void appendMegabyteText(std::string& out, uint64_t numerator, int shift) {
  std::string padded;
  appendMegabytes(padded, numerator, shift);
  out.append(padded, std::min(padded.find_first_not_of(' '), padded.size()), std::string::npos);
}

void putCountCell(TextCursor& out, uint64_t value) {
  out.put("<td class=\"n\" data-v=\"");
  out.putUnsigned(value);
  out.put("\">");
  out.putUnsigned(value);
  out.put("</td>");
}

void putBytesCell(TextCursor& out, uint64_t bytes, const ShownBytes& shown, ReportLayout layout) {
  out.put("<td class=\"n\" data-v=\"");
  out.putUnsigned(bytes);
  out.put("\" title=\"");
  out.putUnsigned(bytes);
  out.put(" bytes\">");
  if (layout == ReportLayout::Long) {
    out.putUnsigned(shown.kilobytes);
  } else {
    putMegabytes(out, shown.numerator, shown.shift);
  }
  out.put("</td>");
}

}  // namespace quorix
