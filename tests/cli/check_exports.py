#!/usr/bin/env python3
"""Checks ombrix's exports from outside, with Python's own readers.

  check_exports.py validate SCHEMA FILE...
      Each FILE is a JSON document valid against the JSON Schema SCHEMA.

  check_exports.py corpus OMBRIX SOURCE_ROOT SCRATCH
      Converts every input of the fuzz targets' seed corpora (the samples and the test fixtures:
      samples/*.xml|dat, tests/data/*/*.xml|dat; data files in both units) with
      `OMBRIX convert --format json` into SCRATCH (emptied first); each JSON document made is
      valid against docs/ombrix-download.schema.json, and each input that is not converted is
      refused with the input-failed status (6) and a reason.

  check_exports.py exports OMBRIX SOURCE_ROOT SCRATCH
      Converts every sample and fixture with `OMBRIX convert` into SCRATCH (emptied first), then
      checks each result: download.json is valid against docs/ombrix-download.schema.json; every
      CSV file reads with the csv module as RFC 4180 (CR LF records, no byte-order mark, every
      record as long as the header); and the numbers of the CSV files and of the JSON document
      are the numbers of the converter's text files (readings.txt, statistics.txt, annotations)
      in the batch folders of the same run. The HTML report of the same run shows those numbers
      too: each statistic of each batch, and each test's values.
"""
import csv
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys

import jsonschema

CLIMATE = ["air_temperature", "surface_temperature", "relative_humidity", "dew_point",
           "surface_minus_dew_point"]


class Checker:
    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def same_number(self, converter_text, exported, what):
        """The converter's text and an exported value (JSON number or CSV text) are one number."""
        self.expect(exported is not None and float(converter_text) == float(exported),
                    f"{what}: converter {converter_text!r}, export {exported!r}")

    def same_at_resolution(self, converter_text, exported, what):
        """An exported value shown finer than the converter's text (a PX tester's metric rate)
        is that text's number: within half a step of its last decimal."""
        decimals = len(converter_text.partition(".")[2])
        self.expect(exported is not None and
                    abs(float(converter_text) - float(exported)) <= 0.5 * 10 ** -decimals + 1e-9,
                    f"{what}: converter {converter_text!r}, export {exported!r}")


def validate(schema_path, paths, checker):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    for path in paths:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        for error in validator.iter_errors(document):
            checker.expect(False, f"{path}: {error.json_path}: {error.message}")


def read_csv(path, checker):
    """The records of a CSV file, read the way a spreadsheet import or a script would."""
    with open(path, "rb") as f:
        raw = f.read()
    checker.expect(not raw.startswith(b"\xef\xbb\xbf"), f"{path}: byte-order mark")
    checker.expect(raw.endswith(b"\r\n"), f"{path}: last record without CR LF")
    # Outside quoted fields every line end is CR LF.
    outside = re.sub(rb'"(?:[^"]|"")*"', b"", raw)
    checker.expect(outside.count(b"\n") == outside.count(b"\r\n"), f"{path}: bare LF")
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    header = rows[0]
    for number, row in enumerate(rows[1:], 2):
        checker.expect(len(row) == len(header),
                       f"{path}: record {number} has {len(row)} fields, the header {len(header)}")
    return [dict(zip(header, row)) for row in rows[1:]]


def converter_lines(path):
    """The lines of one of the converter's files, without the column header line."""
    with open(path, "rb") as f:
        return f.read().decode("latin-1").split("\r\n")[1:-1]


def batch_folders(result):
    return sorted(os.path.join(result, name) for name in os.listdir(result)
                  if name.startswith("B") and os.path.isdir(os.path.join(result, name)))


