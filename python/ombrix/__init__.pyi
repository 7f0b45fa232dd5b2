import datetime
import os
import pathlib
import tempfile
from typing import Any, Callable, Dict, Iterable, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

Value = Union[int, float, str, None]
Progress = Callable[[int, Optional[int]], object]
DateLike = Union[str, datetime.date, datetime.datetime, None]

__version__: str
library_version: str

class Error(Exception):
    status: int
    words: str
    code: Optional[int]
    def __init__(self, words: str, code: Optional[int] = ...) -> None: ...

class TransferFailed(Error): ...
class UsageError(Error, ValueError): ...
class NoSuchGauge(Error): ...
class GaugeStopped(Error): ...
class OutputFailed(Error): ...
class InputFailed(Error): ...
class Busy(Error): ...
class Unreachable(Error): ...
class TimedOut(Error): ...
class ArchiveFaults(Error):
    report: Optional[CheckReport]
    def __init__(self, words: str, code: Optional[int] = ...,
                 report: Optional[CheckReport] = ...) -> None: ...

class Gauge:
    kind: str
    product_id: int
    serial: str
    serial_text: str
    serial_number: int
    path: str
    problem: Optional[str]
    @property
    def can_open(self) -> bool: ...

class Statistics:
    count: Value
    min: Value
    max: Value
    mean: Value
    stddev: Value
    computed: bool

class Reading:
    index: Optional[int]
    time: Optional[datetime.datetime]
    values: Dict[str, Value]
    timestamp_text: Optional[str]

class Batch:
    name: str
    kind: str
    set: int
    root_batch: Optional[str]
    time: Optional[datetime.datetime]
    probe: Optional[str]
    probe_serial: Optional[str]
    units: Dict[str, str]
    statistics: Dict[str, Statistics]
    readings: List[Reading]
    verdicts: List[Dict[str, Any]]
    coating: Optional[str]
    substrate: Optional[str]
    calibration: Optional[str]
    pa2: Optional[Dict[str, Value]]
    pspc_setpoint: Value
    timestamp_text: Optional[str]
    sub_batches: List[Batch]
    @property
    def unit(self) -> Optional[str]: ...

class Test:
    number: int
    pressure: Value
    rate: Value
    duration: Value
    dolly_mm: Value
    limit: Optional[int]
    status: Optional[str]
    limit_met: Optional[bool]
    status_contradicts_limit: Optional[bool]

class Download:
    kind: str
    model: Optional[str]
    serial: str
    firmware: Optional[str]
    units: str
    converted_from: Optional[str]
    source: str
    job: Dict[str, str]
    downloaded: Optional[datetime.datetime]
    batches: List[Batch]
    test_units: Optional[Dict[str, str]]
    tests: List[Test]
    verdicts: List[Dict[str, Any]]
    @property
    def file(self) -> pathlib.Path: ...
    def to_dict(self) -> Dict[str, Any]: ...
    def to_json(self) -> str: ...
    def to_pandas(self) -> Any: ...
    def save(self, folder: Union[str, os.PathLike[str]],
             formats: Iterable[str] = ..., job: Optional[Mapping[str, Any]] = ...,
             paper: Optional[str] = ...) -> pathlib.Path: ...

def list_gauges() -> List[Gauge]: ...
def download(serial: Union[str, int, None] = ..., path: Optional[str] = ...,
             units: str = ..., progress: Optional[Progress] = ...,
             stall_timeout: float = ..., busy_timeout: float = ...,
             rules: Sequence[str] = ..., job: Optional[Mapping[str, Any]] = ...) -> Download: ...
def load(path: Union[str, os.PathLike[str]], units: Optional[str] = ...,
         rules: Sequence[str] = ..., job: Optional[Mapping[str, Any]] = ...) -> Download: ...

class ArchivedBatch:
    id: int
    name: str
    time: Optional[datetime.datetime]
    probe: Optional[str]
    coating: Optional[str]
    substrate: Optional[str]
    readings: int
    unit: str
    statistics: Dict[str, Statistics]
    downloads: List[int]
    verdicts: Dict[str, Optional[bool]]

class ArchivedDownload:
    id: int
    family: str
    kind: str
    model: Optional[str]
    serial: str
    firmware: Optional[str]
    downloaded: Optional[datetime.datetime]
    archived: datetime.datetime
    units: str
    source: str
    sha256: str
    size: int
    archived_by: str
    host: str
    tests: int
    batches: List[ArchivedBatch]
    usb_serial: Optional[str]

class Added:
    download_id: int
    batches_stored: int
    batches_linked: int
    document_stored: bool
    already_archived: bool
    def __init__(self, download_id: int, batches_stored: int, batches_linked: int,
                 document_stored: bool, already_archived: bool = ...) -> None: ...

BATCH_COLUMNS: Tuple[str, ...]
READING_COLUMNS: Tuple[str, ...]

class CheckReport:
    downloads: int
    batches: int
    documents: int
    faults: List[str]
    def __init__(self, downloads: int, batches: int, documents: int,
                 faults: List[str]) -> None: ...
    @property
    def ok(self) -> bool: ...

class Archive:
    built_in: bool
    def __init__(self, url: Union[str, os.PathLike[str], None] = ...) -> None: ...
    @property
    def location(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> Archive: ...
    def __exit__(self, *exc: Any) -> None: ...
    def add(self, source: Union[str, os.PathLike[str], Download],
            units: Optional[str] = ...) -> Added: ...
    def upgrade(self) -> None: ...
    def list(self, gauge: Union[str, int, None] = ..., since: DateLike = ...,
             until: DateLike = ..., coating: Optional[str] = ..., *,
             downloaded_since: DateLike = ..., downloaded_until: DateLike = ...,
             latest: bool = ...) -> List[ArchivedDownload]: ...
    def get(self, id: int) -> Download: ...
    def downloads(self, gauge: Union[str, int, None] = ..., since: DateLike = ...,
                  until: DateLike = ..., coating: Optional[str] = ..., *,
                  downloaded_since: DateLike = ..., downloaded_until: DateLike = ...,
                  latest: bool = ...) -> Iterator[Download]: ...
    def to_pandas(self, gauge: Union[str, int, None] = ..., since: DateLike = ...,
                  until: DateLike = ..., coating: Optional[str] = ..., *,
                  downloaded_since: DateLike = ..., downloaded_until: DateLike = ...,
                  latest: bool = ...) -> Any: ...
    def batches(self, gauge: Union[str, int, None] = ..., since: DateLike = ...,
                until: DateLike = ..., coating: Optional[str] = ..., *,
                downloaded_since: DateLike = ..., downloaded_until: DateLike = ...,
                latest: bool = ..., units: Optional[str] = ..., rules: Sequence[str] = ...,
                failed: Optional[str] = ...) -> Any: ...
    def readings(self, gauge: Union[str, int, None] = ..., since: DateLike = ...,
                 until: DateLike = ..., coating: Optional[str] = ..., *,
                 downloaded_since: DateLike = ..., downloaded_until: DateLike = ...,
                 latest: bool = ...) -> Any: ...
    def check(self, raise_on_fault: bool = ...) -> CheckReport: ...
