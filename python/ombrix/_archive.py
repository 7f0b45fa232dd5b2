"""The inspection archive from Python: what ``ombrix archive`` adds, lists, shows and checks, as
Python objects, :class:`ombrix.Download` objects and DataFrames."""

import datetime
import operator
import os
import socket
import tempfile
import threading
import warnings
from dataclasses import dataclass, field
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple, Union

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
    """A statistic's text as a number, as download.json reads it; other texts as they are."""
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
    #: rule -> True (passed), False (failed) or None (not judged), for each rule its document
    #: asks for
    verdicts: Dict[str, Optional[bool]] = field(default_factory=dict)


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
    usb_serial: Optional[str] = None           #: the serial the gauge gave over USB, if downloaded


@dataclass(frozen=True)
class Added:
    """What :meth:`Archive.add` stored."""

    download_id: int
    batches_stored: int    #: batches new to the archive
    batches_linked: int    #: batches it held already, now linked to this download too
    document_stored: bool  #: False: the same bytes were archived before (kept once)
    #: True: the same file (and download time) was archived before, as download_id; nothing new
    #: was recorded
    already_archived: bool = False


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
    statistics = {name: Statistics(*(_number(text) for text in values))
                  for name, _unit, *values in b["statistics"]}
    return ArchivedBatch(b["id"], b["name"], _local_time(b["time"]), b["probe"], b["coating"],
                         b["substrate"], b["readings"], b["unit"], statistics,
                         list(b["downloads"]), dict(b["verdicts"]))