class ReportCells(html.parser.HTMLParser):
    """The numbers a report shows, by where they stand: (batch name, quantity, statistic) in the
    statistics tables, (test number, value) in the tests table."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.statistics, self.tests = {}, {}
        self._batch = self._quantity = self._test = self._stat = None
        self._text = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self._batch = a.get("data-batch")
        elif tag == "tr":
            self._quantity, self._test = a.get("data-quantity"), a.get("data-test")
        elif tag == "td" and "data-stat" in a:
            self._stat, self._text = a["data-stat"], ""

    def handle_data(self, data):
        if self._stat is not None:
            self._text += data

    def handle_endtag(self, tag):
        if tag == "table":
            self._batch = None
        if tag != "td" or self._stat is None:
            return
        text = self._text.strip()
        if self._batch is not None and self._quantity is not None:
            self.statistics[(self._batch, self._quantity, self._stat)] = text
        elif self._test is not None:
            self.tests[(int(self._test), self._stat)] = text
        self._stat = None


class ReportVerdicts(html.parser.HTMLParser):
    """The verdict panels of a report in page order: (rule, "pass" | "fail" | "not judged")."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.verdicts = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "div" and "verdict" in classes and "data-rule" in a:
            word = next(c[2:] for c in classes if c.startswith("v-")).replace("-", " ")
            self.verdicts.append((a["data-rule"], word))


def verdict_word(verdict):
    return {True: "pass", False: "fail", None: "not judged"}[verdict["passed"]]


def check_verdicts(result, document, checker):
    """The verdicts of the JSON document are those of summary.csv's verdict_<rule> columns and
    of the report's panels, batch by batch; a not judged verdict says why."""
    rows = read_csv(os.path.join(result, "csv", "summary.csv"), checker)
    holders = document["batches"] or [document]
    if document["batches"]:
        checker.expect(len(rows) == len(holders), f"{result}: summary records")
    shown = []
    for holder, row in zip(holders, rows):
        verdicts = {v["rule"]: v for v in holder["verdicts"]}
        for column in (c for c in row if c.startswith("verdict_")):
            rule = column[len("verdict_"):]
            expected = verdict_word(verdicts[rule]) if rule in verdicts else ""
            checker.expect(row[column] == expected,
                           f"{holder.get('name', 'tests')} {column}: {row[column]!r}, JSON {expected!r}")
        for rule in verdicts:
            checker.expect("verdict_" + rule in row, f"{holder.get('name', 'tests')}: no verdict_{rule}")
        for v in holder["verdicts"]:
            shown.append((v["rule"], verdict_word(v)))
            if v["passed"] is None:
                checker.expect(v["findings"][0].startswith("not judged: "),
                               f"{v['rule']} not judged without saying why")
    parser = ReportVerdicts()
    with open(os.path.join(result, "report.html"), encoding="utf-8") as f:
        parser.feed(f.read())
    checker.expect(parser.verdicts == shown,
                   f"{result}: report verdicts {parser.verdicts}, JSON {shown}")


def report_cells(page):
    parser = ReportCells()
    with open(page, encoding="utf-8") as f:
        parser.feed(f.read())
    return parser


def same_or_missing(checker, exported, shown, what):
    """A statistic of the JSON document (itself the converter's, as checked above) as the report
    shows it: the same number, or the dash of a missing value."""
    if exported is None:
        checker.expect(shown == "\u2014", f"{what}: export has none, report {shown!r}")
    elif isinstance(exported, str):
        checker.expect(shown == exported.strip(), f"{what}: export {exported!r}, report {shown!r}")
    else:
        checker.same_number(shown, exported, what)


def check_report_statistics(result, document, checker):
    cells = report_cells(os.path.join(result, "report.html")).statistics
    for batch in document["batches"]:
        for quantity, statistics in batch["statistics"].items():
            for key in ("count", "min", "max", "mean", "stddev"):
                shown = cells.get((batch["name"], quantity, key))
                if not checker.expect(shown is not None,
                                      f"{batch['name']} {quantity} {key} not in the report"):
                    continue
                same_or_missing(checker, statistics[key], shown,
                                f"{batch['name']} {quantity} {key} in the report")


