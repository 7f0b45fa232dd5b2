#!/usr/bin/env python3
"""Opens ombrix's HTML reports in a real browser, as an inspector would, and prints them to PDF
through ombrix itself, as an inspector hands them to a client.

  check_reports_in_browser.py OMBRIX CHROMIUM SOURCE_ROOT SCRATCH

For the report of each kind of sample (thickness, climate, adhesion), of documents the library
saved from simulated gauges, and of a document whose gauge texts hold markup: headless Chromium
takes a screenshot of a fixed window, which must not be blank (its colours vary); then
`ombrix report --pdf` with a job prints the same page through CHROMIUM (OMBRIX_BROWSER). The PDF
must have the paper asked for and the pages expected (a batch starts a page only when it does not
fit on the one before; a sign-off block ends the report), every page must say "Page N of M" and
carry the job's line, nothing may be drawn in the outer 2 % of any page (each page's image, by
pdftoppm), and pdftotext must find every batch name, every verdict, every statistic of the report
and every field of the job in it. A gauge text or a job field holding "<script>" must come out as
those characters.

Then the report of a document of 10,000 small batches: under 20 MB, printed to PDF by ombrix
within the browser's time limit, the PDF naming the last batch of the overview (the 1000th) and
saying what the page leaves out. Its size and the time the print took are printed (measured, not
judged).

CHROMIUM may be empty when none was found: the check then fails, unless OMBRIX_SKIP_BROWSER=1 is
set in the environment (for machines that cannot have a browser), when it is skipped with a
message (exit status 77).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_exports import ReportVerdicts, report_cells  # noqa: E402  what the report shows

SKIPPED = 77
# A cold browser start on a loaded machine can take a while; a hung one must still end the test.
BROWSER_TIMEOUT_S = 240

# Source, --units, the pages the PDF must have, the batch names the PDF must show, and any further
# arguments of ombrix report. A batch starts a new page only when it does not fit on the one
# before: a sub-batch too small for a histogram prints below its root batch (B2s1 here), a short
# report's sign-off shares the last page.
CASES = [
    ("samples/thickness_download.xml", None, 6, ["B1", "B2", "B2s1", "B2s2", "B3", "B4"]),
    ("samples/climate_download.xml", None, 4, ["B1", "B2"]),
    ("samples/adhesion_VX.px.dat", "metric", 2, []),
    ("samples/adhesion_PX-M.px.dat", "imperial", 1, []),
    ("tests/data/report/hostile_texts.xml", None, 3, ['<script>alert("x")</script> & Co'],
     ["--job", 'client=<script>alert("x")</script> & Co']),
    # Documents as the library saved them from simulated gauges (what the demo downloads).
    ("tests/data/end_to_end/thickness.Metric/download.xml", None, 6,
     ["B1", "B2", "B2s1", "B2s2", "B3", "B4"]),
    ("tests/data/end_to_end/climate.Imperial/download.xml", None, 4, ["B1", "B2"]),
    # Verdicts that pass, fail and cannot be judged, with a rule asked for on the command line,
    # on Letter paper.
    ("samples/coating_verdicts_download.xml", None, 7,
     ["Ballast-PSPC-pass", "Ballast-PSPC-fail", "Beam-PA2-pass", "Beam-PA2-fail", "Tank-NDFT-250"],
     ["--rule", "iso19840", "--paper", "letter"]),
    # Texts wider than any column and three verdicts a batch: every table stays on the page (the
    # page images show it), a long overview row moves whole to the next page.
    ("tests/data/report/wide_tables.xml", None, 6, [], ["--rule", "iso19840"]),
]

# A value longer than this may wrap inside its column: it is not looked for as one word.
LONGEST_WHOLE_VALUE = 20

# The job every report is printed with; a case may add fields of its own.
JOB = {"project": "North pier refurbishment", "site": "Quay 2", "inspector": "J. Smith"}

# PDF page sizes in points, as pdfinfo gives them.
PAPER_SIZES = {"a4": "594.96 x 841.92", "letter": "612 x 792"}

# Resolution of the page images: enough to see a line of small print in a margin.
PAGE_IMAGE_DPI = 40
# A pixel darker than this is ink; lighter ones are the paper (or a faint anti-aliased edge).
INK_BELOW = 235
# The outer share of a page that nothing may be drawn in.
EDGE_SHARE = 0.02


def png_pixels(path):
    """The RGB(A) rows of an 8-bit, non-interlaced PNG (what Chromium writes), without a library."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: PNG form {header} not read here")
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def colours_vary(path, failures):
    width, height, channels, rows = png_pixels(path)
    colours, inked = set(), 0
    for row in rows[::4]:
        for x in range(0, width * channels, channels * 4):
            pixel = row[x:x + 3]
            colours.add(pixel)
            inked += pixel != b"\xff\xff\xff"
    sampled = len(rows[::4]) * len(range(0, width * channels, channels * 4))
    if len(colours) < 16 or inked < sampled // 100:
        failures.append(f"{path}: looks blank ({len(colours)} colours, {inked} of {sampled} "
                        "sampled pixels not white)")


