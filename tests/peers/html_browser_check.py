"""The HTML page loaded from a file:// path in headless Chromium, driven
through its DevTools protocol on a pipe: no console error, as many rows and
bars as selected, bar lengths in proportion to the figures, sorting by a
click on a column header, and screenshots in light and dark.

usage: html_browser_check.py QUORIX SAMPLE_HOST_WRITER SCREENSHOT_DIR
Exit 77 (skipped) when no Chromium is installed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import base64

sys.path.insert(0, os.path.dirname(__file__))
from node_file import figures, listed, read_nodes  # noqa: E402

quorix, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
shots = os.path.abspath(sys.argv[3])
browser = next((b for b in ("chromium-headless-shell", "chromium", "chromium-browser") if shutil.which(b)), None)
if not browser:
    print("skipped: Chromium is not installed (apt-get install chromium)")
    sys.exit(77)


class Browser:
    """Chromium with --remote-debugging-pipe: commands on fd 3, answers and
    events on fd 4, each message ended by a NUL."""

    def __init__(self, profile):
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()
        os.set_inheritable(to_r, True)
        os.set_inheritable(from_w, True)

        def fds():
            os.dup2(to_r, 3)
            os.dup2(from_w, 4)
        self.proc = subprocess.Popen(
            [browser, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--hide-scrollbars", f"--user-data-dir={profile}", "about:blank"],
            preexec_fn=fds, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_r, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_w, json.dumps(message).encode() + b"\0")
        while True:
            m = self._message()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)

    def wait_for(self, method):
        for i, e in enumerate(self.events):
            if e.get("method") == method:
                del self.events[i]
                return e
        while True:
            m = self._message()
            if m.get("method") == method:
                return m
            self.events.append(m)

    def evaluate(self, expression):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except Exception:
            pass
        self.proc.wait(timeout=20)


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


os.makedirs(shots, exist_ok=True)
with tempfile.TemporaryDirectory() as tmp:
    host = os.path.join(tmp, "host")
    subprocess.run([writer, host], check=True, stdout=subprocess.DEVNULL)
    nodes = read_nodes(os.path.join(host, "zumek.nd"))
    env = dict(os.environ, ZUMEK=host)
    b = Browser(os.path.join(tmp, "profile"))
    try:
        target = b.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        b.session = b.send("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            b.send(domain + ".enable")
        b.send("Emulation.setDeviceMetricsOverride", {"width": 1100, "height": 900, "deviceScaleFactor": 1,
                                                      "mobile": False})
        for args, slot, rows_per_node, rules, name in (
                ([], 0, 1, {}, "default"), (["-long", "-lw", "-e"], 3, 1, {"include_empty": True}, "long"),
                (["-all"], 0, 8, {"all_values": True}, "all")):
            page = os.path.join(tmp, f"{name}.html")
            run = subprocess.run([quorix, *args, f"--html={page}"], cwd=tmp, env=env, capture_output=True)
            check(run.returncode == 0, f"{name}: exit {run.returncode} {run.stderr!r}")
            b.events.clear()
            b.send("Page.navigate", {"url": "file://" + page})
            b.wait_for("Page.loadEventFired")
            shown = listed(nodes, slot, **rules)
            check(b.evaluate("document.querySelectorAll('#nodes tbody tr').length") == len(shown) * rows_per_node,
                  f"{name}: table rows")
            charted = [n for n in listed(nodes, slot, **rules) if figures(n, slot)["bytes_in"] + figures(n, slot)["bytes_out"]]
            bars = b.evaluate("Array.from(document.querySelectorAll('rect.bar')).map(r => "
                              "[r.getBBox().width, +r.dataset.v, r.querySelector('title').textContent])")
            check(len(bars) == 2 * min(50, len(charted)), f"{name}: {len(bars)} bars for {len(charted)} nodes")
            largest = max(v for _, v, _ in bars)
            for width, value, title in bars:
                check(abs(width - 380 * value / largest) < 0.02, f"{name}: bar of {value} is {width} long")
                check(str(value) in title, f"{name}: bar title {title!r}")
            # The chart's order: the most traffic first.
            traffic = [bars[i][1] + bars[i + 1][1] for i in range(0, len(bars), 2)]
            check(traffic == sorted(traffic, reverse=True), f"{name}: chart order {traffic}")
            # A click on the "Msgs In" header, as a mouse gives it, sorts the rows up, a second down.
            column = {"default": 2, "long": 3, "all": 4}[name]
            box = b.evaluate(f"(() => {{const r = document.querySelectorAll('#nodes thead th')[{column}]"
                             ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];})()")
            for direction in ("ascending", "descending"):
                for kind in ("mousePressed", "mouseReleased"):
                    b.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                        "clickCount": 1})
                values = b.evaluate(f"Array.from(document.querySelectorAll('#nodes tbody tr')).map(r => "
                                    f"+r.cells[{column}].dataset.v)")
                check(values == sorted(values, reverse=direction == "descending"), f"{name}: {direction} {values}")
                check(b.evaluate(f"document.querySelectorAll('#nodes thead th')[{column}].getAttribute('aria-sort')")
                      == direction, f"{name}: aria-sort {direction}")
            errors = console_errors(b.events)
            check(not errors, f"{name}: console errors {errors}")
            for scheme in ("light", "dark"):
                b.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
                shot = b.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
                with open(os.path.join(shots, f"{name}-{scheme}.png"), "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
            b.send("Emulation.setEmulatedMedia", {"features": []})
    finally:
        b.close()

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"the pages read well in {browser}; screenshots in {shots}")