def check_report_tests(result, document, checker):
    cells = report_cells(os.path.join(result, "report.html")).tests
    lines = converter_lines(os.path.join(batch_folders(result)[0], "readings.txt"))
    checker.expect(len(lines) == len(document["tests"]), f"{result}: tests")
    for line, test in zip(lines, document["tests"]):
        k = test["number"]
        checker.same_number(line.split(",")[3], cells.get((k, "pressure")),
                            f"test {k} pressure in the report")
        for key in ("rate", "duration", "dolly", "limit"):
            exported = test.get({"dolly": "dolly_mm"}.get(key, key))
            if exported is not None:
                checker.same_number(str(exported), cells.get((k, key)), f"test {k} {key} in the report")
        if test.get("status") is not None:
            checker.expect(cells.get((k, "status"), "").lower() == test["status"],
                           f"test {k} status in the report")


def check_thickness(result, document, checker):
    """Readings and statistics of every batch, matched by set number and reading index."""
    from_converter, from_json = [], []
    stats_converter, stats_json = [], []
    for folder in batch_folders(result):
        for line in converter_lines(os.path.join(folder, "readings.txt")):
            fields = line.split(",")
            from_converter.append((int(fields[0]), int(fields[1]), float(fields[-3])))
        for line in converter_lines(os.path.join(folder, "statistics.txt")):
            s = line.split(",")
            stats_converter.append((int(s[0]), int(s[2])) + tuple(float(v) for v in s[4:8]))
    summary = {row["batch"]: row for row in read_csv(os.path.join(result, "csv", "summary.csv"), checker)}
    unit = None
    for batch in document["batches"]:
        unit = batch["units"]["thickness"]
        rows = read_csv(os.path.join(result, "csv", batch["name"] + ".csv"), checker)
        checker.expect(len(rows) == len(batch["readings"]), f"{batch['name']}: CSV records")
        for reading, row in zip(batch["readings"], rows):
            from_json.append((batch["set"], reading["index"], float(reading["thickness"])))
            checker.same_number(row[f"thickness_{unit}"], reading["thickness"],
                                f"{batch['name']} reading {reading['index']} in CSV")
        s = batch["statistics"]["thickness"]
        stats_json.append((batch["set"], s["count"], s["min"], s["max"], s["mean"], s["stddev"]))
        row = summary[batch["name"]]
        for key in ("min", "max", "mean", "stddev"):
            checker.same_number(row[f"thickness_{key}_{unit}"], s[key], f"{batch['name']} {key} in CSV")
    checker.expect(sorted(from_converter) == sorted(from_json), "thickness readings differ")
    checker.expect(sorted(stats_converter) == sorted(stats_json), "thickness statistics differ")


def check_climate(result, document, checker):
    batches = {int(b["name"].replace("B", "0")): b for b in document["batches"]}
    summary = {row["batch"]: row for row in read_csv(os.path.join(result, "csv", "summary.csv"), checker)}
    for folder in batch_folders(result):
        batch = batches[int(os.path.basename(folder)[1:6])]
        units = batch["units"]
        rows = read_csv(os.path.join(result, "csv", batch["name"] + ".csv"), checker)
        lines = converter_lines(os.path.join(folder, "readings.txt"))
        checker.expect(len(lines) == len(batch["readings"]) == len(rows), f"{folder}: readings")
        for line, reading, row in zip(lines, batch["readings"], rows):
            values = line.split(",")[3:]
            for name, text in zip(CLIMATE, values):
                checker.same_number(text, reading[name], f"{folder} {name} in JSON")
                checker.same_number(text, row[f"{name}_{units[name].replace('%', 'pct')}"],
                                    f"{folder} {name} in CSV")
        for line in converter_lines(os.path.join(folder, "statistics.txt")):
            s = line.split(",")
            name = CLIMATE[int(s[1])]
            exported = batch["statistics"][name]
            checker.expect(int(s[2]) == exported["count"], f"{folder} {name} count")
            if exported["count"] == 0:
                continue
            column = f"{name}_%s_{units[name].replace('%', 'pct')}"
            for text, key in zip(s[4:8], ("min", "max", "mean", "stddev")):
                checker.same_number(text, exported[key], f"{folder} {name} {key} in JSON")
                checker.same_number(text, summary[batch["name"]][column % key],
                                    f"{folder} {name} {key} in CSV")