def run(command, what, failures, env=None):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=BROWSER_TIMEOUT_S,
                              check=False, env=env)
    except subprocess.TimeoutExpired:
        failures.append(f"{what}: no end within {BROWSER_TIMEOUT_S} s")
        return None
    if done.returncode != 0:
        failures.append(f"{what}: exit status {done.returncode}: {done.stderr[-2000:]}")
        return None
    return done.stdout


def browser(chromium, profile, page, *action):
    # A private profile in the build tree: nothing shared with a user's browser or another run.
    return [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-pdf-header-footer", f"--user-data-dir={profile}", "--window-size=1280,1600",
            *action, "file://" + os.path.abspath(page)]


def ombrix_report(ombrix, chromium, source, out, args, what, failures):
    """`ombrix report SOURCE --pdf` with the job and CHROMIUM as its browser: the page and its
    PDF, or (None, None)."""
    command = [ombrix, "report", source, "--out", out, "--pdf"] + args
    for key, value in JOB.items():
        command += ["--job", f"{key}={value}"]
    env = {**os.environ, "OMBRIX_BROWSER": chromium, "OMBRIX_BROWSER_TIMEOUT": str(BROWSER_TIMEOUT_S)}
    printed = run(command, what, failures, env)
    if printed is None:
        return None, None
    made = printed.split()
    if len(made) != 2 or not made[0].endswith(".html") or not made[1].endswith(".pdf"):
        failures.append(f"{what}: made {made}, not a page and its PDF")
        return None, None
    return made


