/*
 * Writes the trends as up to two HTML sections, the day chart and the quiet links, followed by a
 * JSON element with the nodes' days. Empty lists leave out their section, but the JSON element is
 * written regardless. The sections are gathered in one string first; the node entries then go out
 * one by one, so memory does not grow with their text.
 */
#include "report/html_trends.h"

#include <algorithm>
#include <string>

#include "common/cp437.h"
#include "common/text.h"
#include "report/html_text.h"

namespace quorix {
namespace {

// A day's title, which its tooltip and a tap show: the date and the exact
// figures.
void appendDayTitle(std::string& text, const DayTraffic& day) {
  appendEscaped(text, day.date);
  text += ": ";
  appendUnsigned(text, day.bytesIn);
  text += " bytes in, ";
  appendUnsigned(text, day.bytesOut);
  text += " bytes out, ";
  appendUnsigned(text, day.msgsIn);
  text += " msgs in, ";
  appendUnsigned(text, day.msgsOut);
  text += " msgs out";
  if (day.partial) text += " (so far)";
}

// A bar's height, in hundredths of a percent of the highest.
void appendHeight(std::string& text, uint64_t value, uint64_t max) {
  // Adding half of the maximum rounds to the nearest hundredth: 2 of a maximum of 3 gives 6667,
  // written as 66.67. If no day had traffic the maximum is 0, and the test avoids a division by
  // zero.
  const uint64_t hundredths = max == 0 ? 0 : (value * 10000 + max / 2) / max;
  appendUnsigned(text, hundredths / 100);
  text += '.';
  appendTwoDigits(text, static_cast<int>(hundredths % 100));
}

// Needs at least one day, since the axis takes the first and last date; writeTrends() checks this.
void appendDays(std::string& text, const std::vector<DayTraffic>& days) {
  uint64_t max = 0;
  // Both directions share one maximum, so the bars for bytes in and out can be compared with each
  // other.
  for (const DayTraffic& day : days) max = std::max({max, day.bytesIn, day.bytesOut});
  text += "<section id=\"days\">\n<h2>The host's traffic, the last ";
  appendUnsigned(text, days.size());
  text += days.size() == 1 ? " day" : " days";
  text +=
      "</h2>\n<p class=\"key\"><span><i class=\"bar in\"></i>bytes in</span><span><i class=\"bar out\"></i>bytes "
      "out</span><span>a day each</span></p>\n<div class=\"days\" role=\"img\" aria-label=\"Bytes in and out of "
      "the host per day\">\n";
  for (const DayTraffic& day : days) {
    text += day.partial ? "<span class=\"day partial\" title=\"" : "<span class=\"day\" title=\"";
    appendDayTitle(text, day);
    text += "\"><i class=\"bar in\" style=\"height:";
    appendHeight(text, day.bytesIn, max);
    text += "%\"></i><i class=\"bar out\" style=\"height:";
    appendHeight(text, day.bytesOut, max);
    text += "%\"></i></span>\n";
  }
  text += "</div>\n<p class=\"axis\"><span>";
  appendEscaped(text, days.front().date);
  text += "</span><span>the highest: ";
  appendMegabyteText(text, max, 20);
  text += " Mb a day</span><span>";
  appendEscaped(text, days.back().date);
  text += "</span></p>\n</section>\n";
}

void appendQuiet(std::string& text, const std::vector<QuietLink>& quiet) {
  text += "<section id=\"quiet\">\n<h2>Links gone quiet</h2>\n<ul class=\"quiet\">\n";
  for (const QuietLink& link : quiet) {
    std::string name;
    // The name is stored in code page 437 and the page is UTF-8, so it is converted before the
    // markup characters are escaped.
    appendUtf8FromCp437(name, link.name);
    text += "<li><b>";
    appendEscaped(text, name);
    text += "</b> <span class=\"ad\">";
    appendAddress(text, link.address);
    text += "</span> &middot; last traffic ";
    appendEscaped(text, link.lastTraffic);
    text += "</li>\n";
  }
  text += "</ul>\n</section>\n";
}

// Writes a flat array, except for the nested list of partial days. Two days with the second still
// running give the address, the first date, the list [1] and then eight figures.
void appendNodeTrend(std::string& text, const NodeTrend& trend) {
  text += "[\"";
  appendAddress(text, trend.address);
  text += "\",\"";
  // A node without days keeps an empty string here, so the later items stay in place and front()
  // is not called on an empty list.
  appendJsonText(text, trend.days.empty() ? std::string() : trend.days.front().date);
  text += "\",[";
  bool first = true;
  for (size_t i = 0; i < trend.days.size(); ++i) {
    if (!trend.days[i].partial) continue;
    if (!first) text += ',';
    first = false;
    appendUnsigned(text, i);
  }
  text += ']';
  for (const DayTraffic& day : trend.days) {
    // Messages come before bytes here, unlike in the day's title; readers of the data depend on
    // this order.
    for (uint64_t figure : {day.msgsIn, day.msgsOut, day.bytesIn, day.bytesOut}) {
      text += ',';
      appendUnsigned(text, figure);
    }
  }
  text += ']';
}

}  // namespace

void writeTrends(BufferedFile& out, const TrafficTrends& trends) {
  std::string text;
  if (!trends.hostDays.empty()) appendDays(text, trends.hostDays);
  if (!trends.quiet.empty()) appendQuiet(text, trends.quiet);
  text += "<script type=\"application/json\" id=\"trends\">{\"nodes\":[";
  out.put(text);
  for (size_t i = 0; i < trends.nodes.size(); ++i) {
    // Replaces the previous entry, which has already been written, and puts the comma in front so
    // that none follows the last node.
    text = i == 0 ? "\n" : ",\n";
    appendNodeTrend(text, trends.nodes[i]);
    out.put(text);
  }
  out.put("\n]}</script>\n");
}

}  // namespace quorix