ANNOTATION = re.compile(r"<location><attr>Rate (\S+) (\S+)/sec, Dur\. (\S+) sec, "
                        r"(?:Dolly (\S+) mm\.|Limit (\d+) Pa, Status: (Pass|Fail)\.)</attr></location>")


def check_adhesion(result, document, checker):
    folders = batch_folders(result)
    checker.expect(len(folders) == 1, f"{result}: one batch folder")
    rows = read_csv(os.path.join(result, "csv", "tests.csv"), checker)
    units = document["test_units"]
    lines = converter_lines(os.path.join(folders[0], "readings.txt"))
    checker.expect(len(lines) == len(document["tests"]) == len(rows), f"{result}: tests")
    for line, test, row in zip(lines, document["tests"], rows):
        k = test["number"]
        checker.same_number(line.split(",")[3], test["pressure"], f"test {k} pressure in JSON")
        checker.same_number(line.split(",")[3], row["pressure_" + units["pressure"]],
                            f"test {k} pressure in CSV")
        with open(os.path.join(folders[0], f"annotation.{k}.xml"), encoding="latin-1") as f:
            match = ANNOTATION.fullmatch(f.read())
        if not checker.expect(match is not None, f"test {k}: annotation"):
            continue
        rate, rate_unit, duration, dolly, limit, status = match.groups()
        checker.expect(rate_unit + "/s" == units["rate"], f"test {k} rate unit")
        # The annotation keeps its one decimal; ombrix's outputs give a metric rate three.
        checker.same_at_resolution(rate, test["rate"], f"test {k} rate")
        checker.same_at_resolution(rate, row["rate_" + units["rate"].replace("/", "_per_")],
                                   f"test {k} rate in CSV")
        checker.same_number(duration, test["duration"], f"test {k} duration")
        checker.same_number(duration, row["duration_s"], f"test {k} duration in CSV")
        if dolly is not None:
            checker.same_number(dolly, test["dolly_mm"], f"test {k} dolly")
            checker.same_number(dolly, row["dolly_mm"], f"test {k} dolly in CSV")
        else:
            checker.expect(int(limit) == test["limit"] == int(row["limit_Pa"]), f"test {k} limit")
            checker.expect(status.lower() == test["status"] == row["status"], f"test {k} status")


# Inputs (relative to the source root), the units asked for (an adhesion data file's, or a
# document's other units), and whether their readings are regular enough to be matched field by
# field (the fixtures of odd texts are not: the converter drops the fields of missing values).
CASES = [
    ("samples/thickness_download.xml", None, True),
    ("samples/climate_download.xml", None, True),
    ("samples/coating_verdicts_download.xml", None, True),
    ("tests/data/end_to_end/thickness.Metric/download.xml", None, True),
    ("tests/data/end_to_end/thickness.Imperial/download.xml", None, True),
    ("tests/data/end_to_end/climate.Metric/download.xml", None, True),
    ("tests/data/end_to_end/climate.Imperial/download.xml", None, True),
    # Documents converted into the other units (the climate "Imperial" download holds degrees
    # Celsius).
    ("tests/data/end_to_end/thickness.Metric/download.xml", "imperial", True),
    ("samples/coating_verdicts_download.xml", "imperial", True),
    ("tests/data/end_to_end/climate.Imperial/download.xml", "imperial", True),
    ("tests/data/cli/odd_texts.xml", None, False),
    ("tests/data/cli/climate_gaps.xml", None, False),
    ("samples/adhesion_PX-M.px.dat", "metric", True),
    ("samples/adhesion_PX-M.px.dat", "imperial", True),
    ("samples/adhesion_PX-A.px.dat", "metric", True),
    ("samples/adhesion_PX-A.px.dat", "imperial", True),
    ("samples/adhesion_VX.px.dat", "metric", True),
    ("samples/adhesion_VX.px.dat", "imperial", True),
]


