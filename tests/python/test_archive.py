"""ombrix.Archive on SQLite (a file in the test's own folder): where it is, adding twice kept once,
the queries of `ombrix archive list` and `batches`, downloads read back equal to ombrix.load, the
DataFrames and their columns, check finding a corrupted file, and the errors. (PostgreSQL runs
under the same interface in the archive's own tests.)"""

import datetime
import json
import os
import sqlite3
import stat
import subprocess
import sys

import pytest

import ombrix
from conftest import BIN, SAMPLES

THICKNESS = SAMPLES / "thickness_download.xml"
CLIMATE = SAMPLES / "climate_download.xml"
VERDICTS = SAMPLES / "coating_verdicts_download.xml"
TESTER = SAMPLES / "adhesion_PX-A.px.dat"

pytestmark = pytest.mark.skipif(not ombrix.Archive.built_in,
                                reason="this module was built without the archive")


@pytest.fixture
def archive(tmp_path):
    with ombrix.Archive(f"sqlite:{tmp_path / 'archive.sqlite3'}") as opened:
        yield opened


@pytest.fixture
def filled(archive, tmp_path):
    """Every kind of file, and the thickness document once more as a later download's (a result
    folder's document, its download time in download.json beside it)."""
    for path, units in ((THICKNESS, None), (CLIMATE, None), (VERDICTS, None),
                        (TESTER, "imperial")):
        archive.add(path, units=units)
    archive.add(result_folder(tmp_path, THICKNESS, "2024-06-01T10:00:00Z"))
    return archive


def result_folder(tmp_path, document, downloaded):
    """A download's result folder holding `document`, downloaded at `downloaded` (UTC)."""
    folder = tmp_path / ("result-" + downloaded.replace(":", ""))
    folder.mkdir()
    (folder / "download.xml").write_bytes(document.read_bytes())
    (folder / "download.json").write_text(json.dumps({"downloaded": downloaded}))
    return folder / "download.xml"


def cli_list(archive, *options):
    """What `ombrix archive list --json` lists for the same options: {download: [batch IDs]}."""
    run = subprocess.run([str(BIN / "ombrix"), "archive", "list", "--json", "--archive",
                          archive.location, *options], capture_output=True, text=True, check=True)
    return {d["id"]: [b["id"] for b in d["batches"]] for d in json.loads(run.stdout)["downloads"]}


