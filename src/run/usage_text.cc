/*
 * Keeps the usage text as a table of lines and joins them into one string on each call, taking the
 * count from the table itself.
 */
#include "run/usage_text.h"

namespace quorix {
namespace {

// An asterisk marks a default, written by hand: "(16*)" repeats splitKb = 16 of RunSettings, so a
// default changed there needs its line changed here too.
const char* const kUsageLines[] = {
    "usage: quorix [option ...]",
    "",
    "options:",
    "-edit <!>               modify/reset stats interactively",
    "-l<d|w|m|y>             stats for last day | week | month | year",
    "-t<d|w|m|y>             stats for this day* | week | month | year",
    "-pkt<areatag>           write report as pkt to <areatag>",
    "-ol<string>             text for originline (max. 50 char)",
    "-net                    write report in netmail",
    "-attrib[cidhk]          set attributes on created netmail",
    "                        (crash, immediate, direct, hold, kill/sent)",
    "-link<name>|<z:n/n[.p]> include only <name> or <z:n/n[.p]> in report",
    "-orig<nr>|<z:n/[n.p]>   origin aka <nr> from korvane or literal address (main*)",
    "-dest<z:n/[n.p]>        destination address for netmail and pkt(main*)",
    "-subj<string>           subject for generated net- and echomail",
    "-split<kb>              split created msg at <kb> (16*)",
    "-reset                  reset all stats and date according to selection",
    "-f[+]<filename>         output[append] report to <filename> (nodestat.lst*)",
    "-@<configfile>          read options from <configfile>",
    "-long                   create list in long format",
    "-e[only]                include [only] empty stats",
    "-all                    list all values",
    "    <!> currently not available",
};

}  // namespace

std::string usageText() {
  std::string text;
  for (const char* line : kUsageLines) {
    // The break goes before each line but the first, so the text ends without one; the empty
    // second line adds only its break, which gives "...]\n\noptions:". The second test compares
    // pointers, not characters.
    if (!text.empty() || line != kUsageLines[0]) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace quorix
