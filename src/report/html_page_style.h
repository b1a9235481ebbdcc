// The web page's style sheet, the same in every page: light or dark as the
// reader's system prefers; the totals, the chart and the trends placed
// above the table they follow in the file; the table's rows of one height,
// their columns laid out once for all rows (so that the rows the script
// draws line up, and a long name is cut rather than pushing the figures
// off screen); and, on a narrow screen, every row a card of its figures.
// Kept apart from the code that writes the page, as a constant.
#pragma once

namespace quorix {

// Styles the page in two states and two widths. Without the script the table's rows flow down the
// page; once the script puts the class js on the root element, #scroll becomes a scrolling box and
// the rows are placed absolutely inside the table body. Colours and the row height are custom
// properties on :root, which the dark and narrow media blocks redefine for the rules that use
// them. Media queries add no specificity, so the narrow block must stay after the rules it
// overrides.
inline constexpr char kHtmlStyle[] = R"(<style>
:root{color-scheme:light dark;--bg:#fbfbf8;--fg:#1c2228;--muted:#5a6570;--line:#d6dbe0;--stripe:#f0f3f5;--head:#e6ebef;--in:#2c6cb0;--out:#c8701f;--rh:2rem}
@media (prefers-color-scheme:dark){:root{--bg:#14181c;--fg:#e3e7ea;--muted:#9ba7b1;--line:#343d45;--stripe:#1b2126;--head:#232b32;--in:#62a9ea;--out:#f0a058}}
*,*::before,*::after{box-sizing:border-box}
body{margin:0 auto;max-width:76rem;padding:1rem 1.25rem;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
h1{font-size:1.5rem;margin:.2rem 0}
h2{font-size:1.1rem;margin:1.2rem 0 .4rem}
.meta,.note{color:var(--muted);margin:.2rem 0}
html:not(.js) span.js{display:none}
main{display:flex;flex-direction:column;min-width:0}
#summary{order:1}#chart{order:2}#days{order:3}#quiet{order:4}#table{order:5}#foot{order:6}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{padding:0 .5rem;text-align:left;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.n,.c-nn,.c-mi,.c-mo,.c-bi,.c-bo,.c-si{text-align:right}
.sum th,.sum td{padding:.3rem .5rem;border-bottom:1px solid var(--line)}
.sum thead th,#nodes thead th{background:var(--head);font-weight:600}
.sum tbody tr{font-weight:600;cursor:pointer}
#nodes,#nodes thead,#nodes tbody{display:block}
#nodes{--cols:minmax(5rem,1fr) 14.5rem 7.5rem 7.5rem 7rem 7rem}
#nodes.long{--cols:minmax(5rem,1fr) 14.5rem 12rem 7.5rem 7.5rem 7rem 7rem}
#nodes.all{--cols:minmax(5rem,1fr) 14.5rem 12rem 6.5rem 7.5rem 7.5rem 7rem 7rem}
#nodes tr{display:grid;grid-template-columns:var(--cols);align-items:center;border-bottom:1px solid var(--line)}
#nodes.trend tr{grid-template-columns:var(--cols) 4.5rem}
#nodes thead th{line-height:2rem}
#nodes tbody tr{height:var(--rh);cursor:pointer}
#nodes th[tabindex]{cursor:pointer}
th[aria-sort=ascending]::after{content:" \25B2"}
th[aria-sort=descending]::after{content:" \25BC"}
html:not(.js) #nodes tbody tr:nth-child(even),#nodes tbody tr.o{background:var(--stripe)}
.js #scroll{max-height:85vh;overflow:auto;position:relative;border:1px solid var(--line)}
.js #nodes thead{position:sticky;top:0;z-index:1}
.js #nodes tbody{position:relative}
.js #nodes tbody tr{position:absolute;left:0;right:0}
.c-tr svg{display:block;width:100%;height:1.2rem}
svg .in{fill:none;stroke:var(--in);stroke-width:1.5}
svg .out{fill:none;stroke:var(--out);stroke-width:1.5}
.key{display:flex;flex-wrap:wrap;gap:.4rem 1rem;font-size:13px}
.key i{display:inline-block;width:.8rem;height:.7rem;margin-right:.3rem}
.bar.in{background:var(--in)}
.bar.out{background:var(--out)}
ol.bars{list-style:none;margin:.4rem 0;padding:0;font-size:13px;display:grid;grid-template-columns:minmax(0,2fr) minmax(0,3fr) auto;column-gap:.6rem}
ol.bars li{display:grid;grid-column:1/-1;grid-template-columns:minmax(0,2fr) minmax(0,3fr) 9rem;grid-template-columns:subgrid;align-items:center;padding:.15rem 0;cursor:pointer}
.lb{display:flex;justify-content:flex-end;min-width:0;white-space:nowrap}
.lb .nm{overflow:hidden;text-overflow:ellipsis;min-width:0}
.lb .ad,.quiet .ad{flex:none;margin-left:.35em;color:var(--muted)}
.tk{display:flex;flex-direction:column;gap:2px}
.tk .bar{display:block;height:9px}
.val{color:var(--muted);white-space:nowrap;text-align:right;font-variant-numeric:tabular-nums}
.days{display:flex;align-items:flex-end;gap:1px;height:8rem;border-bottom:1px solid var(--line)}
.day{flex:1;display:flex;align-items:flex-end;height:100%;min-width:0;cursor:pointer}
.day .bar{display:block;width:50%}
.day.partial{opacity:.45}
.axis{display:flex;justify-content:space-between;gap:.5rem;font-size:12px;color:var(--muted);margin:.2rem 0}
.quiet{margin:.2rem 0;padding-left:1.2rem}
#detail{position:fixed;left:0;right:0;bottom:0;z-index:5;max-height:60vh;overflow:auto;background:var(--bg);border-top:2px solid var(--muted);box-shadow:0 -4px 18px rgba(0,0,0,.25);padding:.6rem 1.25rem 1rem;font-variant-numeric:tabular-nums}
#detail h3{margin:.2rem 2.5rem .3rem 0;font-size:1rem;overflow-wrap:anywhere}
#detail div{overflow-wrap:anywhere}
#detail button{position:absolute;top:.5rem;right:1rem;font:inherit;padding:.15rem .6rem}
@media (max-width:74rem){
:root{--rh:7rem}
#nodes thead tr{display:flex;flex-wrap:wrap;gap:.3rem;padding:.4rem;background:var(--head)}
#nodes thead th{line-height:1.6rem;border:1px solid var(--line);border-radius:.8rem;padding:0 .6rem;font-size:13px;text-align:left}
#nodes thead th.c-tr{display:none}
#nodes tbody tr,#nodes.trend tbody tr{grid-template-columns:repeat(4,minmax(0,1fr));grid-template-areas:"nm nm nm nm" "ad ad ad ad" "mi mo bi bo";align-content:space-evenly;padding:0 .2rem}
#nodes.long tbody tr{grid-template-areas:"nm nm nm nm" "ad ad ad ad" "si si si si" "mi mo bi bo"}
#nodes.all tbody tr{grid-template-areas:"nm nm nm pe" "ad ad ad ad" "si si si si" "mi mo bi bo"}
#nodes.trend tbody tr{grid-template-areas:"nm nm nm tr" "ad ad ad ad" "mi mo bi bo"}
#nodes.long.trend tbody tr{grid-template-areas:"nm nm nm tr" "ad ad ad ad" "si si si si" "mi mo bi bo"}
#nodes.all.trend tbody tr{grid-template-areas:"nm nm pe tr" "ad ad ad ad" "si si si si" "mi mo bi bo"}
#nodes td{padding:0 .25rem}
#nodes td.c-mi,#nodes td.c-mo,#nodes td.c-bi,#nodes td.c-bo{font-size:13px}
#nodes td.c-si{font-size:13px}#nodes td.c-si::before{content:"since ";font-size:11px;color:var(--muted)}
#nodes td.c-pe{font-size:13px}
#nodes .c-nm{grid-area:nm;font-weight:600}#nodes .c-ad{grid-area:ad}#nodes .c-si{grid-area:si}#nodes .c-pe{grid-area:pe;text-align:right}#nodes .c-tr{grid-area:tr}
#nodes .c-mi{grid-area:mi}#nodes .c-mo{grid-area:mo}#nodes .c-bi{grid-area:bi}#nodes .c-bo{grid-area:bo}
#nodes td.c-mi,#nodes td.c-mo,#nodes td.c-bi,#nodes td.c-bo,.sum td{text-align:left}
#nodes td.c-mi::before,#nodes td.c-mo::before,#nodes td.c-bi::before,#nodes td.c-bo::before,.sum td::before{display:block;font-size:11px;line-height:1.2;color:var(--muted);font-weight:400}
td.c-mi::before{content:"Msgs in"}td.c-mo::before{content:"Msgs out"}td.c-bi::before{content:"Mb in"}td.c-bo::before{content:"Mb out"}
.long td.c-bi::before{content:"Kb in"}.long td.c-bo::before{content:"Kb out"}
.sum td.c-pe::before{content:"Period"}.sum td.c-nn::before{content:"Nodes"}
.sum,.sum tbody{display:block}
.sum thead{display:none}
.sum tr{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));border-bottom:1px solid var(--line)}
.sum td{border:0;padding:.15rem .3rem;white-space:normal;overflow-wrap:anywhere}
ol.bars{grid-template-columns:minmax(0,1fr) auto;column-gap:.5rem}
ol.bars li{grid-template-columns:minmax(0,1fr) 8rem;grid-template-columns:subgrid;grid-template-areas:"lb lb" "tk val";row-gap:.1rem}
.lb{grid-area:lb;justify-content:flex-start}.tk{grid-area:tk}.val{grid-area:val}
}
@media (max-width:30rem){body{padding:.75rem}}
</style>
)";

}  // namespace quorix
