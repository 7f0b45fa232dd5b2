"""The inspection archive from Python: what ``ombrix archive`` adds, lists, shows and checks, as
Python objects, :class:`ombrix.Download` objects and DataFrames."""

import datetime
import json
import os
import socket
import tempfile
import threading
from dataclasses import dataclass
from typing import Any, Dict, Iterator, List, Optional, Tuple, Union

from . import _ombrix
from ._errors import ArchiveFaults
from ._model import Download, Statistics

DateLike = Union[str, datetime.date, datetime.datetime, None]


def _local_time(text: Optional[str]) -> Optional[datetime.datetime]:
    """A gauge's own timestamp as a naive datetime; None where there is none or it is no date."""
    try:
        return datetime.datetime.fromisoformat(text) if text else None
    except ValueError:
        return None


def _utc(seconds: Optional[int]) -> Optional[datetime.datetime]:
    return (datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)
            if seconds is not None else None)


def _number(text: Any) -> Any:
    """A statistic as the archive keeps it (a text) as a number; None and other texts as they are."""
    if not isinstance(text, str):
        return text
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def _bound(value: DateLike) -> Optional[str]:
    """since/until as the archive takes them: "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS"."""
    if value is None or isinstance(value, str):
        return value
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%dT%H:%M:%S")
    return value.strftime("%Y-%m-%d")


def _user() -> str:
    """Who archives, as ``ombrix archive add`` names them."""
    for name in ("USER", "LOGNAME", "USERNAME"):
        if os.environ.get(name):
            return os.environ[name]
    try:
        import pwd
        return pwd.getpwuid(os.geteuid()).pw_name
    except (ImportError, KeyError):
        return "unknown"


@dataclass(frozen=True)
class ArchivedBatch:
    """A batch as the archive keeps it: once, however many downloads carried it."""

    id: int                           #: the archive's ID of the batch
    name: str
    time: Optional[datetime.datetime]  #: the gauge's own (local) time
    probe: Optional[str]
    coating: Optional[str]
    substrate: Optional[str]
    readings: int                     #: how many readings it holds
    unit: str                         #: the unit of its first quantity ("um", "mils", ...)
    statistics: Dict[str, Statistics]  #: quantity -> its statistics ({} in a plain listing)
    downloads: List[int]              #: the IDs of every download that carried it


@dataclass(frozen=True)
class ArchivedDownload:
    """One archived download, as ``ombrix archive list --json`` shows it; :meth:`Archive.get`
    reads the download itself."""

    id: int
    family: str                                #: "thickness", "climate" or "adhesion"
    kind: str
    model: Optional[str]
    serial: str
    firmware: Optional[str]
    downloaded: Optional[datetime.datetime]    #: UTC; None for a file archived by add
    archived: datetime.datetime                #: UTC
    units: str                                 #: "metric" or "imperial"
    source: str                                #: the archived file's name
    sha256: str
    size: int                                  #: the archived file's bytes
    archived_by: str
    host: str
    tests: int                                 #: a tester's pull-off tests
    batches: List[ArchivedBatch]               #: the batches the query matched, in order


@dataclass(frozen=True)
class Added:
    """What :meth:`Archive.add` stored."""

    download_id: int
    batches_stored: int    #: batches new to the archive
    batches_linked: int    #: batches it held already, now linked to this download too
    document_stored: bool  #: False: the same bytes were archived before (kept once)


@dataclass(frozen=True)
class CheckReport:
    """What :meth:`Archive.check` counted and found."""

    downloads: int
    batches: int
    documents: int
    faults: List[str]  #: one sentence per fault; empty when there is none

    @property
    def ok(self) -> bool:
        return not self.faults


def _batch(b: Dict[str, Any]) -> ArchivedBatch:
    statistics = {}
    for s in json.loads(b["statistics"]) if b["statistics"] else []:
        statistics[s.get("quantity", "")] = Statistics(
            _number(s["count"]), _number(s["minimum"]), _number(s["maximum"]),
            _number(s["mean"]), _number(s["deviation"]))
    return ArchivedBatch(b["id"], b["name"], _local_time(b["time"]), b["probe"], b["coating"],
                         b["substrate"], b["readings"], b["unit"], statistics,
                         list(b["downloads"]))


def _download(d: Dict[str, Any]) -> ArchivedDownload:
    return ArchivedDownload(
        id=d["id"], family=d["family"], kind=d["kind"], model=d["model"], serial=d["serial"],
        firmware=d["firmware"], downloaded=_utc(d["downloaded_at"]),
        archived=_utc(d["archived_at"]), units=d["units"], source=d["source"],
        sha256=d["sha256"], size=d["size"], archived_by=d["archived_by"], host=d["host"],
        tests=d["tests"], batches=[_batch(b) for b in d["batches"]])


def _pandas(what: str) -> Any:
    try:
        import pandas
    except ImportError as error:
        raise ImportError(
            f"Archive.{what}() needs pandas, which is not installed: install it "
            "(Debian: apt install python3-pandas; otherwise pip install pandas)") from error
    return pandas