def exports(ombrix, root, scratch, checker):
    shutil.rmtree(scratch, ignore_errors=True)
    schema = os.path.join(root, "docs", "ombrix-download.schema.json")
    for number, (source, units, regular) in enumerate(CASES):
        out = os.path.join(scratch, str(number))
        command = [ombrix, "convert", os.path.join(root, source), "--out", out,
                   "--format", "folders,csv,json,report"]
        if units:
            command += ["--units", units]
        run = subprocess.run(command, capture_output=True, text=True, check=False)
        if not checker.expect(run.returncode == 0, f"{source} {units}: {run.stderr}"):
            continue
        (name,) = os.listdir(out)
        result = os.path.join(out, name)
        json_path = os.path.join(result, "download.json")
        validate(schema, [json_path], checker)
        with open(json_path, encoding="utf-8") as f:
            exported = json.load(f)
        if exported["gauge"]["kind"] in ("thickness", "climate"):
            check_report_statistics(result, exported, checker)
        for csv_name in sorted(os.listdir(os.path.join(result, "csv"))):
            read_csv(os.path.join(result, "csv", csv_name), checker)
        check_verdicts(result, exported, checker)
        if not regular:
            continue
        with open(json_path, encoding="utf-8") as f:
            document = json.load(f)
        kind = document["gauge"]["kind"]
        before = len(checker.failures)
        if kind == "thickness":
            check_thickness(result, document, checker)
        elif kind == "climate":
            check_climate(result, document, checker)
        else:
            check_adhesion(result, document, checker)
            check_report_tests(result, document, checker)
        for i in range(before, len(checker.failures)):
            checker.failures[i] = f"{source} {units or ''}: {checker.failures[i]}"


def corpus(ombrix, root, scratch, checker):
    shutil.rmtree(scratch, ignore_errors=True)
    schema = os.path.join(root, "docs", "ombrix-download.schema.json")
    inputs = []
    for folder in ["samples"] + [os.path.join("tests", "data", name)
                                 for name in sorted(os.listdir(os.path.join(root, "tests", "data")))]:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        inputs += [os.path.join(folder, name) for name in sorted(os.listdir(path))
                   if name.endswith((".xml", ".dat")) and os.path.isfile(os.path.join(path, name))]
    checker.expect(len(inputs) > 20, f"only {len(inputs)} inputs found under {root}")
    made = []
    for number, source in enumerate(inputs):
        for units in (["metric", "imperial"] if source.endswith(".dat") else [None]):
            out = os.path.join(scratch, str(number) + (units or ""))
            command = [ombrix, "convert", os.path.join(root, source), "--out", out,
                       "--format", "json"]
            if units:
                command += ["--units", units]
            run = subprocess.run(command, capture_output=True, text=True, check=False)
            if run.returncode != 0:
                checker.expect(run.returncode == 6 and run.stderr.startswith("ombrix: cannot "),
                               f"{source} {units or ''}: exit {run.returncode}: {run.stderr}")
                continue
            (name,) = os.listdir(out)
            made.append(os.path.join(out, name, "download.json"))
    checker.expect(len(made) > 20, f"only {len(made)} JSON documents made")
    validate(schema, made, checker)


def main(argv):
    checker = Checker()
    if len(argv) >= 3 and argv[1] == "validate":
        validate(argv[2], argv[3:], checker)
    elif len(argv) == 5 and argv[1] == "corpus":
        corpus(argv[2], argv[3], argv[4], checker)
    elif len(argv) == 5 and argv[1] == "exports":
        exports(argv[2], argv[3], argv[4], checker)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for failure in checker.failures:
        print(failure)
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
