#include "run/run_settings.h"

namespace quorix {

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