def _download(d: Dict[str, Any]) -> ArchivedDownload:
    return ArchivedDownload(
        id=d["id"], family=d["family"], kind=d["kind"], model=d["model"], serial=d["serial"],
        firmware=d["firmware"], downloaded=_utc(d["downloaded_at"]),
        archived=_utc(d["archived_at"]), units=d["units"], source=d["source"],
        sha256=d["sha256"], size=d["size"], archived_by=d["archived_by"], host=d["host"],
        tests=d["tests"], batches=[_batch(b) for b in d["batches"]], usb_serial=d["usb_serial"])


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
    archive`` does. Opening reads: it never makes or changes an archive. The first :meth:`add`
    makes the archive where there is none and brings one made by an older ombrix up to date
    (:meth:`upgrade` does that alone). Raises :class:`ombrix.InputFailed` when it cannot be opened
    (a file that is no archive, a server that cannot be reached), :class:`ombrix.UsageError` for a
    name holding a NUL, or when this module was built without the archive (:attr:`built_in` is
    then False).

    The queries take the filters of ``ombrix archive list``: ``gauge`` a serial number (its
    document's or the one it gave over USB; ``1001`` finds ``"0001001"`` too); ``since`` and
    ``until`` a date or datetime, or its text (``"2024"``, ``"2024-03"``, ``"2024-03-05"``,
    ``"2024-03-05T14:00"``), each taking in its whole period, that the batches' own times fall
    within (a tester's download is matched by its time); ``downloaded_since`` and
    ``downloaded_until`` the same for the downloads' times (UTC); ``coating`` a part of the
    coating's name, any case; ``latest`` each gauge's newest download only. A date that is none
    raises :class:`ombrix.UsageError`.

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

        Identical files are stored once and each batch once (a batch that differs in anything is
        another); a file archived before (for a download, of the same download time) is not
        recorded again: ``already_archived`` is True and ``download_id`` names the earlier one.
        A Download is archived as it was loaded: when its file has changed since, this raises
        :class:`ombrix.InputFailed`. Raises :class:`ombrix.InputFailed` when the file cannot be
        read, :class:`ombrix.OutputFailed` when it cannot be archived, :class:`ombrix.Busy` when
        another writer keeps the archive too long; Ctrl-C rolls the transaction back."""
        with self._lock:
            if isinstance(source, Download):
                if units is not None:
                    raise TypeError("units goes with a file; a Download has its units")
                added = self._native.add_download(source._native, _user(), socket.gethostname())
            else:
                added = self._native.add_file(os.fspath(source), units, _user(),
                                              socket.gethostname())
        return Added(**added)

    def upgrade(self) -> None:
        """Brings an archive made by an older ombrix to this one's schema (``ombrix archive
        upgrade``); nothing to do for a current one."""
        with self._lock:
            self._native.upgrade()

    def list(self, gauge: Union[str, int, None] = None, since: DateLike = None,
             until: DateLike = None, coating: Optional[str] = None, *,
             downloaded_since: DateLike = None, downloaded_until: DateLike = None,
             latest: bool = False) -> List[ArchivedDownload]:
        """The archived downloads that match, oldest first (``ombrix archive list``); with a
        batch filter a download lists only the batches it matched. :meth:`get` reads one as a
        :class:`ombrix.Download`."""
        return [_download(d) for d in self._list(_query(gauge, since, until, coating,
                                                        downloaded_since, downloaded_until,
                                                        latest))]

    def get(self, id: int) -> Download:
        """Archived download ``id`` as a :class:`ombrix.Download`: its archived file read as
        :func:`ombrix.load` reads it (value for value the same), with the time of the download it
        came from. ``id`` is an integer (TypeError otherwise). Raises :class:`ombrix.InputFailed`
        when the archive holds no such download."""
        if isinstance(id, bool):
            raise TypeError("a download's ID is an integer, not a bool")
        number = operator.index(id)
        scratch = tempfile.TemporaryDirectory(prefix="ombrix-")
        try:
            with self._lock:
                native = self._native.get(number, scratch.name)
        except BaseException:
            scratch.cleanup()
            raise
        return Download(native, scratch)

    def downloads(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                  until: DateLike = None, coating: Optional[str] = None, *,
                  downloaded_since: DateLike = None, downloaded_until: DateLike = None,
                  latest: bool = False) -> Iterator[Download]:
        """Every download that :meth:`list` matches, read one at a time as by :meth:`get`
        (whole: a filter chooses downloads, not the batches within them)."""
        query = _query(gauge, since, until, coating, downloaded_since, downloaded_until, latest)
        for entry in self._list(query):
            yield self.get(entry["id"])

    def to_pandas(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                  until: DateLike = None, coating: Optional[str] = None, *,
                  downloaded_since: DateLike = None, downloaded_until: DateLike = None,
                  latest: bool = False) -> Any:
        """The listing as a :class:`pandas.DataFrame`, one row per download: id, family, kind,
        model, serial, firmware, downloaded, archived (UTC), units, source, sha256, size,
        archived_by, host, batches and readings (of the batches matched), tests. Needs pandas."""
        pandas = _pandas("to_pandas")
        entries = self.list(gauge, since, until, coating, downloaded_since=downloaded_since,
                            downloaded_until=downloaded_until, latest=latest)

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

    def batches(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                until: DateLike = None, coating: Optional[str] = None, *,
                downloaded_since: DateLike = None, downloaded_until: DateLike = None,
                latest: bool = False, units: Optional[str] = None, rules: Sequence[str] = (),
                failed: Optional[str] = None) -> Any:
        """``ombrix archive batches`` as a :class:`pandas.DataFrame`: one row per batch, each
        once, oldest first, with the columns of its CSV (``BATCH_COLUMNS``): id, gauge (the kind),
        model, serial, batch, time, coating, substrate, probe, quantity and unit (its first
        quantity's), count, min, max, mean and stddev (floats; in ``units``, "metric" or
        "imperial", each batch's own when None), verdicts (a dict rule -> True, False or None)
        and downloads (the IDs of every download that carried it). ``rules`` judges the stored
        readings by these rules too (the words of ``--rule``); ``failed`` keeps the batches that
        failed that rule. Needs pandas."""
        pandas = _pandas("batches")
        with self._lock:
            found = self._native.batches(
                _query(gauge, since, until, coating, downloaded_since, downloaded_until, latest),
                units, list(rules), failed)
        for words in found.pop("unfit"):
            warnings.warn(f"{words}, so it is not applied", stacklevel=2)
        frame = pandas.DataFrame({
            "id": pandas.Series(found["id"], dtype="int64"),
            **{c: pandas.Series(found[c], dtype="object")
               for c in ("gauge", "model", "serial", "batch")},
            "time": pandas.to_datetime(pandas.Series([_local_time(t) for t in found["time"]],
                                                     dtype="object")),
            **{c: pandas.Series(found[c], dtype="object")
               for c in ("coating", "substrate", "probe", "quantity", "unit")},
            "count": pandas.Series(found["count"], dtype="Int64"),
            **{c: pandas.Series(found[c], dtype="float64")
               for c in ("min", "max", "mean", "stddev")},
            "verdicts": pandas.Series(found["verdicts"], dtype="object"),
            "downloads": pandas.Series(found["downloads"], dtype="object"),
        })
        return frame[list(BATCH_COLUMNS)]

    def readings(self, gauge: Union[str, int, None] = None, since: DateLike = None,
                 until: DateLike = None, coating: Optional[str] = None, *,
                 downloaded_since: DateLike = None, downloaded_until: DateLike = None,
                 latest: bool = False) -> Any:
        """The reading values of every batch the query matches, as a :class:`pandas.DataFrame`:
        one row per reading value (as the archive's readings table holds them), each batch once
        however many downloads carried it, always with the same columns (``READING_COLUMNS``):
        batch_id, serial, kind, batch, batch_time, coating, substrate, probe, index, time,
        quantity, unit, value (a float; NaN where the gauge's text is no number) and text (as the
        gauge wrote it). Testers' downloads have no readings: ``get(id).to_pandas()`` gives their
        tests. Needs pandas."""
        pandas = _pandas("readings")
        query = _query(gauge, since, until, coating, downloaded_since, downloaded_until, latest)
        with self._lock:
            found = self._native.batches(query, None, [], None)
            cells = self._native.readings(query)
        found.pop("unfit")
        batch = {i: n for n, i in enumerate(found["id"])}
        rows = [batch[i] for i in cells["batch_id"]]

        def of_batch(name: str) -> List[Any]:
            return [found[name][r] for r in rows]

        return pandas.DataFrame({
            "batch_id": pandas.Series(cells["batch_id"], dtype="int64"),
            "serial": pandas.Series(of_batch("serial"), dtype="object"),
            "kind": pandas.Series(of_batch("gauge"), dtype="object"),
            "batch": pandas.Series(of_batch("batch"), dtype="object"),
            "batch_time": pandas.to_datetime(pandas.Series(
                [_local_time(t) for t in of_batch("time")], dtype="object")),
            **{c: pandas.Series(of_batch(c), dtype="object")
               for c in ("coating", "substrate", "probe")},
            "index": pandas.Series(cells["index"], dtype="Int64"),
            "time": pandas.to_datetime(pandas.Series([_local_time(t) for t in cells["time"]],
                                                     dtype="object")),
            "quantity": pandas.Series(cells["quantity"], dtype="object"),
            "unit": pandas.Series(cells["unit"], dtype="object"),
            "value": pandas.Series(cells["value"], dtype="float64"),
            "text": pandas.Series(cells["text"], dtype="object"),
        })

    def check(self, raise_on_fault: bool = True) -> CheckReport:
        """``ombrix archive check``: every stored file against its SHA-256 and size, every
        download, batch, reading, test and link against what its stored file makes of it, the
        engine's own checks. Raises :class:`ombrix.ArchiveFaults` (status 11, its ``report`` the
        whole report) when a fault is found, unless ``raise_on_fault`` is False."""
        with self._lock:
            report = CheckReport(**self._native.check())
        if report.faults and raise_on_fault:
            raise ArchiveFaults(f"{self.location}: " + "; ".join(report.faults), None, report)
        return report

    def _list(self, query: Any, details: bool = True) -> List[Dict[str, Any]]:
        with self._lock:
            return self._native.list(query, details)

    def __repr__(self) -> str:
        state = " (closed)" if self.closed else ""
        return f"<ombrix.Archive {self.location}{state}>"


def _query(gauge: Union[str, int, None], since: DateLike, until: DateLike,
           coating: Optional[str], downloaded_since: DateLike, downloaded_until: DateLike,
           latest: bool) -> Any:
    return _ombrix.ArchiveQuery(None if gauge is None else str(gauge), _bound(since),
                                _bound(until), _bound(downloaded_since), _bound(downloaded_until),
                                coating, bool(latest))


#: The columns of :meth:`Archive.batches`, as ``ombrix archive batches --csv`` names them.
BATCH_COLUMNS: Tuple[str, ...] = tuple(_ombrix.batch_columns) if _ombrix.archive_built_in else ()
#: The columns of :meth:`Archive.readings`, whatever the data.
READING_COLUMNS: Tuple[str, ...] = ("batch_id", "serial", "kind", "batch", "batch_time",
                                    "coating", "substrate", "probe", "index", "time",
                                    "quantity", "unit", "value", "text")
