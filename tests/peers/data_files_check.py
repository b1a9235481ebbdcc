"""The CSV and JSON data files read back by real parsers (Python's csv and
json, and jq) and compared with the node file's own figures.

usage: data_files_check.py QUORIX SAMPLE_HOST_WRITER
Exit 77 (skipped) when jq is missing; 0 when every check holds."""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from node_file import PERIODS, figures, listed, read_nodes  # noqa: E402

quorix, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    host = os.path.join(tmp, "host")
    subprocess.run([writer, host], check=True, stdout=subprocess.DEVNULL)
    nd = os.path.join(host, "zumek.nd")
    # A name in code page 437 that CSV must quote: a comma and quotes.
    with open(nd, "r+b") as f:
        f.seek(8)
        f.write(b'J\x81rgen "Big" M\x94ller, Sysop\0')
    nodes = read_nodes(nd)
    env = dict(os.environ, ZUMEK=host)
    cases = [([], 0, {}), (["-lw", "-e"], 3, {"include_empty": True}),
             (["-all"], None, {"all_values": True}), (["-ty", "-eonly"], 6, {"include_empty": True, "only_empty": True})]
    for args, slot, rules in cases:
        run = subprocess.run([quorix, *args, "--csv=n.csv", "--json=n.json"], cwd=tmp, env=env,
                             capture_output=True)
        check(run.returncode == 0, f"{args}: exit {run.returncode} {run.stderr!r}")
        slots = range(8) if slot is None else [slot]
        expected = listed(nodes, 0 if slot is None else slot, **rules)
        raw = open(os.path.join(tmp, "n.csv"), "rb").read()
        check(raw.count(b"\r\n") == len(expected) + 1 and b"\n" not in raw.replace(b"\r\n", b""),
              f"{args}: CSV lines end in CRLF")
        with open(os.path.join(tmp, "n.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        check(len(rows) == len(expected), f"{args}: {len(rows)} CSV rows, {len(expected)} nodes")
        doc = json.load(open(os.path.join(tmp, "n.json"), encoding="utf-8"))
        check(doc["periods"] == [PERIODS[s] for s in slots], f"{args}: periods {doc['periods']}")
        check(doc["host"] == "2:240/1.0" and doc["generator"] == "quorix", f"{args}: generator and host")
        check(len(doc["nodes"]) == len(expected), f"{args}: {len(doc['nodes'])} JSON nodes")
        for row, node, item in zip(rows, expected, doc["nodes"]):
            for field in ("address", "zone", "net", "node", "point", "name"):
                check(str(row[field]) == str(node[field]), f"{args}: CSV {field} {row[field]!r} of {node['name']}")
                check(item[field] == node[field], f"{args}: JSON {field} {item[field]!r} of {node['name']}")
            for s in slots:
                for key, value in figures(node, s).items():
                    check(int(row[f"{PERIODS[s]}_{key}"]) == value, f"{args}: CSV {PERIODS[s]}_{key} of {node['name']}")
                    check(item["traffic"][PERIODS[s]][key] == value, f"{args}: JSON {key} of {node['name']}")
        for s in slots:
            totals = doc["totals"][PERIODS[s]]
            for key in ("msgs_in", "msgs_out", "bytes_in", "bytes_out"):
                check(totals[key] == sum(figures(n, s)[key] for n in expected), f"{args}: JSON total {key}")
        if shutil.which("jq"):
            s = slots[0]
            out = subprocess.run(["jq", "-r", f"[.nodes[].traffic.{PERIODS[s]}.bytes_in] | add // 0",
                                  os.path.join(tmp, "n.json")], capture_output=True, text=True)
            check(out.returncode == 0 and int(out.stdout) == sum(figures(n, s)["bytes_in"] for n in expected),
                  f"{args}: jq's sum of bytes_in {out.stdout!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
if not shutil.which("jq"):
    print("skipped: jq is not installed (apt-get install jq); the Python checks passed")
    sys.exit(77)
print("the CSV and JSON files hold the node file's figures")
