// The web page's trends, drawn from what the traffic history tells of the
// days behind the report (`TrafficTrends`): a chart of the host's daily
// traffic in and out, the links gone quiet, and each node's last days as
// data, from which the page's script draws a small trend beside the node's
// row. A run without a history writes none of them.
#pragma once

#include "platform/buffered_file.h"
#include "report/traffic_trends.h"

namespace quorix {

// The trends' sections and their data, in the page's <main>: the day chart
// and the quiet links as HTML (they read without script), the nodes' days
// as a <script type="application/json" id="trends"> element of one entry
// a node: its address as the table shows it, its first day, the indexes of
// the days not over yet, and four figures a day (messages in and out,
// bytes in and out). Written a node at a time.
void writeTrends(BufferedFile& out, const TrafficTrends& trends);

}  // namespace quorix