def test_none_opens_ombrix_archive_else_the_default_file(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    monkeypatch.delenv("OMBRIX_ARCHIVE", raising=False)
    default = tmp_path / "data" / "ombrix" / "archive.sqlite3"
    with ombrix.Archive() as archive:
        assert archive.location == str(default)
        archive.add(CLIMATE)
    assert stat.S_IMODE(default.stat().st_mode) == 0o600
    assert stat.S_IMODE(default.parent.stat().st_mode) == 0o700
    named = tmp_path / "named.sqlite3"
    monkeypatch.setenv("OMBRIX_ARCHIVE", str(named))
    with ombrix.Archive() as archive:
        assert archive.location == str(named)
        # Reading makes nothing: there is no archive until something is archived.
        with pytest.raises(ombrix.InputFailed, match="no archive"):
            archive.list()
    assert not named.exists()
    # The command sees what the module archived.
    monkeypatch.delenv("OMBRIX_ARCHIVE")
    run = subprocess.run([str(BIN / "ombrix"), "archive", "list"], capture_output=True,
                         text=True, check=True)
    assert "climate" in run.stdout


def test_a_file_added_twice_is_kept_once(archive, tmp_path):
    first = archive.add(THICKNESS)
    again = archive.add(THICKNESS)
    later = archive.add(result_folder(tmp_path, THICKNESS, "2024-06-01T10:00:00Z"))
    assert first == ombrix.Added(1, 6, 0, True)
    assert again == ombrix.Added(1, 0, 0, False, already_archived=True)
    assert later == ombrix.Added(2, 0, 6, False)
    one, two = archive.list()
    assert [b.id for b in one.batches] == [b.id for b in two.batches] == [1, 2, 3, 4, 5, 6]
    assert all(b.downloads == [1, 2] for b in one.batches)
    assert one.sha256 == two.sha256 and one.size == THICKNESS.stat().st_size
    assert one.downloaded is None and one.archived.tzinfo == datetime.timezone.utc
    assert two.downloaded == datetime.datetime(2024, 6, 1, 10, tzinfo=datetime.timezone.utc)
    assert archive.check() == ombrix.CheckReport(2, 6, 1, [])


def test_the_queries_list_what_ombrix_archive_list_lists(filled):
    serial = filled.list()[0].serial  # "0734512": found by 734512 too
    cases = [
        ({}, []),
        ({"gauge": serial}, ["--gauge", serial]),
        ({"gauge": int(serial)}, ["--gauge", str(int(serial))]),
        ({"gauge": "999"}, ["--gauge", "999"]),
        ({"coating": "PRIMER"}, ["--coating", "PRIMER"]),
        ({"since": datetime.date(2024, 3, 6)}, ["--since", "2024-03-06"]),
        ({"until": datetime.datetime(2024, 3, 5, 23, 0)}, ["--until", "2024-03-05T23:00:00"]),
        ({"since": "2024-03-05", "until": "2024-03-05"}, ["--since", "2024-03-05",
                                                          "--until", "2024-03-05"]),
        ({"gauge": serial, "coating": "zinc"}, ["--gauge", serial, "--coating", "zinc"]),
        ({"since": "2024-03", "until": "2024-04"}, ["--since", "2024-03", "--until", "2024-04"]),
        ({"downloaded_since": datetime.date(2024, 6, 1)}, ["--downloaded-since", "2024-06-01"]),
        ({"latest": True}, ["--latest"]),
    ]
    for query, options in cases:
        listed = {d.id: [b.id for b in d.batches] for d in filled.list(**query)}
        assert listed == cli_list(filled, *options), query
    assert len(filled.list()) == 5
    assert [d.id for d in filled.list(downloaded_until="2024-06-01T10:00")] == [5]
    assert len(filled.list(coating="primer")) >= 2
    assert all("primer" in (b.coating or "").lower()
               for d in filled.list(coating="primer") for b in d.batches)
    with pytest.raises(ombrix.UsageError, match="no date"):
        filled.list(since="March")


def test_each_archived_download_is_what_load_reads(filled):
    expected = {THICKNESS: ombrix.load(THICKNESS), CLIMATE: ombrix.load(CLIMATE),
                VERDICTS: ombrix.load(VERDICTS), TESTER: ombrix.load(TESTER, units="imperial")}
    by_name = {path.name: d for path, d in expected.items()}
    gotten = [filled.get(entry.id) for entry in filled.list()]
    assert [d.source for d in gotten] == [THICKNESS.name, CLIMATE.name, VERDICTS.name,
                                          TESTER.name, "download.xml"]
    by_name["download.xml"] = expected[THICKNESS]
    for d in gotten:
        assert d.to_dict()["batches"] == by_name[d.source].to_dict()["batches"], d.source
        assert d.file.read_bytes() == by_name[d.source].file.read_bytes()
    assert [d.to_json() for d in filled.downloads(coating="primer")] == [
        filled.get(e.id).to_json() for e in filled.list(coating="primer")]
    with pytest.raises(ombrix.InputFailed, match="no download 99"):
        filled.get(99)


def test_a_download_keeps_its_time(simulator, archive):
    simulator([f"pid=21,sn=2002,memory={CLIMATE}"])
    downloaded = ombrix.download(serial="2002")
    added = archive.add(downloaded)
    assert archive.list()[0].downloaded == downloaded.downloaded.replace(microsecond=0)
    assert archive.get(added.download_id).to_dict() == downloaded.to_dict()


def test_the_listing_batches_and_readings_as_dataframes(filled):
    pytest.importorskip("pandas")
    listing = filled.to_pandas()
    assert listing.shape == (5, 17)
    assert listing["id"].tolist() == [1, 2, 3, 4, 5]
    assert listing["tests"].tolist()[3] == len(ombrix.load(TESTER).tests)
    assert str(listing["archived"].dtype) == "datetime64[ns, UTC]"
    # One row per reading value, each batch once: the later download adds no rows.
    serial = filled.list()[0].serial
    frame = filled.readings(gauge=serial)
    thickness = ombrix.load(THICKNESS).to_pandas()
    assert tuple(frame.columns) == ombrix.READING_COLUMNS
    assert len(frame) == len(thickness)
    assert frame["value"].tolist() == thickness["thickness"].tolist()
    assert frame["index"].tolist() == thickness["index"].tolist()
    assert frame["time"].tolist() == thickness["time"].tolist()
    assert set(frame["quantity"]) == {"thickness"} and set(frame["unit"]) == {"mils"}
    assert str(frame["batch_time"].dtype) == "datetime64[ns]"
    primer = filled.readings(coating="primer")
    assert set(primer["coating"].str.lower().str.contains("primer")) == {True}
    # The same quantity in two units: the same columns, the unit in its own.
    filled.add(ombrix.load(THICKNESS, units="metric"))
    both = filled.readings(gauge=serial)
    assert tuple(both.columns) == ombrix.READING_COLUMNS
    assert both.groupby("unit").size().to_dict() == {"mils": len(thickness), "um": len(thickness)}
    climate = filled.readings(gauge=filled.list()[1].serial)
    assert len(climate) == 5 * len(ombrix.load(CLIMATE).to_pandas())
    assert tuple(filled.readings(gauge="999").columns) == ombrix.READING_COLUMNS
    # archive batches, row for row.
    batches = filled.batches()
    assert tuple(batches.columns) == ombrix.BATCH_COLUMNS
    run = subprocess.run([str(BIN / "ombrix"), "archive", "batches", "--csv", "--archive",
                          filled.location], capture_output=True, text=True, check=True)
    assert len(run.stdout.splitlines()) == 1 + len(batches)
    assert batches["id"].tolist() == [int(line.split(",")[0])
                                      for line in run.stdout.splitlines()[1:]]
    failed = filled.batches(failed="pspc")
    assert failed["batch"].tolist() == ["Ballast-PSPC-fail"]
    assert failed["verdicts"].tolist() == [{"pspc": False}]
    assert failed["downloads"].tolist() == [[3]]
    imperial = filled.batches(gauge="0734519", units="imperial")
    assert set(imperial["unit"]) == {"mils"} and imperial["mean"].tolist()[0] == 13.31
    judged = filled.batches(gauge="0734519", rules=["iso19840:ndft=300"], failed="iso19840")
    assert judged["batch"].tolist() == ["Beam-PA2-pass", "Beam-PA2-fail", "Tank-NDFT-250"]


def test_check_finds_a_corrupted_file(archive, tmp_path):
    archive.add(CLIMATE)
    with sqlite3.connect(tmp_path / "archive.sqlite3") as db:
        db.execute("UPDATE document_contents SET content = X'3c3f786d6c3f3e'")
    with pytest.raises(ombrix.ArchiveFaults, match="SHA-256") as faults:
        archive.check()
    assert faults.value.status == 11 and len(faults.value.report.faults) == 1
    # A reading changed behind the archive's back.
    added = archive.add(THICKNESS)
    with sqlite3.connect(tmp_path / "archive.sqlite3") as db:
        db.execute("UPDATE readings SET value = 99 WHERE position = 0 AND batch_id IN"
                   " (SELECT batch_id FROM download_batches WHERE download_id = ?)",
                   (added.download_id,))
    report = archive.check(raise_on_fault=False)
    assert not report.ok and report.documents == 2
    assert any("the reading at position 0" in fault for fault in report.faults), report.faults


def test_failures_are_ombrix_errors(archive, tmp_path, monkeypatch):
    with pytest.raises(ombrix.InputFailed, match="cannot read"):
        archive.add(tmp_path / "missing.xml")
    (tmp_path / "junk.xml").write_text("<nothing/>")
    with pytest.raises(ombrix.InputFailed):
        archive.add(tmp_path / "junk.xml")
    with pytest.raises(ombrix.UsageError):
        archive.add(TESTER, units="kelvin")
    assert archive.list() == [] and archive.check().ok  # nothing half-stored
    (tmp_path / "folder").mkdir()
    with pytest.raises(ombrix.InputFailed):
        ombrix.Archive(tmp_path / "folder")
    with pytest.raises(ombrix.InputFailed):
        ombrix.Archive("mysql://somewhere/db")
    archive.close()
    assert archive.closed
    with pytest.raises(ombrix.UsageError, match="closed"):
        archive.list()
    monkeypatch.setitem(sys.modules, "pandas", None)
    with ombrix.Archive(tmp_path / "other.sqlite3") as other:
        with pytest.raises(ImportError, match="needs pandas"):
            other.readings()
    assert not os.path.exists(tmp_path / "other.sqlite3")


def test_text_that_is_no_utf8_reads_back_as_utf8(archive, tmp_path):
    latin1 = tmp_path / "latin1.xml"
    latin1.write_bytes(THICKNESS.read_bytes().replace(b"<coating>Epoxy primer</coating>",
                                                      b"<coating>Epoxy f\xfcr Stahl</coating>"))
    archive.add(latin1)
    (entry,) = archive.list()
    assert entry.batches[0].coating == "Epoxy f\ufffdr Stahl"
    assert archive.get(entry.id).file.read_bytes() == latin1.read_bytes()
    pytest.importorskip("pandas")
    assert archive.to_pandas().shape[0] == 1
    assert "Epoxy f\ufffdr Stahl" in set(archive.readings()["coating"])


def test_add_stores_a_download_as_it_was_loaded(archive, tmp_path):
    file = tmp_path / "download.xml"
    file.write_bytes(THICKNESS.read_bytes())
    loaded = ombrix.load(file)
    file.write_bytes(CLIMATE.read_bytes())  # replaced behind the Download's back
    with pytest.raises(ombrix.InputFailed, match="changed since it was loaded"):
        archive.add(loaded)
    assert archive.list() == [] and archive.check().ok
    file.write_bytes(THICKNESS.read_bytes())
    added = archive.add(loaded)
    assert archive.get(added.download_id).to_dict() == loaded.to_dict()


def test_a_date_that_is_none_is_a_usage_error_in_both_faces(archive):
    archive.add(CLIMATE)
    for date in ("2024-13-45", "2024-02-30", "2024-01-01T24:00:00"):
        with pytest.raises(ombrix.UsageError, match="is no date") as refused:
            archive.list(since=date)
        assert refused.value.status == 2
        run = subprocess.run([str(BIN / "ombrix"), "archive", "list", "--since", date,
                              "--archive", archive.location], capture_output=True, text=True)
        assert run.returncode == 2, run.stderr


def test_a_name_with_nul_and_an_id_that_is_no_integer_are_refused(archive, tmp_path):
    with pytest.raises(ombrix.UsageError):
        ombrix.Archive(str(tmp_path / "file\0name.db"))
    assert not (tmp_path / "file").exists()
    archive.add(CLIMATE)
    for wrong in (1.9, "1", True):
        with pytest.raises(TypeError):
            archive.get(wrong)
