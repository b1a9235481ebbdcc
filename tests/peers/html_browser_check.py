"""The HTML page loaded from a file:// path in headless Chromium, driven
through its DevTools protocol on a pipe, at 1280 px and on a 390 px phone,
light and dark (screenshots in SCREENSHOT_DIR):

- the sample host's pages: no console error, the rows and bars as
  selected, bar lengths in proportion to the figures, the chart's order,
  the first click on a figure column sorting the largest first;
- a hub of 20,000 nodes with -all -long (160,000 rows), names of 108 bytes
  and names made to break markup and script among them: the load time and
  a sort click's time (printed; the check fails only past three times the
  goals of 5 s and 1 s, to catch a regression on a slow machine), no box
  wider than the window, the chart's text at least 11 px, the totals at
  the top and equal to the node file's, the first click's order, each
  card's figures inside a phone's width, the exact bytes shown by a tap,
  the names as text and nothing of them run, and the first rows and the
  totals without script;
- pages of 1,000 and 10,000 rows: their load and sort times, printed;
- a page with the history's trends (written by TRENDS_PAGE_WRITER from
  made-up trends): the day chart, the quiet links, a trend in every row
  and its days in what a tap shows.

usage: html_browser_check.py QUORIX SAMPLE_HOST_WRITER SCREENSHOT_DIR TRENDS_PAGE_WRITER
Exit 77 (skipped) when no Chromium is installed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import base64
import functools
import struct
import time

sys.path.insert(0, os.path.dirname(__file__))
from browser import Browser, find_browser  # noqa: E402
from node_file import figures, listed, read_nodes  # noqa: E402

quorix, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
shots = os.path.abspath(sys.argv[3])
trends_writer = os.path.abspath(sys.argv[4])
browser = find_browser()
if not browser:
    print("skipped: Chromium is not installed (apt-get install chromium)")
    sys.exit(77)



print = functools.partial(print, flush=True)  # the figures as they are measured
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def console_errors(events):
    errors = []
    for e in events:
        p = e.get("params", {})
        if e.get("method") == "Runtime.exceptionThrown":
            errors.append(p["exceptionDetails"].get("text"))
        elif e.get("method") == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            errors.append(str(p.get("args")))
        elif e.get("method") == "Log.entryAdded" and p["entry"].get("level") == "error":
            errors.append(p["entry"].get("text"))
    return errors


# Names that would break a page that took them for markup or script, and
# names of the node file's whole 108 bytes.
HOSTILE = ['</script><script>window.pwned=1</script>', '<img src=x onerror="window.pwned=2">',
           '"quoted" \\back\\slash & <b>bold</b>', "<!-- a comment's start", ']}</script>{"x":1}',
           "'single' \u00c4rger \u2591\u2592"]
LONG = "A Hub With A Name Of The Node File's Whole Width, 108 Bytes, " + "Longer Than Any Column: Wide Name "


def hub_name(i):
    if i % 997 == 0:
        return HOSTILE[(i // 997) % len(HOSTILE)]
    if i % 50 == 1:
        return (LONG + str(i) + " " + "x" * 108)[:108]
    return f"Node number {i} of the hub"


def write_hub(path, count):
    """A node file of `count` nodes with traffic in every period."""
    out = bytearray()
    for i in range(count):
        r = bytearray(512)
        struct.pack_into("<4H", r, 0, 2, 100 + i // 5000, i % 5000, i % 3)
        name = hub_name(i).encode("cp437")
        r[8:8 + len(name)] = name
        for off, factor in ((117, 1733), (205, 977)):
            msgs = [((i * 7919 + s * 104729) % 5000) + (1 if s else 0) for s in range(8)]
            struct.pack_into("<8I", r, off, *msgs)
            struct.pack_into("<8I", r, off + 32, *[min(m * factor * (1 + i % 13), 0xFFFFFFFF) for m in msgs])
            struct.pack_into("<I", r, off + 72, 1766361600 + (i % 4) * 3600)
        out += r
    with open(path, "wb") as f:
        f.write(out)


def two_frames(b):
    """Waits until the page has painted what it was asked to show."""
    b.send("Runtime.evaluate", {"expression": "new Promise(r => requestAnimationFrame(() => "
                                "requestAnimationFrame(() => r(1))))", "awaitPromise": True})


def load(b, page, script=True):
    b.events.clear()
    start = time.monotonic()
    b.send("Page.navigate", {"url": "file://" + page})
    b.wait_for("Page.loadEventFired")
    if script:
        two_frames(b)
    return time.monotonic() - start


def viewport(b, width, height, mobile):
    b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": 1,
                                                  "mobile": mobile})
    b.send("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 1})


def scheme(b, name):
    b.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": name}]})


def click(b, selector, touch=False):
    """A mouse click (or a finger's tap) in the middle of the element."""
    box = b.evaluate(f"(() => {{const e = document.querySelector({json.dumps(selector)}); if (!e) return null;"
                     "e.scrollIntoView({block: 'center'});"
                     "const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];})()")
    if box is None:
        return False
    if touch:
        for kind, points in (("touchStart", [{"x": box[0], "y": box[1]}]), ("touchEnd", [])):
            b.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
    else:
        for kind in ("mousePressed", "mouseReleased"):
            b.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                "clickCount": 1})
    return True