class Archive:
    """The inspection archive that ``ombrix archive`` keeps: a SQLite file or a PostgreSQL
    database, every download kept once.

    ``url``: a SQLite file (``"sqlite:PATH"`` or a path) or ``"postgresql://USER@HOST/DB?..."``;
    None takes OMBRIX_ARCHIVE, else ``archive.sqlite3`` in the user's data folder, as ``ombrix
    archive`` does. The archive is made (or its schema brought up to date) when opened. Raises
    :class:`ombrix.InputFailed` when it cannot be opened, :class:`ombrix.UsageError` when this
    module was built without the archive (:attr:`built_in` is then False).

    Use it as a context manager, or call :meth:`close`, to close the connection. One object may be
    shared by threads: its calls take turns.
    """

    #: Whether this module was built with the archive (SQLite and libpq found).
    built_in: bool = _ombrix.archive_built_in

    def __init__(self, url: Optional[Union[str, os.PathLike]] = None) -> None:
        self._lock = threading.Lock()
        self._native = _ombrix.open_archive(None if url is None else os.fspath(url))

    @property
    def location(self) -> str:
        """The SQLite file, or the PostgreSQL URL with its password masked."""
        return self._native.location

    @property
    def closed(self) -> bool:
        return self._native.closed

    def close(self) -> None:
        """Closes the connection; later calls raise :class:`ombrix.UsageError`."""
        with self._lock:
            self._native.close()

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def add(self, source: Union[str, os.PathLike, Download],
            units: Optional[str] = None) -> Added:
        """Archives a saved download document or adhesion data file (``ombrix archive add``), or
        a :class:`ombrix.Download` made by :func:`ombrix.download` or :func:`ombrix.load` (with
        its download time), in one transaction: all of it or nothing. ``units`` ("metric" or
        "imperial", metric when None) are those of an adhesion data file, as for ``load``.

        Identical files are stored once and each batch once; a second add of the same file is a
        new download whose batches are all linked (``batches_linked``). Raises
        :class:`ombrix.InputFailed` when the file cannot be read, :class:`ombrix.OutputFailed`
        when it cannot be archived; Ctrl-C rolls the transaction back."""
        with self._lock:
            if isinstance(source, Download):
                if units is not None:
                    raise TypeError("units goes with a file; a Download has its units")
                added = self._native.add_download(source._native, _user(), socket.gethostname())
            else:
                added = self._native.add_file(os.fspath(source), units, _user(),
                                              socket.gethostname())
        return Added(**added)

    def list(self, gauge: Union[str, int, None] = None, since: DateLike = None,
             until: DateLike = None, coating: Optional[str] = None) -> List[ArchivedDownload]:
        """The archived downloads that match, oldest first (``ombrix archive list``): ``gauge``
        a serial number (``1001`` finds ``"0001001"`` too); ``since``/``until`` a date or
        datetime (or its ISO text; a date alone takes in its whole day) that the batches' own
        times fall within, a tester's download matched by its time; ``coating`` a part of the
        coating's name, any case. With a batch filter a download lists only the batches it
        matched. :meth:`get` reads one as a :class:`ombrix.Download`."""
        return [_download(d) for d in self._list(gauge, since, until, coating)]

    def get(self, id: int) -> Download:
        """Archived download ``id`` as a :class:`ombrix.Download`: its archived file read as
        :func:`ombrix.load` reads it (value for value the same), with the time of the download it
        came from. Raises :class:`ombrix.InputFailed` when the archive holds no such download."""
        scratch = tempfile.TemporaryDirectory(prefix="ombrix-")
        try:
            with self._lock:
                native = self._native.get(int(id), scratch.name)
        except BaseException:
            scratch.cleanup()
            raise
        return Download(native, scratch)

    def downloads(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                  until: DateLike = None,
                  coating: Optional[str] = None) -> Iterator[Download]:
        """Every download that :meth:`list` matches, read one at a time as by :meth:`get`
        (whole: a filter chooses downloads, not the batches within them)."""
        for entry in self._list(gauge, since, until, coating):
            yield self.get(entry["id"])

    def to_pandas(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                  until: DateLike = None, coating: Optional[str] = None) -> Any:
        """The listing as a :class:`pandas.DataFrame`, one row per download: id, family, kind,
        model, serial, firmware, downloaded, archived (UTC), units, source, sha256, size,
        archived_by, host, batches and readings (of the batches matched), tests. Needs pandas."""
        pandas = _pandas("to_pandas")
        entries = self.list(gauge, since, until, coating)

        def column(name: str) -> List[Any]:
            return [getattr(e, name) for e in entries]

        text = ("family", "kind", "model", "serial", "firmware")
        return pandas.DataFrame({
            "id": pandas.Series(column("id"), dtype="int64"),
            **{name: pandas.Series(column(name), dtype="object") for name in text},
            "downloaded": pandas.to_datetime(pandas.Series(column("downloaded"), dtype="object"),
                                             utc=True),
            "archived": pandas.to_datetime(pandas.Series(column("archived"), dtype="object"),
                                           utc=True),
            **{name: pandas.Series(column(name), dtype="object")
               for name in ("units", "source", "sha256")},
            "size": pandas.Series(column("size"), dtype="int64"),
            "archived_by": pandas.Series(column("archived_by"), dtype="object"),
            "host": pandas.Series(column("host"), dtype="object"),
            "batches": pandas.Series([len(e.batches) for e in entries], dtype="int64"),
            "readings": pandas.Series([sum(b.readings for b in e.batches) for e in entries],
                                      dtype="int64"),
            "tests": pandas.Series(column("tests"), dtype="int64"),
        })

    def readings(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                 until: DateLike = None, coating: Optional[str] = None) -> Any:
        """The readings of every batch the query matches, as a :class:`pandas.DataFrame`: one
        row per reading, each batch once however many downloads carried it. Columns batch_id,
        serial, kind, batch, batch_time, coating, substrate, probe, index, time, then one float
        column per quantity; ``attrs["units"]`` names each one's unit. Where the batches hold a
        quantity in more than one unit (metric and imperial downloads), its columns are named
        ``quantity_unit`` ("thickness_um", "thickness_mils"). Testers' downloads have no
        readings: ``get(id).to_pandas()`` gives their tests. Needs pandas."""
        pandas = _pandas("readings")
        batches: List[Tuple[Dict[str, Any], Dict[str, Any], List[Dict[str, str]], List[Any]]] = []
        seen = set()
        for entry in self._list(gauge, since, until, coating, details=False):
            for b in entry["batches"]:
                if b["id"] in seen:
                    continue
                seen.add(b["id"])
                with self._lock:
                    quantities, rows = self._native.readings(b["id"])
                batches.append((entry, b, json.loads(quantities), json.loads(rows)))
        units_of: Dict[str, List[str]] = {}
        for _, _, quantities, _ in batches:
            for q in quantities:
                units = units_of.setdefault(q["name"], [])
                if q["unit"] not in units:
                    units.append(q["unit"])

        def column_of(name: str, unit: str) -> str:
            return name if len(units_of[name]) == 1 else f"{name}_{unit}"

        columns = [column_of(name, unit) for name, units in units_of.items() for unit in units]
        meta: Dict[str, List[Any]] = {c: [] for c in ("batch_id", "serial", "kind", "batch",
                                                     "batch_time", "coating", "substrate",
                                                     "probe", "index", "time")}
        values: Dict[str, List[Any]] = {c: [] for c in columns}
        for entry, b, quantities, rows in batches:
            names = [column_of(q["name"], q["unit"]) for q in quantities]
            batch_time = _local_time(b["time"])
            for row in rows:
                for key, value in (("batch_id", b["id"]), ("serial", entry["serial"]),
                                   ("kind", entry["kind"]), ("batch", b["name"]),
                                   ("batch_time", batch_time), ("coating", b["coating"]),
                                   ("substrate", b["substrate"]), ("probe", b["probe"]),
                                   ("index", row[0]), ("time", _local_time(row[1]))):
                    meta[key].append(value)
                given = dict(zip(names, row[2:]))
                for c in columns:
                    values[c].append(given.get(c))
        frame = pandas.DataFrame({
            "batch_id": pandas.Series(meta["batch_id"], dtype="int64"),
            **{c: pandas.Series(meta[c], dtype="object") for c in ("serial", "kind", "batch")},
            "batch_time": pandas.to_datetime(pandas.Series(meta["batch_time"], dtype="object")),
            **{c: pandas.Series(meta[c], dtype="object")
               for c in ("coating", "substrate", "probe")},
            "index": pandas.Series(meta["index"], dtype="Int64"),
            "time": pandas.to_datetime(pandas.Series(meta["time"], dtype="object")),
            **{c: pandas.to_numeric(pandas.Series(values[c], dtype="object"),
                                    errors="coerce").astype("float64") for c in columns},
        })
        frame.attrs["units"] = {column_of(name, unit): unit
                                for name, units in units_of.items() for unit in units}
        return frame

    def check(self, raise_on_fault: bool = True) -> CheckReport:
        """``ombrix archive check``: every stored file against its SHA-256 and size, every link
        and download against the rows it points at, the engine's own checks. Raises
        :class:`ombrix.ArchiveFaults` (status 11, its ``report`` the whole report) when a fault is
        found, unless ``raise_on_fault`` is False."""
        with self._lock:
            report = CheckReport(**self._native.check())
        if report.faults and raise_on_fault:
            raise ArchiveFaults(f"{self.location}: " + "; ".join(report.faults), None, report)
        return report

    def _list(self, gauge: Union[str, int, None], since: DateLike, until: DateLike,
              coating: Optional[str], details: bool = True) -> List[Dict[str, Any]]:
        with self._lock:
            return self._native.list(None if gauge is None else str(gauge), _bound(since),
                                     _bound(until), coating, details)

    def __repr__(self) -> str:
        state = " (closed)" if self.closed else ""
        return f"<ombrix.Archive {self.location}{state}>"
