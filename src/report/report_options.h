// What the report needs to know of a run: the period, the layout, which
// nodes an empty period keeps in or out, and whether the report is posted
// (which changes its closing lines). The run driver fills it from the
// options.
#pragma once

#include "common/report_period.h"

namespace quorix {

enum class ReportLayout { Default, Long, All };

struct ReportOptions {
  ReportPeriod period = ReportPeriod::Today;
  ReportLayout layout = ReportLayout::Default;
  bool includeEmpty = false;  // nodes without traffic in the period too
  bool onlyEmpty = false;     // only those (with includeEmpty)
  bool posted = false;        // a netmail or packet follows
};

}  // namespace quorix