def timed_click(b, selector):
    start = time.monotonic()
    click(b, selector)
    two_frames(b)
    return time.monotonic() - start


def shown_rows(b):
    """The rows drawn, top to bottom: each cell's text and title."""
    return b.evaluate("Array.from(document.querySelectorAll('#nodes tbody tr')).sort((x, y) => x.offsetTop - "
                      "y.offsetTop).map(r => Array.from(r.cells).map(c => [c.className, c.textContent, c.title]))")


def cell(row, column, title=False):
    for name, text, tip in row:
        if name == "c-" + column:
            return tip if title else text
    return None


def screenshot(b, name):
    for s in ("light", "dark"):
        scheme(b, s)
        shot = b.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
        with open(os.path.join(shots, f"{name}-{s}.png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    b.send("Emulation.setEmulatedMedia", {"features": []})


def widest(b):
    """The right edge of the widest box and the page's scroll width, beside the window's width."""
    return b.evaluate("(() => { let w = 0, what = ''; for (const e of document.querySelectorAll('body *')) "
                      "{ const r = e.getBoundingClientRect(); if (r.width && r.right > w) "
                      "{ w = r.right; what = e.tagName + '.' + e.className + '#' + e.id; } } "
                      "return [w, document.documentElement.scrollWidth, innerWidth, what]; })()")


def smallest_chart_text(b):
    return b.evaluate("Math.min(...Array.from(document.querySelectorAll('#chart *, #days *')).filter(e => "
                      "Array.from(e.childNodes).some(n => n.nodeType === 3 && n.textContent.trim())).map(e => "
                      "parseFloat(getComputedStyle(e).fontSize)))")


def sample_pages(b, tmp, host, nodes, env):
    """The sample host's three layouts, as the text report lists them."""
    for args, slot, rows_per_node, rules, name, column in (
            ([], 0, 1, {}, "default", "mi"), (["-long", "-lw", "-e"], 3, 1, {"include_empty": True}, "long", "mi"),
            (["-all"], 0, 8, {"all_values": True}, "all", "mi")):
        page = os.path.join(tmp, f"{name}.html")
        run = subprocess.run([quorix, *args, f"--html={page}"], cwd=tmp, env=env, capture_output=True)
        check(run.returncode == 0, f"{name}: exit {run.returncode} {run.stderr!r}")
        for width, height, mobile in ((1280, 900, False), (390, 844, True)):
            viewport(b, width, height, mobile)
            load(b, page)
            shown = listed(nodes, slot, **rules)
            rows = shown_rows(b)
            # The page's data holds every row; the rows in sight and a screen around them are drawn.
            total = len(shown) * rows_per_node
            check(b.evaluate("JSON.parse(document.getElementById('data').textContent).nodes.length") == len(shown),
                  f"{name}: the data's nodes")
            check(len(rows) == total if total <= 10 else len(rows) >= 10, f"{name}: {len(rows)} rows drawn")
            # Figures rounded as the text report rounds them (%.3f: an exact half to the even digit).
            for r in rows:
                for figure in ("bi", "bo"):
                    exact = int(cell(r, figure, title=True).split()[0])
                    text = str(exact // 1024) if name == "long" else "%.3f" % (exact / 1048576)
                    check(cell(r, figure) == text, f"{name}: {exact} bytes shown as {cell(r, figure)}")
            expected = [figures(n, s)["msgs_in"] for n in shown for s in ([slot] if rows_per_node == 1 else range(8))]
            charted = [n for n in shown if figures(n, slot)["bytes_in"] + figures(n, slot)["bytes_out"]]
            bars = b.evaluate("Array.from(document.querySelectorAll('#chart .bar[data-v]')).map(e => "
                              "[e.getBoundingClientRect().width, e.parentNode.getBoundingClientRect().width, "
                              "+e.dataset.v, e.closest('li').title])")
            check(len(bars) == 2 * min(50, len(charted)), f"{name}: {len(bars)} bars for {len(charted)} nodes")
            largest = max(v for _, _, v, _ in bars)
            for width_, span, value, title in bars:
                check(abs(width_ - span * value / largest) < 0.6, f"{name}: bar of {value} is {width_} of {span}")
                check(str(value) in title, f"{name}: bar title {title!r}")
            starts = b.evaluate("Array.from(document.querySelectorAll('#chart .tk')).map(e => "
                                "e.getBoundingClientRect().left)")
            check(max(starts) - min(starts) < 0.5, f"{name} at {width}: the bars start at {starts}")
            traffic = [bars[i][2] + bars[i + 1][2] for i in range(0, len(bars), 2)]
            check(traffic == sorted(traffic, reverse=True), f"{name}: chart order {traffic}")
            w = widest(b)
            check(w[0] <= w[2] + 0.5 and w[1] <= w[2], f"{name} at {width}: widest box {w}")
            check(smallest_chart_text(b) >= 11, f"{name} at {width}: chart text {smallest_chart_text(b)} px")
            # The first click on a figure column: the largest first; the second: the smallest.
            head = f"#nodes thead th.c-{column}"
            for direction in ("descending", "ascending"):
                click(b, head)
                two_frames(b)
                values = [int(cell(r, column)) for r in shown_rows(b)]
                want = sorted(expected, reverse=direction == "descending")[:len(values)]
                check(values == want, f"{name}: {direction} {values}, not {want}")
                check(b.evaluate(f"document.querySelector('{head}').getAttribute('aria-sort')") == direction,
                      f"{name}: aria-sort {direction}")
            errors = console_errors(b.events)
            check(not errors, f"{name}: console errors {errors}")
            b.evaluate("scrollTo(0, 0)")
            screenshot(b, f"{name}-{width}")


def hub_totals(nodes, slot):
    t = {"nodes": len(nodes), "msgs_in": 0, "msgs_out": 0, "bytes_in": 0, "bytes_out": 0}
    for n in nodes:
        for key, value in figures(n, slot).items():
            t[key] += value
    return t


def hub_page(b, tmp, env):
    """20,000 nodes, -all -long: 160,000 rows."""
    hub = os.path.join(tmp, "hub")
    subprocess.run([writer, hub], check=True, stdout=subprocess.DEVNULL)
    write_hub(os.path.join(hub, "zumek.nd"), 20000)
    nodes = read_nodes(os.path.join(hub, "zumek.nd"))
    page = os.path.join(tmp, "hub.html")
    run = subprocess.run([quorix, "-all", "-long", f"--html={page}"], cwd=tmp, env=dict(env, ZUMEK=hub),
                         capture_output=True)
    check(run.returncode == 0, f"hub: exit {run.returncode} {run.stderr!r}")
    print(f"hub page: {len(nodes)} nodes, {len(nodes) * 8} rows, {os.path.getsize(page) / 1e6:.1f} MB")
    # Rows in the order of the first click on "Mb In": the largest first, ties in file order.
    by_bytes = sorted(((figures(n, s)["bytes_in"], i * 8 + s) for i, n in enumerate(nodes) for s in range(8)),
                      key=lambda v: (-v[0], v[1]))
    for width, height, mobile in ((1280, 900, False), (390, 844, True)):
        viewport(b, width, height, mobile)
        loaded = load(b, page)
        first = timed_click(b, "#nodes thead th.c-bi")
        values = [int(cell(r, "bi", title=True).split()[0]) for r in shown_rows(b)]
        check(values and values == [v for v, _ in by_bytes[:len(values)]], f"hub at {width}: first click {values[:5]}")
        # Scrolled to the end of the box (at 390 px higher than a box may be:
        # a position stands for its share of the rows), the last row is drawn and in sight.
        b.evaluate("(() => { const s = document.getElementById('scroll'); s.scrollTop = s.scrollHeight; })()")
        two_frames(b)
        two_frames(b)
        last = b.evaluate("(() => { const s = document.getElementById('scroll').getBoundingClientRect(); "
                          "const rows = Array.from(document.querySelectorAll('#nodes tbody tr')).filter(r => { "
                          "const x = r.getBoundingClientRect(); return x.top >= s.top - 1 && x.bottom <= s.bottom + 1; });"
                          "return rows.map(r => +r.cells[r.cells.length - 2].title.split(' ')[0]); })()")
        check(last and last[-1] == by_bytes[-1][0] and last == [v for v, _ in by_bytes[-len(last):]],
              f"hub at {width}: the end of the box shows {last[-3:]}, not {[v for v, _ in by_bytes[-3:]]}")
        again = timed_click(b, "#nodes thead th.c-bi")
        by_name = timed_click(b, "#nodes thead th.c-nm")
        print(f"hub at {width} px: loaded in {loaded:.2f} s; sort clicks painted in {first:.2f} s "
              f"(Mb In), {again:.2f} s (again), {by_name:.2f} s (Name)")
        check(loaded < 15, f"hub at {width}: load took {loaded:.1f} s, over 3 x 5 s")
        check(max(first, again, by_name) < 3, f"hub at {width}: a sort click took over 3 x 1 s")
        w = widest(b)
        print(f"hub at {width} px: widest box ends at {w[0]:.1f} px ({w[3]}), page {w[1]} px wide, window {w[2]} px")
        check(w[0] <= w[2] + 0.5 and w[1] <= w[2], f"hub at {width}: widest box {w}")
        text = smallest_chart_text(b)
        print(f"hub at {width} px: the chart's smallest text {text} px")
        check(text >= 11, f"hub at {width}: chart text {text} px")
        # The totals stand above the chart and the table, and are the node file's.
        order = b.evaluate("['#summary', '#chart', '#table', '#foot'].map(s => "
                           "document.querySelector(s).getBoundingClientRect().top)")
        check(order == sorted(order), f"hub at {width}: sections at {order}")
        sums = b.evaluate("Array.from(document.querySelectorAll('#summary tbody tr')).map(r => r.title)")
        for slot, title in enumerate(sums):
            t = hub_totals(nodes, slot)
            check(f"{t['nodes']} nodes, {t['msgs_in']} msgs in, {t['msgs_out']} msgs out, {t['bytes_in']} bytes in, "
                  f"{t['bytes_out']} bytes out" in title, f"hub: totals {title!r} for {t}")
        check(len(sums) == 8, f"hub: {len(sums)} rows of totals")
        # A tap (phone) or click on a row shows its exact figures.
        b.evaluate("document.getElementById('scroll').scrollTop = 0")
        two_frames(b)
        top = shown_rows(b)[0]
        click(b, "#nodes tbody tr", touch=mobile)
        two_frames(b)
        detail = b.evaluate("document.getElementById('detail').hidden ? null : "
                            "document.getElementById('detail').textContent")
        exact = cell(top, "bi", title=True).split()[0]
        check(detail is not None and f"bytes in {exact} " in detail, f"hub at {width}: tap shows {detail!r}")
        scheme(b, "dark" if mobile else "light")
        shot = b.send("Page.captureScreenshot", {"format": "png"})
        with open(os.path.join(shots, f"hub-{width}-tap.png"), "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        b.send("Emulation.setEmulatedMedia", {"features": []})
        click(b, "#detail button", touch=mobile)
        if not mobile:
            # The keyboard's way: Enter on a row shows the same.
            b.evaluate("document.querySelector('#nodes tbody tr').focus()")
            for kind in ("keyDown", "keyUp"):
                b.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                  "windowsVirtualKeyCode": 13})
            keyed = b.evaluate("document.getElementById('detail').hidden ? '' : "
                               "document.getElementById('detail').textContent")
            check(f"bytes in {exact} " in keyed, f"hub: Enter on a row shows {keyed!r}")
            click(b, "#detail button")
        click(b, "#chart li", touch=mobile)
        detail = b.evaluate("document.getElementById('detail').hidden ? '' : "
                            "document.getElementById('detail').textContent")
        check(" bytes in, " in detail, f"hub at {width}: a bar's tap shows {detail!r}")
        click(b, "#detail button", touch=mobile)
        if mobile:
            # Every card's text inside the window.
            out = b.evaluate("Array.from(document.querySelectorAll('#nodes tbody td')).filter(c => { "
                             "const r = c.getBoundingClientRect(); return r.left < 0 || r.right > innerWidth; }).length")
            check(out == 0, f"hub at {width}: {out} cells beyond the window")
        check(b.evaluate("window.pwned === undefined && document.querySelectorAll('img, b b').length === 0"),
              "hub: a name ran as script or markup")
        b.evaluate("document.getElementById('scroll').scrollTop = 0")
        b.evaluate("scrollTo(0, 0)")
        screenshot(b, f"hub-{width}")
        errors = console_errors(b.events)
        check(not errors, f"hub at {width}: console errors {errors}")
    # The names as the node file holds them, and the first rows as text.
    names = b.evaluate("JSON.parse(document.getElementById('data').textContent).nodes.map(x => x[0])")
    check(names == [n["name"] for n in nodes], "hub: the data's names differ from the node file's")
    viewport(b, 1280, 900, False)
    b.evaluate("document.querySelector('#nodes thead th.c-ad').click()")
    two_frames(b)
    drawn = [cell(r, "nm") for r in shown_rows(b)[:8]]
    check(drawn == [nodes[0]["name"]] * 8, f"hub: first rows by address {drawn}")
    # Without script: the first rows, the totals, the chart and the note.
    b.send("Emulation.setScriptExecutionDisabled", {"value": True})
    load(b, page, script=False)
    static = b.evaluate("[document.querySelectorAll('#nodes tbody tr').length, "
                        "document.querySelector('#nodes tbody td').textContent, "
                        "document.querySelectorAll('#summary tbody tr').length, "
                        "document.querySelectorAll('#chart li').length, "
                        "document.querySelector('#foot noscript') !== null]")
    check(static == [104, nodes[0]["name"], 8, 50, True], f"hub without script: {static}")
    screenshot(b, "hub-noscript-1280")
    b.send("Emulation.setScriptExecutionDisabled", {"value": False})


def timing_pages(b, tmp, env):
    """1,000 and 10,000 rows, the Default layout: the times printed."""
    viewport(b, 1280, 900, False)
    for count in (1000, 10000):
        host = os.path.join(tmp, f"h{count}")
        subprocess.run([writer, host], check=True, stdout=subprocess.DEVNULL)
        write_hub(os.path.join(host, "zumek.nd"), count)
        page = os.path.join(tmp, f"h{count}.html")
        subprocess.run([quorix, f"--html={page}"], cwd=tmp, env=dict(env, ZUMEK=host), check=True,
                       capture_output=True)
        loaded = load(b, page)
        sort = timed_click(b, "#nodes thead th.c-bi")
        print(f"{count} rows: loaded in {loaded:.2f} s, a sort click painted in {sort:.2f} s")
        check(loaded < 15 and sort < 3, f"{count} rows: {loaded:.1f} s, {sort:.1f} s")


def trends_pages(b, tmp, host, nodes):
    """The history's trends: the day chart, the quiet links, a trend a row."""
    for layout, rows_per_node in (("default", 1), ("all", 8)):
        page = os.path.join(tmp, f"trends-{layout}.html")
        subprocess.run([trends_writer, os.path.join(host, "zumek.nd"), page] + (["all"] if layout == "all" else []),
                       check=True)
        for width, height, mobile in ((1280, 900, False), (390, 844, True)):
            viewport(b, width, height, mobile)
            load(b, page)
            seen = b.evaluate("[document.querySelectorAll('#days .day').length, "
                              "document.querySelectorAll('#quiet li').length, "
                              "document.querySelectorAll('#nodes tbody td.c-tr polyline').length, "
                              "document.querySelectorAll('#nodes tbody tr').length]")
            rows = len(nodes) * rows_per_node
            drawn = seen[3]
            check(seen[:3] == [90, sum(1 for i in range(len(nodes)) if i % 7 == 3), 2 * drawn] and
                  drawn >= min(rows, 10), f"trends {layout} at {width}: {seen}")
            tip = b.evaluate("document.querySelector('#nodes tbody td.c-tr').title")
            check(len(tip.split("\n")) == 30 and tip.endswith("(so far)"), f"trends: the trend's title {tip!r}")
            click(b, "#nodes tbody tr", touch=mobile)
            detail = b.evaluate("document.getElementById('detail').textContent")
            check("the last days:" in detail and "2026-03-31: " in detail, f"trends: a tap shows {detail!r}")
            click(b, "#detail button", touch=mobile)
            click(b, "#days .day", touch=mobile)
            detail = b.evaluate("document.getElementById('detail').textContent")
            check("2026-01-01: " in detail, f"trends: a day's tap shows {detail!r}")
            click(b, "#detail button", touch=mobile)
            w = widest(b)
            check(w[0] <= w[2] + 0.5 and w[1] <= w[2], f"trends {layout} at {width}: widest box {w}")
            check(smallest_chart_text(b) >= 11, f"trends {layout} at {width}: chart text")
            errors = console_errors(b.events)
            check(not errors, f"trends {layout} at {width}: console errors {errors}")
            screenshot(b, f"trends-{layout}-{width}")


os.makedirs(shots, exist_ok=True)
with tempfile.TemporaryDirectory() as tmp:
    host = os.path.join(tmp, "host")
    subprocess.run([writer, host], check=True, stdout=subprocess.DEVNULL)
    nodes = read_nodes(os.path.join(host, "zumek.nd"))
    env = dict(os.environ, ZUMEK=host)
    b = Browser(os.path.join(tmp, "profile"), browser)
    try:
        target = b.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        b.session = b.send("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            b.send(domain + ".enable")
        sample_pages(b, tmp, host, nodes, env)
        trends_pages(b, tmp, host, nodes)
        timing_pages(b, tmp, env)
        hub_page(b, tmp, env)
    finally:
        b.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"the pages read well in {browser}; screenshots in {shots}")
