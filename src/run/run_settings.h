// Every option value of one run, with its defaults: the command line fills
// it first, an option file second, and the run driver adds the period
// (choosePeriod).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/report_period.h"
#include "report/report_options.h"

namespace quorix {

inline constexpr size_t kLinkTextMax = 36;
inline constexpr size_t kFileNameMax = 79;
inline constexpr size_t kSubjectMax = 50;
inline constexpr size_t kOriginTextMax = 50;
inline constexpr size_t kAttribLettersMax = 7;
inline constexpr size_t kAddressTextMax = 23;
inline constexpr size_t kAreaTagMax = 50;

// Flags are 0 or 1; texts always end in a NUL within their field.
struct RunSettings {
  int16_t editMode = 0;
  int16_t reset = 0;
  int16_t showHelp = 0;
  int16_t netmail = 0;
  int16_t lastDay = 0;
  int16_t thisWeek = 0;
  int16_t lastWeek = 0;
  int16_t thisMonth = 0;
  int16_t lastMonth = 0;
  int16_t thisYear = 0;
  int16_t lastYear = 0;
  int16_t includeEmpty = 0;
  int16_t onlyEmpty = 0;
  int16_t allValues = 0;
  int16_t today = 0;  // -td: the default period, set only to account for the word
  char linkText[kLinkTextMax + 1] = "";
  char reportFileName[kFileNameMax + 1] = "nodestat.lst";
  char optionFileName[kFileNameMax + 1] = "";
  char subject[kSubjectMax + 1] = "node stats";
  char originText[kOriginTextMax + 1] = "another fine node stat report";
  char attribLetters[kAttribLettersMax + 1] = "";
  char destText[kAddressTextMax + 1] = "";
  char origText[kAddressTextMax + 1] = "";
  char pktArea[kAreaTagMax + 1] = "";
  int16_t splitKb = 16;
  int16_t longFormat = 0;
  // Set when the -f or -@ value applied last was longer than its field: the
  // cut name is another file, which quorix must neither empty nor read.
  int16_t reportFileNameCut = 0;
  int16_t optionFileNameCut = 0;
  // Set when the -split number applied last was above 32767 and was taken
  // as 32767: its low 16 bits would be another size, or none.
  int16_t splitKbCapped = 0;
  // --no-history: this run neither records into the traffic history nor
  // draws its trends.
  int16_t noHistory = 0;
  ReportPeriod period = ReportPeriod::Today;
};

// The period the settings ask for: of -ld, -tw, -lw, -tm, -lm, -ty and
// -ly, the first in that order that is set; today when none is.
ReportPeriod choosePeriod(const RunSettings& settings);

// What the report takes of the settings (the period already chosen): -all
// wins over -long; a netmail or an echo area makes the report posted.
ReportOptions reportOptions(const RunSettings& settings);

}  // namespace quorix