def pgm_pixels(path):
    """The width, height and grey bytes of a binary PGM (what pdftoppm -gray writes)."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P5" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit binary PGM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height]


def check_pages(pdf, pages, what, failures):
    """Each page of `pdf`: "Page N of M" and the job's line in its text, and nothing drawn in its
    outer 2 %."""
    folder = os.path.dirname(pdf)
    prefix = os.path.join(folder, "page")
    if run(["pdftoppm", "-gray", "-r", str(PAGE_IMAGE_DPI), pdf, prefix], f"pdftoppm {what}",
           failures) is None:
        return
    images = sorted(f for f in os.listdir(folder) if f.startswith("page-") and f.endswith(".pgm"))
    if len(images) != pages:
        failures.append(f"{what}: {len(images)} page images, not {pages}")
    for number, image in enumerate(images, 1):
        width, height, grey = pgm_pixels(os.path.join(folder, image))
        edge_x, edge_y = max(1, round(width * EDGE_SHARE)), max(1, round(height * EDGE_SHARE))
        inked = []
        for y in range(height):
            row = grey[y * width:(y + 1) * width]
            xs = range(width) if y < edge_y or y >= height - edge_y else \
                list(range(edge_x)) + list(range(width - edge_x, width))
            inked += [(x, y) for x in xs if row[x] < INK_BELOW]
        if inked:
            failures.append(f"{what}: page {number} has ink in its outer 2 % "
                            f"({len(inked)} pixels, the first at {inked[0]})")
        text = run(["pdftotext", "-enc", "UTF-8", "-f", str(number), "-l", str(number), pdf, "-"],
                   f"pdftotext {what} page {number}", failures) or ""
        if f"Page {number} of {pages}" not in text:
            failures.append(f"{what}: page {number} does not say \"Page {number} of {pages}\"")
        if f"Project: {JOB['project']}" not in text:
            failures.append(f"{what}: page {number} does not carry the job's line")


def check_case(ombrix, chromium, root, scratch, number, case, failures):
    source, units, pages, names, *extra = case
    args = sum(extra, [])
    out = os.path.join(scratch, str(number))
    if units:
        args += ["--units", units]
    page, pdf = ombrix_report(ombrix, chromium, os.path.join(root, source), out, args,
                              f"ombrix report {source}", failures)
    if page is None:
        return
    png = os.path.join(out, "page.png")
    profile = os.path.join(scratch, "profile")
    run(browser(chromium, profile, page, f"--screenshot={png}"), f"{source}: screenshot", failures)
    if os.path.exists(png):
        colours_vary(png, failures)
    else:
        failures.append(f"{source}: no screenshot")
    info = run(["pdfinfo", pdf], f"pdfinfo {source}", failures) or ""
    match = re.search(r"^Pages:\s+(\d+)", info, re.M)
    if not match or int(match.group(1)) != pages:
        failures.append(f"{source}: {match.group(1) if match else '?'} pages, not {pages}")
    paper = args[args.index("--paper") + 1] if "--paper" in args else "a4"
    if f"Page size:       {PAPER_SIZES[paper]} pts" not in info:
        failures.append(f"{source}: not on {paper} paper: {info}")
    check_pages(pdf, pages, source, failures)
    text = run(["pdftotext", "-enc", "UTF-8", pdf, "-"], f"pdftotext {source}", failures) or ""
    words = set(text.split())
    for name in names:
        if name not in text:
            failures.append(f"{source}: batch name {name!r} not in the PDF")
    job = dict(JOB)
    for i, arg in enumerate(args[:-1]):
        if arg == "--job":
            key, value = args[i + 1].split("=", 1)
            job[key] = value
    for key, value in job.items():
        if value not in text:
            failures.append(f"{source}: the job's {key} {value!r} not in the PDF")
    # Each verdict is in words on the printed page, in its panel and in the overview.
    verdicts = ReportVerdicts()
    with open(page, encoding="utf-8") as f:
        verdicts.feed(f.read())
    for word, shown_as in (("pass", "PASS"), ("fail", "FAIL"), ("not judged", "JUDGED")):
        expected = 2 * sum(1 for _, w in verdicts.verdicts if w == word)
        if text.count(shown_as) < expected:
            failures.append(f"{source}: {text.count(shown_as)} times {shown_as} in the PDF, "
                            f"not {expected}")
    cells = report_cells(page)
    shown = list(cells.statistics.values()) + list(cells.tests.values())
    if not shown:
        failures.append(f"{source}: the report shows no statistics")
    for value in shown:
        if value not in words and value != "\u2014" and len(value) <= LONGEST_WHOLE_VALUE:
            failures.append(f"{source}: statistic {value!r} not in the PDF")


MANY_BATCHES = 10_000
MOST_REPORT_BYTES = 20_000_000


def write_many_batch_document(path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<download>\n<gage_type>TKX</gage_type>\n'
                "<gage_sn>0734512</gage_sn>\n")
        for b in range(MANY_BATCHES):
            f.write(f"<batch><batch_name>B{b + 1}</batch_name>"
                    "<date_time>2024-03-05T14:07:09</date_time><probe_type>Q03</probe_type>"
                    "<lnumber_readings>3</lnumber_readings><unit>mils</unit><fmin>1.0</fmin>"
                    "<fmax>3.0</fmax><fmean>2.0</fmean><fstddev>1.0</fstddev><readings>")
            for i in range(3):
                f.write(f'<reading index="{i}"><date_time>{1709647629 + 3 * b + i}</date_time>'
                        f"<value>{i + 1}.0</value></reading>")
            f.write("</readings></batch>\n")
        f.write("</download>\n")


def check_many_batches(ombrix, chromium, scratch, failures):
    out = os.path.join(scratch, "many")
    os.makedirs(out)
    document = os.path.join(out, "many_batches.xml")
    write_many_batch_document(document)
    started = time.monotonic()
    page, pdf = ombrix_report(ombrix, chromium, document, out, [], "ombrix report (many batches)",
                              failures)
    took = time.monotonic() - started
    if page is None:
        return
    size = os.path.getsize(page)
    if size >= MOST_REPORT_BYTES:
        failures.append(f"many batches: a report of {size} bytes")
    info = run(["pdfinfo", pdf], "pdfinfo (many batches)", failures) or ""
    match = re.search(r"^Pages:\s+(\d+)", info, re.M)
    print(f"{MANY_BATCHES} batches: report {size / 1e6:.1f} MB, made and printed in {took:.1f} s, "
          f"{match.group(1) if match else '?'} pages")
    text = " ".join((run(["pdftotext", "-enc", "UTF-8", pdf, "-"], "pdftotext (many batches)",
                         failures) or "").split())
    for expected in ("B1000", f"The overview lists the first 1000 of the {MANY_BATCHES} batches"):
        if expected not in text:
            failures.append(f"many batches: {expected!r} not in the PDF")


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    ombrix, chromium, root, scratch = argv[1:]
    if not chromium or not shutil.which(chromium):
        if os.environ.get("OMBRIX_SKIP_BROWSER") == "1":
            print("skipped: no chromium, and OMBRIX_SKIP_BROWSER=1 allows that")
            return SKIPPED
        print("chromium is not installed (tools/deps.sh installs it); set OMBRIX_SKIP_BROWSER=1 "
              "to skip this check on a machine that cannot have it")
        return 1
    for tool in ("pdfinfo", "pdftotext", "pdftoppm"):
        if not shutil.which(tool):
            print(f"{tool} is not installed (poppler-utils; tools/deps.sh installs it)")
            return 1
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    failures = []
    for number, case in enumerate(CASES):
        before = len(failures)
        check_case(ombrix, chromium, root, scratch, number, case, failures)
        print(f"{case[0]}: {'ok' if len(failures) == before else 'FAILED'}")
    before = len(failures)
    check_many_batches(ombrix, chromium, scratch, failures)
    print(f"{MANY_BATCHES} batches: {'ok' if len(failures) == before else 'FAILED'}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
