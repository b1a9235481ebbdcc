"""A property of the web page against the text report and the JSON data
file of the same run: node files of random records (figures at 0, at
kilobyte and half-megabyte edges, at 2^32-1 and anywhere between; names of
every code page 437 byte, markup, script and JSON keys; address parts at 0
and 65535), written in the Default, Long and All layouts, loaded in
headless Chromium with and without script. Every figure the page draws,
in its rows and its totals, must be the text report's; every name and
address the JSON's; nothing of a name may run; a click on a header sorts
the rows as the figures say, equal values in the file's order. And each
value at its field's end (address parts of 65535, figures of 2^32-1, a
hub's totals) stands whole in its cell at 1280 px and on a 390 px phone
(the totals on a 320 px one too): only a name may be cut, its whole text
in the tooltip.

usage: html_figures_property.py QUORIX SAMPLE_HOST_WRITER [...]
(QUORIX_PAGE_SEEDS sets the number of seeds, 6 by default.)
Exit 77 (skipped) when no Chromium is installed."""
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from browser import Browser, find_browser  # noqa: E402

quorix, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
seeds = int(os.environ.get("QUORIX_PAGE_SEEDS", "6"))
browser = find_browser()
if not browser:
    print("skipped: Chromium is not installed (apt-get install chromium)")
    sys.exit(77)



NAMES = ["</script><script>window.pwned=1</script>", "<!--", "<script", "]]>", "\\u0000", "__proto__",
         "constructor", "toString", "hasOwnProperty", "nodes", "layout", "   ", "", "\"quoted\" & 'single'",
         "<img src=x onerror=window.pwned=2>", "}]\x00after the end"]
EDGES = [0, 1, 1023, 1024, 1025, 524288, 524287, 524289, 1048575, 1048576, 1572864, 0xFFFFFFFF, 0xFFFFFFFE,
         0x80000000, 1048576 * 7 + 524288, 1048576 * 6 + 524288]
SLOTS = ["today", "yesterday", "this_week", "last_week", "this_month", "last_month", "this_year", "last_year"]
WORDS = ["today", "last day", "this week", "last week", "this month", "last month", "this year", "last year"]
PERIOD_WORDS = {"-td": 0, "-ld": 1, "-tw": 2, "-lw": 3, "-tm": 4, "-lm": 5, "-ty": 6, "-ly": 7}


