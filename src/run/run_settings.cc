/*
 * Reduces a run's option flags to one period and to the report's options; neither step changes the
 * settings, so the chosen period must be stored in them before the options are built.
 */
#include "run/run_settings.h"

namespace quorix {

ReportPeriod choosePeriod(const RunSettings& s) {
  if (s.lastDay) return ReportPeriod::LastDay;
  if (s.thisWeek) return ReportPeriod::ThisWeek;
  if (s.lastWeek) return ReportPeriod::LastWeek;
  if (s.thisMonth) return ReportPeriod::ThisMonth;
  if (s.lastMonth) return ReportPeriod::LastMonth;
  if (s.thisYear) return ReportPeriod::ThisYear;
  if (s.lastYear) return ReportPeriod::LastYear;
  // The today flag is not read: with -td and -lw both set, LastWeek is returned above.
  return ReportPeriod::Today;
}

ReportOptions reportOptions(const RunSettings& settings) {
  ReportOptions options;
  options.period = settings.period;
  if (settings.allValues) {
    options.layout = ReportLayout::All;
  } else if (settings.longFormat) {
    options.layout = ReportLayout::Long;
  }
  options.includeEmpty = settings.includeEmpty != 0;
  options.onlyEmpty = settings.onlyEmpty != 0;
  options.posted = settings.netmail != 0 || settings.pktArea[0] != '\0';
  return options;
}

}  // namespace quorix
