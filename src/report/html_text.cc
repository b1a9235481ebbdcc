/*
 * Turns names, figures and periods into text for two settings with different escaping rules: HTML
 * content and attributes, and JSON strings inside a script element. Functions taking a string
 * append to it, while those taking a TextCursor write into a buffer the caller has sized by the
 * bounds in the header.
 */
#include "report/html_text.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/report_period.h"
#include "report/data_fields.h"
#include "report/number_format.h"

namespace quorix {

void appendEscaped(std::string& out, std::string_view text) {
  // Text without markup characters is appended whole, which skips the loop by character.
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

void putJsonName(TextCursor& out, std::string_view name) {
  // The UTF-8 of code page 437 holds no control character (control bytes
  // are glyphs, and a name ends at its NUL).
  for (char c : name) {
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '<': out.put("\\u003c"); break;
      case '>': out.put("\\u003e"); break;
      case '&': out.put("\\u0026"); break;
      default: putUtf8FromCp437(out, c);
    }
  }
}

void appendJsonText(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    // Unsigned, because a UTF-8 byte from 0x80 up could be negative as a plain char and would then
    // pass for a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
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
  // The minimum covers a text of spaces alone, where the search finds nothing and append() would
  // throw for a start beyond the end.
  out.append(padded, std::min(padded.find_first_not_of(' '), padded.size()), std::string::npos);
}

void putCountCell(TextCursor& out, std::string_view column, uint64_t value) {
  out.put("<td class=\"c-");
  out.put(column);
  out.put("\">");
  out.putUnsigned(value);
  out.put("</td>");
}

void putBytesCell(TextCursor& out, std::string_view column, uint64_t bytes, const ShownBytes& shown,
                  ReportLayout layout) {
  out.put("<td class=\"c-");
  out.put(column);
  out.put("\" title=\"");
  out.putUnsigned(bytes);
  out.put(" bytes\">");
  // The layout alone selects the field of `shown` that is used, so callers fill in both forms.
  if (layout == ReportLayout::Long) {
    out.putUnsigned(shown.kilobytes);
  } else {
    putMegabytes(out, shown.numerator, shown.shift);
  }
  out.put("</td>");
}

}  // namespace quorix
