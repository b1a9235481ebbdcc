"""The CSV file opened by a real spreadsheet: LibreOffice Calc, headless,
converts the file quorix wrote to OpenDocument, and no cell of it may be a
formula, whatever the node names begin with (OWASP's list: = + - @, tab and
carriage return). The same rows written without the apostrophe are shown to
turn into formulas there, so the check can fail.

usage: csv_spreadsheet_check.py QUORIX SAMPLE_HOST_WRITER
Exit 77 (skipped) when LibreOffice (soffice) is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

quorix, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
soffice = shutil.which("soffice") or shutil.which("libreoffice")
if soffice is None:
    print("skipped: LibreOffice is not installed (apt-get install libreoffice-calc-nogui)")
    sys.exit(77)

NAMES = [b'=HYPERLINK("http://x","click")', b"+1+1", b"-2+3", b"@SUM(1;2)", b"\t=1+1", b"\r=1+1"]


def formulas(tmp, csv_name):
    """The formulas of the cells LibreOffice makes of the CSV file."""
    profile = "file://" + os.path.join(tmp, "profile")
    subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "ods",
                    "--outdir", tmp, os.path.join(tmp, csv_name)], check=True, capture_output=True, timeout=170)
    ods = os.path.join(tmp, os.path.splitext(csv_name)[0] + ".ods")
    content = zipfile.ZipFile(ods).read("content.xml").decode("utf-8")
    return re.findall(r'table:formula="([^"]*)"', content)


with tempfile.TemporaryDirectory() as tmp:
    host = os.path.join(tmp, "host")
    subprocess.run([writer, host], check=True, stdout=subprocess.DEVNULL)
    nd = os.path.join(host, "zumek.nd")
    with open(nd, "r+b") as f:
        for i, name in enumerate(NAMES):
            f.seek(i * 512 + 8)
            f.write(name + b"\0")
    run = subprocess.run([quorix, "-all", "--csv=nodes.csv"], cwd=tmp, env=dict(os.environ, ZUMEK=host),
                         capture_output=True)
    if run.returncode != 0:
        sys.exit(f"quorix failed: {run.returncode} {run.stderr!r}")
    written = open(os.path.join(tmp, "nodes.csv"), "rb").read()
    found = formulas(tmp, "nodes.csv")
    # The control: the same file with the apostrophes taken out.
    with open(os.path.join(tmp, "bare.csv"), "wb") as f:
        f.write(written.replace(b"\"'", b'"'))
    bare = formulas(tmp, "bare.csv")
    if found:
        sys.exit(f"cells of quorix's CSV are formulas in LibreOffice: {found}")
    if not bare:
        sys.exit("the control without apostrophes holds no formula: LibreOffice did not read the file as a sheet")
    print(f"LibreOffice: no formula in quorix's CSV; without the apostrophes {len(bare)}: {bare}")