def random_name(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return rng.choice(NAMES).encode("latin-1")[:108]
    if kind == 1:  # any byte but NUL, up to the field's whole 108 bytes
        return bytes(rng.randrange(1, 256) for _ in range(rng.choice([1, 5, 40, 108])))
    if kind == 2:
        return bytes(rng.choice(range(1, 256)) for _ in range(3)) + b"</script>" + bytes([rng.randrange(128, 256)])
    return b"Node %d" % rng.randrange(1000)


def random_figure(rng, empty):
    if empty:
        return 0
    return rng.choice(EDGES) if rng.random() < 0.5 else rng.randrange(0, 1 << rng.choice([8, 16, 24, 32]))


def write_nodes(path, rng, count):
    out = bytearray()
    for _ in range(count):
        r = bytearray(512)
        parts = [rng.choice([0, 1, 65535, rng.randrange(65536)]) for _ in range(4)]
        struct.pack_into("<4H", r, 0, *parts)
        name = random_name(rng)
        r[8:8 + len(name)] = name
        empty = rng.random() < 0.2
        for off in (117, 205):
            struct.pack_into("<8I", r, off, *[random_figure(rng, empty) for _ in range(8)])
            struct.pack_into("<8I", r, off + 32, *[random_figure(rng, empty) for _ in range(8)])
            struct.pack_into("<I", r, off + 72, rng.choice([0, 1766361600, 0xFFFFFFFF, rng.randrange(1 << 32)]))
        out += r
    with open(path, "wb") as f:
        f.write(out)


def text_figures(report, layout):
    """The text report's rows (msgs in, msgs out, in, out as written) and its totals."""
    lines = report.decode("cp437").split("\n")
    rows, totals, since = [], None, None
    for line in lines:
        words = line.split()
        if line.startswith(" totals:"):
            totals = words[1:5]
        elif layout == "long" and line.startswith(" ["):
            rows.append(words[-4:] + [line[2:line.index("]")]])
        elif layout == "all" and " rec'd since " in line:
            since = line.rsplit(" rec'd since ", 1)[1]
        elif layout == "all" and len(line) > 15 and line[:14].strip().replace(" ", "_") in SLOTS \
                and line[14] == " ":
            rows.append(words[-4:] + [since])
    if layout == "default":
        body = report.decode("cp437").split("\n")
        seps = [i for i, l in enumerate(body) if l and set(l) == {"\u2500"}]
        rows = [l.split()[-4:] for l in body[seps[0] + 1:seps[1]]] if len(seps) > 1 else []
    return rows, totals


def page_rows(b):
    return b.evaluate("Array.from(document.querySelectorAll('#nodes tbody tr')).sort((x, y) => x.offsetTop - "
                      "y.offsetTop).map(r => Object.fromEntries(Array.from(r.cells).map(c => "
                      "[c.className.split(' ')[0].slice(2), [c.textContent, c.title]])))")


def page_totals(b):
    return b.evaluate("Array.from(document.querySelectorAll('#summary tbody tr, #foot tbody tr')).map(r => "
                      "Object.fromEntries(Array.from(r.cells).map(c => [c.className.slice(2), c.textContent])))")


def load(b, page, script):
    b.events.clear()
    b.send("Emulation.setScriptExecutionDisabled", {"value": not script})
    b.send("Page.navigate", {"url": "file://" + page})
    b.wait_for("Page.loadEventFired")
    if script:
        b.send("Runtime.evaluate", {"expression": "new Promise(r => requestAnimationFrame(() => "
                                    "requestAnimationFrame(() => r(1))))", "awaitPromise": True})


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def one_case(b, tmp, env, rng, case):
    nd = os.path.join(env["ZUMEK"], "zumek.nd")
    write_nodes(nd, rng, rng.choice([0, 1, 2, 7, 25]))
    layout = rng.choice(["default", "long", "all"])
    period = rng.choice(list(PERIOD_WORDS))
    args = {"default": [], "long": ["-long"], "all": ["-all"]}[layout] + [period]
    args += rng.choice([[], ["-e"], ["-eonly"]])
    report, data, page = (os.path.join(tmp, f"c{case}.{x}") for x in ("lst", "json", "html"))
    run = subprocess.run([quorix, *args, "-f" + report, "--json=" + data, "--html=" + page], cwd=tmp, env=env,
                         capture_output=True)
    what = f"case {case} {args}"
    check(run.returncode == 0, f"{what}: exit {run.returncode} {run.stderr!r}")
    if run.returncode:
        return
    rows, totals = text_figures(open(report, "rb").read(), layout)
    doc = json.load(open(data))
    periods = doc["periods"]
    want_rows = [(n, p) for n in doc["nodes"] for p in periods]
    check(len(rows) == len(want_rows), f"{what}: text rows {len(rows)}, JSON rows {len(want_rows)}")
    for script in (True, False):
        load(b, page, script)
        drawn = page_rows(b)
        # Without script: whole nodes up to the first 100 rows.
        per = max(1, len(periods))
        limit = len(want_rows) if script else min(-(-100 // per) * per, len(want_rows))
        check(len(drawn) == limit, f"{what} script={script}: {len(drawn)} rows drawn of {limit}")
        for i, (row, text, (node, p)) in enumerate(zip(drawn, rows, want_rows)):
            t = node["traffic"][p]
            got = [row["mi"][0], row["mo"][0], row["bi"][0], row["bo"][0]] + ([row["si"][0]] if "si" in row else [])
            check(got == text, f"{what} script={script} row {i}: page {got}, text report {text}")
            check(row["bi"][1] == f"{t['bytes_in']} bytes" and row["bo"][1] == f"{t['bytes_out']} bytes",
                  f"{what} row {i}: titles {row['bi'][1]!r} {row['bo'][1]!r}, JSON {t}")
            check(row["nm"][0] == node["name"], f"{what} script={script} row {i}: name {row['nm'][0]!r}, "
                  f"JSON {node['name']!r}")
            check(row["ad"][0] == node["address"], f"{what} row {i}: address {row['ad'][0]!r}")
        sums = page_totals(b)
        for s in sums:
            t = doc["totals"][SLOTS[WORDS.index(s["pe"])]]
            check(s["nn"] == str(t["nodes"]), f"{what}: totals' nodes {s['nn']}, JSON {t['nodes']}")
            check([s["mi"], s["mo"]] == [str(t["msgs_in"]), str(t["msgs_out"])], f"{what}: totals {s}, JSON {t}")
            if totals and t["msgs_in"] < 1 << 32 and t["msgs_out"] < 1 << 32:
                check([s["mi"], s["mo"], s["bi"], s["bo"]] == totals, f"{what}: page totals {s}, text {totals}")
        check(len(sums) == 2 * len(periods), f"{what}: {len(sums)} totals rows")
        # The chart: the 50 nodes of most traffic in the period given, the earlier of equal ones first.
        slot = SLOTS[PERIOD_WORDS[period]]
        ranked = sorted(((n["traffic"][slot]["bytes_in"] + n["traffic"][slot]["bytes_out"], -i, n)
                         for i, n in enumerate(doc["nodes"])), key=lambda x: (x[0], x[1]), reverse=True)
        want_bars = [n for traffic, _, n in ranked if traffic][:50]
        bars = b.evaluate("Array.from(document.querySelectorAll('#chart li')).map(e => [e.title, "
                          "e.querySelector('.val').textContent, e.querySelector('.nm').textContent, "
                          "e.querySelector('.ad').textContent])")
        check(len(bars) == len(want_bars), f"{what}: {len(bars)} bars, not {len(want_bars)}")
        for (title, value, name, address), n in zip(bars, want_bars):
            t = n["traffic"][slot]
            want = "%.3f / %.3f Mb" % (t["bytes_in"] / 1048576, t["bytes_out"] / 1048576)
            tip = f"{n['name']} ({n['address']}): {t['bytes_in']} bytes in, {t['bytes_out']} bytes out"
            check([title, value, name, address] == [tip, want, n["name"], f"({n['address']})"],
                  f"{what}: bar {[title, value, name, address]}, not {[tip, want]}")
        check(b.evaluate("window.pwned === undefined"), f"{what}: a name ran as script")
        errors = [e for e in b.events if e.get("method") == "Runtime.exceptionThrown"]
        check(not errors, f"{what}: script errors {errors}")
    # The first click on each figure column: largest first, equal ones in the file's order.
    load(b, page, True)
    for column, key in (("mi", "msgs_in"), ("bo", "bytes_out")):
        b.evaluate(f"document.querySelector('#nodes thead th.c-{column}').click()")
        b.send("Runtime.evaluate", {"expression": "new Promise(r => requestAnimationFrame(() => r(1)))",
                                    "awaitPromise": True})
        drawn = [r["ad"][0] + " " + r.get("pe", [""])[0] for r in page_rows(b)]
        indexed = list(enumerate(want_rows))
        indexed.sort(key=lambda x: (-x[1][0]["traffic"][x[1][1]][key], x[0]))
        want = [n["address"] + " " + (WORDS[SLOTS.index(p)] if layout == "all" else "") for _, (n, p) in indexed]
        check(drawn == want, f"{what}: sorted by {column}: {drawn[:6]}, not {want[:6]}")


def write_widest(path, count):
    """Nodes whose every value fills its field."""
    r = bytearray(512)
    struct.pack_into("<4H", r, 0, 65535, 65535, 65535, 65535)
    r[8:116] = b"W" * 108
    for off in (117, 205):
        struct.pack_into("<17I", r, off, *[0xFFFFFFFF] * 17)
    with open(path, "wb") as f:
        f.write(bytes(r) * count)


def cut_cells(b, cells=".sum td, #nodes tbody td"):
    """The cells, names apart, whose text does not fit them."""
    return b.evaluate(f"Array.from(document.querySelectorAll('{cells}')).filter(c => "
                      "!/c-(nm|tr)/.test(c.className) && c.scrollWidth > c.clientWidth + 0.5).slice(0, 4).map(c "
                      "=> [c.closest('table').className, c.className, c.textContent, c.scrollWidth, c.clientWidth])")


def focus_case(b, tmp, env):
    """A row given the keyboard's focus stays that row when the box is
    scrolled and its element drawn again: Enter shows that node or nothing,
    never another's."""
    nodes = bytearray()
    for i in range(2000):
        r = bytearray(512)
        struct.pack_into("<4H", r, 0, 2, 1, i, 0)
        name = b"Node %d" % i
        r[8:8 + len(name)] = name
        struct.pack_into("<I", r, 117, i + 1)
        nodes += r
    with open(os.path.join(env["ZUMEK"], "zumek.nd"), "wb") as f:
        f.write(nodes)
    page = os.path.join(tmp, "focus.html")
    subprocess.run([quorix, "-f" + os.path.join(tmp, "focus.lst"), "--html=" + page], cwd=tmp, env=env, check=True,
                   capture_output=True)
    b.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 900, "deviceScaleFactor": 1,
                                                  "mobile": False})
    load(b, page, True)
    b.evaluate("document.querySelector('#nodes tbody tr').focus()")
    b.evaluate("document.getElementById('scroll').scrollTop = 30000")
    b.send("Runtime.evaluate", {"expression": "new Promise(r => requestAnimationFrame(() => "
                                "requestAnimationFrame(() => r(1))))", "awaitPromise": True})
    for kind in ("keyDown", "keyUp"):
        b.send("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13})
    shown = b.evaluate("document.getElementById('detail').hidden ? null : "
                       "document.querySelector('#detail h3').textContent")
    check(shown in (None, "Node 0"), f"Enter on the focused row of Node 0 after a scroll shows {shown!r}")


def trends_fit(b, tmp, env):
    """The All layout with the trends' column just above the cards' width:
    the table inside its box."""
    if len(sys.argv) < 5:
        return
    page = os.path.join(tmp, "trends-all.html")
    subprocess.run([sys.argv[4], os.path.join(env["ZUMEK"], "zumek.nd"), page, "all"], check=True,
                   capture_output=True)
    for width in (1025, 1040, 1060):
        b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 900, "deviceScaleFactor": 1,
                                                      "mobile": False})
        load(b, page, True)
        box = b.evaluate("(() => { const s = document.getElementById('scroll'); return [s.scrollWidth, "
                         "s.clientWidth]; })()")
        check(box[0] <= box[1], f"trends, all periods, at {width} px: the table {box[0]} px in a box of {box[1]}")


