"""What a download holds, as Python objects: read from the JSON document that ``ombrix convert
--format json`` writes of it, so that every value here is the value there."""

import datetime
import json
import os
import pathlib
import tempfile
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Mapping, Optional, Tuple, Union

Value = Union[int, float, str, None]


def _time(text: Optional[str]) -> Optional[datetime.datetime]:
    """A timestamp of the document ("2024-03-05T14:07:09", the gauge's local time) as a naive
    datetime; None where there is none."""
    return datetime.datetime.fromisoformat(text) if text else None


@dataclass(frozen=True)
class Gauge:
    """An attached gauge, as ``ombrix list`` shows it."""

    kind: str               #: "thickness", "climate", "PX-M", "PX-A", "VX", or "unknown product N"
    product_id: int         #: the USB product ID
    serial: str             #: as ``ombrix list`` shows it: the number, or the gauge's text
    serial_text: str        #: the serial-number text as the gauge gives it
    serial_number: int      #: the library's number (0 for a text that is no number)
    path: str               #: where it is attached (``download(path=...)`` takes it)
    problem: Optional[str]  #: why it cannot be opened and what to do; None when it can be

    @property
    def can_open(self) -> bool:
        """Whether this user can open (and so download) the gauge."""
        return self.problem is None


@dataclass(frozen=True)
class Statistics:
    """The statistics of one quantity of a batch, as the gauge or the converter gives them."""

    count: Value
    min: Value
    max: Value
    mean: Value
    stddev: Value
    #: worked out by ombrix from the readings, as the document gave none
    computed: bool = False


@dataclass(frozen=True)
class Reading:
    """One reading of a batch: its number from 1, its time, and a value per quantity."""

    index: Optional[int]
    time: Optional[datetime.datetime]
    values: Dict[str, Value]
    #: the gauge's own text where its time is no date and time of the calendar
    timestamp_text: Optional[str] = None


@dataclass
class Batch:
    """A batch of readings of a thickness or climate gauge."""

    name: str
    kind: str                        #: "thickness" or "climate"
    set: int                         #: 1 alone, 0 a root batch, n its nth sub-batch
    root_batch: Optional[str]        #: a sub-batch: the name of its root batch
    time: Optional[datetime.datetime]
    probe: Optional[str]             #: the probe type
    probe_serial: Optional[str]
    units: Dict[str, str]            #: quantity -> unit ("thickness": "um")
    statistics: Dict[str, Statistics]
    readings: List[Reading]
    verdicts: List[Dict[str, Any]]
    coating: Optional[str] = None
    substrate: Optional[str] = None
    calibration: Optional[str] = None
    pa2: Optional[Dict[str, Value]] = None
    pspc_setpoint: Value = None
    timestamp_text: Optional[str] = None
    sub_batches: List["Batch"] = field(default_factory=list)

    @property
    def unit(self) -> Optional[str]:
        """The unit of the batch's first quantity (a thickness batch's only one)."""
        return next(iter(self.units.values()), None)


@dataclass(frozen=True)
class Test:
    """One pull-off test of an adhesion tester."""

    number: int
    pressure: Value
    rate: Value
    duration: Value
    dolly_mm: Value
    limit: Optional[int]
    status: Optional[str]  #: "pass", "fail" or None, as the tester says
    #: VX: whether the pressure reaches the tester's own limit
    limit_met: Optional[bool] = None
    #: VX: the tester's status says the opposite of limit_met
    status_contradicts_limit: Optional[bool] = None


def _job_fields(job: Optional[Mapping[str, Any]]) -> List[Tuple[str, str]]:
    """A job as the native part takes it: its fields in order, each value as text (None as an
    empty one, a field to fill in by hand)."""
    if job is None:
        return []
    if not isinstance(job, Mapping):
        raise TypeError(f"job takes a mapping of field names to texts, not {type(job).__name__}")
    return [(str(key), "" if value is None else str(value)) for key, value in job.items()]


def _batch(kind: str, b: Dict[str, Any]) -> Batch:
    quantities = list(b["units"])
    readings = [
        Reading(r["index"], _time(r["timestamp"]), {q: r.get(q) for q in quantities},
                r.get("timestamp_text"))
        for r in b["readings"]
    ]
    return Batch(
        name=b["name"], kind=kind, set=b["set"], root_batch=b["root_batch"],
        time=_time(b["timestamp"]), probe=b["probe"]["type"], probe_serial=b["probe"]["serial"],
        units=dict(b["units"]),
        statistics={q: Statistics(**s) for q, s in b["statistics"].items()},
        readings=readings, verdicts=b["verdicts"], coating=b.get("coating"),
        substrate=b.get("substrate"), calibration=b.get("calibration"), pa2=b.get("pa2"),
        pspc_setpoint=b.get("pspc_setpoint"), timestamp_text=b.get("timestamp_text"))


