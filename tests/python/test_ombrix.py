"""The Python module ombrix against gaugesim and the samples: the listing, downloads equal to
`ombrix convert --format json` of the same document, progress, a gauge that stops, Ctrl-C from
another thread, an unreachable simulator, load, to_pandas and save (the PDF and the job too)."""

import _thread
import json
import subprocess
import sys
import tempfile
import threading

import pytest

import ombrix
from conftest import BIN, SAMPLES, SOURCE, ombrix_json

THICKNESS = SAMPLES / "thickness_download.xml"
CLIMATE = SAMPLES / "climate_download.xml"
TESTERS = [SAMPLES / f"adhesion_{m}.px.dat" for m in ("PX-M", "PX-A", "VX")]
# Stand-ins for the browser that prints the PDF.
BROWSERS = SOURCE / "tests" / "data" / "report" / "browsers"
# A thickness gauge that sends 20 packets of its answer (with a progress report every 2 chunks)
# and then nothing.
STALLING = f"pid=17,sn=1001,progress=2,memory={THICKNESS},fault=stall:20"


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """Where the module's temporary folders go, to see that none is left behind."""
    folder = tmp_path / "scratch"
    folder.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    return folder


def test_version_is_the_programs():
    version = subprocess.run([str(BIN / "ombrix"), "--version"], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    assert version == [f"ombrix {ombrix.__version__}", f"OmbrixDll {ombrix.library_version}"]


def test_every_kind_is_listed(simulator):
    sim = simulator()
    gauges = ombrix.list_gauges()
    assert [(g.kind, g.product_id, g.serial, g.serial_number) for g in gauges] == [
        ("PX-M", 1, "45012", 45012), ("PX-A", 2, "812", 812), ("VX", 3, "30077", 30077),
        ("thickness", 17, "1001", 1001), ("climate", 21, "2002", 2002)]
    assert [g.path for g in gauges] == [f"{sim.socket} gauge {n}" for n in range(5)]
    assert all(g.can_open and g.problem is None for g in gauges)


def test_a_download_of_each_kind_is_what_convert_makes_of_its_document(simulator, tmp_path,
                                                                        scratch):
    simulator()
    for gauge in ombrix.list_gauges():
        d = ombrix.download(path=gauge.path)
        exported = d.to_dict()
        assert exported.pop("downloaded").endswith("Z")
        tester = gauge.kind in ("PX-M", "PX-A", "VX")
        assert exported == ombrix_json(d.file, tmp_path, "metric" if tester else None), gauge
        # The objects hold the same values.
        expected = ombrix_json(d.file, tmp_path, "metric" if tester else None)
        assert [[r.values for r in b.readings] for b in d.batches] == [
            [{q: r[q] for q in b["units"]} for r in b["readings"]] for b in expected["batches"]]
        assert [(t.number, t.pressure, t.rate, t.duration) for t in d.tests] == [
            (t["number"], t["pressure"], t["rate"], t["duration"]) for t in expected["tests"]]
        assert d.serial == expected["gauge"]["serial"] and d.downloaded is not None
    # Imperial values, as a download in imperial units converts them.
    d = ombrix.download(serial=1001, units="imperial")
    assert d.units == "imperial" and d.batches[0].unit == "mils"
    del d
    assert list(scratch.iterdir()) == []


def test_progress_is_told_and_a_gauge_that_stops_is_given_up(simulator, scratch):
    simulator([STALLING])
    calls = []
    with pytest.raises(ombrix.GaugeStopped) as stopped:
        ombrix.download(progress=lambda done, total: calls.append((done, total)),
                        stall_timeout=1)
    assert stopped.value.status == 4
    assert "thickness gauge 1001 sent nothing for 1 s" in str(stopped.value)
    assert calls and calls[-1][0] > 0
    assert [done for done, _ in calls] == sorted(done for done, _ in calls)
    # The gauge's progress reports give the estimate of the whole.
    assert any(total is not None and total >= done for done, total in calls)
    assert list(scratch.iterdir()) == []


def test_keyboard_interrupt_from_another_thread_cancels_cleanly(simulator, scratch):
    simulator([STALLING, f"pid=21,sn=2002,memory={CLIMATE}"])
    interrupted = []

    def progress(done, total):
        # Once the gauge has sent part of its answer, Ctrl-C as another thread delivers it.
        if done > 0 and not interrupted:
            interrupted.append(done)
            threading.Thread(target=_thread.interrupt_main).start()

    with pytest.raises(KeyboardInterrupt):
        # A stall_timeout that a working cancel never meets.
        ombrix.download(serial=1001, progress=progress, stall_timeout=30)
    assert interrupted
    assert list(scratch.iterdir()) == []
    # The library is free for the next download.
    assert ombrix.download(serial=2002).kind == "climate"


def test_an_unreachable_simulator_is_told(monkeypatch, tmp_path, scratch):
    plain = tmp_path / "plain"
    plain.write_text("")
    for path, reason in ((tmp_path / "none.sock", "no such file or directory"),
                         (plain, "it is no socket")):
        monkeypatch.setenv("OMBRIX_SIMULATOR", str(path))
        words = f"cannot connect to the gauge simulator at {path}: {reason}"
        with pytest.raises(ombrix.Unreachable) as listing:
            ombrix.list_gauges()
        assert (str(listing.value), listing.value.status, listing.value.code) == (words, 9, None)
        with pytest.raises(ombrix.Unreachable) as download:
            ombrix.download()
        assert str(download.value) == words
    assert list(scratch.iterdir()) == []


def test_choices_that_name_no_gauge(simulator):
    simulator()
    with pytest.raises(ombrix.NoSuchGauge) as missing:
        ombrix.download(serial="999")
    assert missing.value.status == 3
    with pytest.raises(ombrix.UsageError) as several:
        ombrix.download()
    assert several.value.status == 2 and isinstance(several.value, ValueError)
    with pytest.raises(ombrix.UsageError):
        ombrix.download(serial=1001, units="kelvin")


def test_load_reads_every_sample_as_convert_does(tmp_path):
    cases = [(p, None) for p in sorted(SAMPLES.glob("*.xml"))]
    cases += [(p, units) for p in TESTERS for units in ("metric", "imperial")]
    # A document in the other units: converted, and saying so.
    cases.append((THICKNESS, "metric"))
    for path, units in cases:
        d = ombrix.load(path, units=units)
        assert d.to_dict() == ombrix_json(path, tmp_path, units), (path, units)
    assert ombrix.load(THICKNESS, units="metric").converted_from == "imperial"
    assert ombrix.load(THICKNESS, units="imperial").converted_from is None
    with pytest.raises(ombrix.InputFailed) as failed:
        ombrix.load(tmp_path / "missing.xml")
    assert failed.value.status == 6 and "cannot read" in str(failed.value)


def test_to_pandas_gives_one_row_per_reading_or_test():
    pandas = pytest.importorskip("pandas")
    thickness = ombrix.load(THICKNESS)
    frame = thickness.to_pandas()
    assert frame.shape == (sum(len(b.readings) for b in thickness.batches), 6)
    assert dict(frame.dtypes.astype(str)) == {
        "batch": "object", "set": "int64", "root_batch": "object", "index": "Int64",
        "time": "datetime64[ns]", "thickness": "float64"}
    assert frame.attrs["units"] == {"thickness": "mils"}
    assert frame["thickness"].tolist() == [r.values["thickness"] for b in thickness.batches
                                           for r in b.readings]
    climate = ombrix.load(CLIMATE).to_pandas()
    assert list(climate.columns[5:]) == ["air_temperature", "surface_temperature",
                                         "relative_humidity", "dew_point",
                                         "surface_minus_dew_point"]
    assert all(str(t) == "float64" for t in climate.dtypes[5:])
    tester = ombrix.load(TESTERS[1], units="imperial")
    tests = tester.to_pandas()
    assert tests.shape == (len(tester.tests), 7)
    assert dict(tests.dtypes.astype(str)) == {
        "number": "int64", "pressure": "float64", "rate": "float64", "duration": "float64",
        "dolly_mm": "float64", "limit": "Int64", "status": "object"}
    assert tests.attrs["units"]["pressure"] == "psi"
    assert isinstance(frame, pandas.DataFrame)


def test_to_pandas_without_pandas_says_what_to_install(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="needs pandas.*python3-pandas"):
        ombrix.load(THICKNESS).to_pandas()


def test_save_writes_what_convert_writes(tmp_path):
    d = ombrix.load(CLIMATE)
    first = d.save(tmp_path / "result", formats=("csv", "json"))
    assert first == tmp_path / "result"
    assert sorted(p.name for p in first.iterdir()) == ["csv", "download.json"]
    assert (first / "download.json").read_text(encoding="utf-8") == d.to_json()
    assert d.save(tmp_path / "result", formats="xml") == tmp_path / "result-2"
    assert (tmp_path / "result-2" / "download.xml").read_bytes() == CLIMATE.read_bytes()
    with pytest.raises(ombrix.UsageError):
        d.save(tmp_path / "other", formats=("docx",))
    with pytest.raises(ombrix.UsageError):
        ombrix.load(TESTERS[0]).save(tmp_path / "tester", formats=("xml",))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["result", "result-2"]


def test_save_prints_the_pdf_and_shows_the_job(tmp_path, monkeypatch):
    monkeypatch.setenv("OMBRIX_BROWSER", str(BROWSERS / "prints.sh"))
    job = {"client": "Harbour Board", "Tank": 3, "project": "North pier"}
    d = ombrix.load(THICKNESS, job=job)
    # The known keys first, in their order; every value a text.
    assert list(d.job.items()) == [("project", "North pier"), ("client", "Harbour Board"),
                                   ("Tank", "3")]
    assert d.to_dict()["job"] == d.job
    made = d.save(tmp_path / "r", formats=("report", "pdf"), paper="letter")
    assert sorted(p.name for p in made.iterdir()) == ["report.html", "report.pdf"]
    assert (made / "report.pdf").read_bytes().startswith(b"%PDF-1.4\n% stand-in")
    page = (made / "report.html").read_text(encoding="utf-8")
    assert "<td>Harbour Board</td>" in page and "size: letter;" in page
    # A job given to save is that save's alone.
    other = d.save(tmp_path / "r", formats="json", job={"site": "Quay 2"})
    assert json.loads((other / "download.json").read_text(encoding="utf-8"))["job"] == {
        "site": "Quay 2"}
    again = d.save(tmp_path / "r", formats="json")
    assert json.loads((again / "download.json").read_text(encoding="utf-8"))["job"] == d.job
    # A browser that fails: the rest is written, and the error says where.
    monkeypatch.setenv("OMBRIX_BROWSER", str(BROWSERS / "fails.sh"))
    with pytest.raises(ombrix.OutputFailed,
                       match=r"ended with status 21.*everything else was written to .*r-4$"):
        d.save(tmp_path / "r", formats=("json", "pdf"))
    assert sorted(p.name for p in (tmp_path / "r-4").iterdir()) == ["download.json"]
    with pytest.raises(ombrix.UsageError, match="a job field needs a name"):
        ombrix.load(THICKNESS, job={" ": "x"})
    with pytest.raises(TypeError, match="mapping"):
        ombrix.load(THICKNESS, job=[("client", "x")])
    with pytest.raises(ombrix.UsageError, match="paper"):
        d.save(tmp_path / "x", formats="report", paper="A5")


def test_each_error_is_an_exit_status_of_ombrix():
    statuses = {cls.__name__: cls.status for cls in (
        ombrix.TransferFailed, ombrix.UsageError, ombrix.NoSuchGauge, ombrix.GaugeStopped,
        ombrix.OutputFailed, ombrix.InputFailed, ombrix.Busy, ombrix.Unreachable,
        ombrix.TimedOut, ombrix.ArchiveFaults)}
    assert statuses == {"TransferFailed": 1, "UsageError": 2, "NoSuchGauge": 3,
                        "GaugeStopped": 4, "OutputFailed": 5, "InputFailed": 6, "Busy": 7,
                        "Unreachable": 9, "TimedOut": 10, "ArchiveFaults": 11}
    assert all(issubclass(getattr(ombrix, name), ombrix.Error) for name in statuses)


def test_each_kind_of_failure_has_its_class():
    from ombrix import _errors, _ombrix
    # The library's kinds, in its own order, each raised as the class of ombrix's exit status.
    assert list(_errors.BY_KIND) == list(_ombrix.error_kinds)
    assert {kind: cls.status for kind, cls in _errors.BY_KIND.items()} == {
        "Usage": 2, "NoSuchGauge": 3, "CannotOpen": 9, "Busy": 7, "Stalled": 4, "TimedOut": 10,
        "TransferFailed": 1, "InputFailed": 6, "OutputFailed": 5, "ArchiveFault": 11,
        "Cancelled": 1}


def test_rules_judge_as_the_command_does(tmp_path):
    verdicts = SAMPLES / "coating_verdicts_download.xml"
    for rules in (["iso19840:ndft=250,max=500"], ["iso19840:ndft=100", "pspc:ndft=320"]):
        assert ombrix.load(verdicts, rules=rules).to_dict() == \
            ombrix_json(verdicts, tmp_path, rules=rules), rules
    assert ombrix.load(TESTERS[0], rules="pull-off:min=5MPa").to_dict() == \
        ombrix_json(TESTERS[0], tmp_path, rules=["pull-off:min=5MPa"])
    # A rule for another kind of gauge, and a rule that is none, are the caller's slips.
    for wrong in (["pull-off:min=5MPa"], ["iso19840:nax=3"], ["nothing"]):
        with pytest.raises(ombrix.UsageError) as refused:
            ombrix.load(verdicts, rules=wrong)
        assert refused.value.status == 2, wrong


def test_the_example_downloads_prints_and_saves(simulator, tmp_path):
    simulator()
    run = subprocess.run([sys.executable, str(SAMPLES.parent / "examples/python/inspection.py"),
                          "1001", str(tmp_path)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert "B2s1" in run.stdout and "saved in" in run.stdout
    assert (tmp_path / "thickness-0734512" / "report.html").is_file()