def fit_cases(b, tmp, env, cells=".sum td, #nodes tbody td", widths=(1280, 390, 320)):
    write_widest(os.path.join(env["ZUMEK"], "zumek.nd"), 20000)
    for args in ([], ["-long"], ["-all"], ["-all", "-long"]):
        page = os.path.join(tmp, "widest.html")
        subprocess.run([quorix, *args, "-f" + os.path.join(tmp, "widest.lst"), "--html=" + page], cwd=tmp, env=env,
                       check=True, capture_output=True)
        for width in widths:
            b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 900, "deviceScaleFactor": 1,
                                                          "mobile": width < 500})
            load(b, page, True)
            cut = cut_cells(b, cells)
            check(not cut, f"widest values {args} at {width} px: cut cells {cut}")


with tempfile.TemporaryDirectory() as tmp:
    host = os.path.join(tmp, "host")
    subprocess.run([writer, host], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, ZUMEK=host)
    b = Browser(os.path.join(tmp, "profile"), browser)
    try:
        target = b.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        b.session = b.send("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        for domain in ("Page", "Runtime"):
            b.send(domain + ".enable")
        b.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 20000, "deviceScaleFactor": 1,
                                                      "mobile": False})
        focus_case(b, tmp, env)
        # The totals of a hub stand whole, on a phone too.
        fit_cases(b, tmp, env, ".sum td")
        # The rows' values at their field's end stand whole too, at a
        # desktop's 1280 px and a phone's 390 px (the name is cut, with its
        # tooltip); and the All layout with the trends' column fits its box.
        fit_cases(b, tmp, env, "#nodes tbody td", (1280, 390))
        trends_fit(b, tmp, env)
        b.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 20000, "deviceScaleFactor": 1,
                                                      "mobile": False})
        for seed in range(seeds):
            rng = random.Random(seed)
            # Local times in zones of odd offsets; stamps up to 2106.
            env["TZ"] = rng.choice(["UTC", "Asia/Kathmandu", "America/St_Johns", "Pacific/Chatham", "<-0130>1:30"])
            for case in range(8):
                one_case(b, tmp, env, rng, f"{seed}.{case}")
    finally:
        b.close()

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print(f"the page's figures are the text report's in {browser}")
