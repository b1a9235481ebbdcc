// The web page's style sheet and script, the same in every page: the
// style follows the reader's light or dark preference and places the
// chart above the table; the script sorts the table by a click on a column
// header. Kept apart from the code that writes the page, as constants.
#pragma once

namespace quorix {

inline constexpr char kHtmlStyle[] = R"(<style>
:root{color-scheme:light dark;--bg:#fbfbf8;--fg:#1c2228;--muted:#5a6570;--line:#d6dbe0;--stripe:#f0f3f5;--head:#e6ebef;--in:#2c6cb0;--out:#c8701f}
@media (prefers-color-scheme:dark){:root{--bg:#14181c;--fg:#e3e7ea;--muted:#9ba7b1;--line:#343d45;--stripe:#1b2126;--head:#232b32;--in:#62a9ea;--out:#f0a058}}
body{margin:0 auto;max-width:66rem;padding:1rem 1.25rem;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
h1{font-size:1.5rem;margin:.2rem 0}
h2{font-size:1.1rem;margin:1.2rem 0 .4rem}
.meta,.note{color:var(--muted);margin:.2rem 0}
main{display:flex;flex-direction:column}
#chart{order:1}
#table{order:2}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{padding:.3rem .55rem;border-bottom:1px solid var(--line);text-align:left;white-space:nowrap}
thead th{background:var(--head)}
th.n,td.n{text-align:right}
th[tabindex]{cursor:pointer}
th[aria-sort=ascending]::after{content:" \25B2"}
th[aria-sort=descending]::after{content:" \25BC"}
tbody tr:nth-child(even){background:var(--stripe)}
tfoot td{font-weight:600;border-top:2px solid var(--muted)}
svg{width:100%;height:auto;display:block}
svg text{fill:var(--fg);font-size:12px;font-family:inherit}
svg .value{fill:var(--muted)}
.bar.in,.key.in{fill:var(--in)}
.bar.out,.key.out{fill:var(--out)}
</style>
)";

// Sorts the table by the clicked column (again: the other way round), by
// each cell's data-v where it has one; numbers as numbers.
inline constexpr char kHtmlScript[] = R"(<script>
(function(){var t=document.getElementById("nodes"),b=t.tBodies[0],hs=t.tHead.rows[0].cells;
Array.prototype.forEach.call(hs,function(h,i){h.tabIndex=0;
function sort(){var up=h.getAttribute("aria-sort")!=="ascending",num=h.classList.contains("n");
Array.prototype.forEach.call(hs,function(o){o.removeAttribute("aria-sort");});
h.setAttribute("aria-sort",up?"ascending":"descending");
function key(r){var c=r.cells[i];return c.hasAttribute("data-v")?c.getAttribute("data-v"):c.textContent;}
var rows=Array.prototype.slice.call(b.rows);
rows.sort(function(x,y){var p=key(x),q=key(y),d=num?p-q:p.localeCompare(q);return up?d:-d;});
rows.forEach(function(r){b.appendChild(r);});}
h.addEventListener("click",sort);
h.addEventListener("keydown",function(e){if(e.key==="Enter"||e.key===" "){e.preventDefault();sort();}});});})();
</script>
)";

}  // namespace quorix