class Download:
    """One download of a gauge: made by :func:`ombrix.download`, or read by :func:`ombrix.load`
    from a saved download document or adhesion data file."""

    def __init__(self, native: Any, scratch: Optional[tempfile.TemporaryDirectory] = None):
        self._native = native
        # The folder the download's document was saved or converted into; it goes with this
        # object.
        self._scratch = scratch
        self._json = native.json()
        document = json.loads(self._json)
        self._dict = document
        gauge = document["gauge"]
        self.kind: str = gauge["kind"]
        self.model: Optional[str] = gauge["model"]
        self.serial: str = gauge["serial"]
        self.firmware: Optional[str] = gauge["firmware"]
        self.units: str = document["units"]
        self.converted_from: Optional[str] = document.get("converted_from")
        self.source: str = document["source"]
        #: the job the download was made for (project, client, ...); empty when none was given
        self.job: Dict[str, str] = dict(document.get("job", {}))
        downloaded = document.get("downloaded")
        self.downloaded: Optional[datetime.datetime] = (
            datetime.datetime.fromisoformat(downloaded.replace("Z", "+00:00"))
            if downloaded else None)
        self.batches: List[Batch] = [_batch(self.kind, b) for b in document["batches"]]
        roots: Dict[str, Batch] = {}
        for b in self.batches:
            if b.set == 0:
                roots[b.name] = b
            elif b.root_batch is not None and b.root_batch in roots:
                roots[b.root_batch].sub_batches.append(b)
        self.test_units: Optional[Dict[str, str]] = document["test_units"]
        self.tests: List[Test] = [Test(**t) for t in document["tests"]]
        self.verdicts: List[Dict[str, Any]] = document["verdicts"]

    @property
    def file(self) -> pathlib.Path:
        """The download document or adhesion data file this download was made from."""
        return pathlib.Path(self._native.file)

    def to_dict(self) -> Dict[str, Any]:
        """The download as ``ombrix convert --format json`` writes it, read by :mod:`json`."""
        return json.loads(self._json)

    def to_json(self) -> str:
        """The JSON document of ``ombrix convert --format json``, as text."""
        return self._json

    def save(self, folder: Union[str, os.PathLike],
             formats: Iterable[str] = ("folders", "csv", "json", "report"),
             job: Optional[Mapping[str, Any]] = None,
             paper: Optional[str] = None) -> pathlib.Path:
        """Writes ``formats`` ("folders", "csv", "json", "xml", "report", "pdf") into the new
        folder ``folder`` with the writers of ``ombrix convert``; returns the folder made ("-2",
        "-3", ... is added when the name is taken). ``job``, where given, is the job the report
        and the JSON document show instead of the download's own (``Download.job``); ``paper``
        is "a4" or "letter" (default: the locale's paper, else A4). "pdf" is the report printed
        by the system's headless browser (Chromium; Microsoft Edge on Windows).

        Raises :class:`ombrix.OutputFailed` when an output cannot be written (nothing half-made
        is left); a PDF that cannot be printed (no browser, or it failed) raises it after
        everything else was written, its words naming the folder."""
        if isinstance(formats, str):
            formats = [formats]
        return pathlib.Path(self._native.save(
            os.fspath(folder), list(formats), None if job is None else _job_fields(job), paper))

    def to_pandas(self) -> "Any":
        """A tidy :class:`pandas.DataFrame`: one row per reading (columns batch, set, root_batch,
        index, time and one float column per quantity), or for a tester one row per test (number,
        pressure, rate, duration, dolly_mm, limit, status). ``DataFrame.attrs["units"]`` names the
        unit of each value column. Needs pandas."""
        try:
            import pandas
        except ImportError as error:
            raise ImportError(
                "Download.to_pandas() needs pandas, which is not installed: install it "
                "(Debian: apt install python3-pandas; otherwise pip install pandas)") from error
        if self.batches or not self.tests:
            return self._readings_frame(pandas)
        return self._tests_frame(pandas)

    def _readings_frame(self, pandas: Any) -> Any:
        quantities: List[str] = []
        units: Dict[str, str] = {}
        for b in self.batches:
            for q, unit in b.units.items():
                if q not in units:
                    quantities.append(q)
                    units[q] = unit
        rows: Dict[str, List[Any]] = {c: [] for c in ("batch", "set", "root_batch", "index",
                                                     "time")}
        values: Dict[str, List[Any]] = {q: [] for q in quantities}
        for b in self.batches:
            for r in b.readings:
                rows["batch"].append(b.name)
                rows["set"].append(b.set)
                rows["root_batch"].append(b.root_batch)
                rows["index"].append(r.index)
                rows["time"].append(r.time)
                for q in quantities:
                    values[q].append(r.values.get(q))
        frame = pandas.DataFrame({
            "batch": pandas.Series(rows["batch"], dtype="object"),
            "set": pandas.Series(rows["set"], dtype="int64"),
            "root_batch": pandas.Series(rows["root_batch"], dtype="object"),
            "index": pandas.Series(rows["index"], dtype="Int64"),
            "time": pandas.to_datetime(pandas.Series(rows["time"], dtype="object")),
            **{q: pandas.to_numeric(pandas.Series(values[q], dtype="object"),
                                    errors="coerce").astype("float64") for q in quantities},
        })
        frame.attrs["units"] = units
        return frame

    def _tests_frame(self, pandas: Any) -> Any:
        def numbers(name: str) -> Any:
            return pandas.to_numeric(pandas.Series([getattr(t, name) for t in self.tests],
                                                   dtype="object"),
                                     errors="coerce").astype("float64")
        frame = pandas.DataFrame({
            "number": pandas.Series([t.number for t in self.tests], dtype="int64"),
            **{name: numbers(name) for name in ("pressure", "rate", "duration", "dolly_mm")},
            "limit": pandas.Series([t.limit for t in self.tests], dtype="Int64"),
            "status": pandas.Series([t.status for t in self.tests], dtype="object"),
        })
        units = dict(self.test_units or {})
        frame.attrs["units"] = {"pressure": units.get("pressure"), "rate": units.get("rate"),
                                "duration": units.get("duration"), "dolly_mm": "mm",
                                "limit": "Pa"}
        return frame

    def __repr__(self) -> str:
        what = (f"{len(self.batches)} batches" if self.batches or not self.tests
                else f"{len(self.tests)} tests")
        return f"<ombrix.Download {self.kind} {self.serial}: {what}, {self.units}>"
