"""ombrix: list, download, convert and analyse the data of the gauges, from Python.

>>> import ombrix
>>> for gauge in ombrix.list_gauges():
...     print(gauge.kind, gauge.serial, gauge.path)
>>> d = ombrix.download(serial="1001", progress=lambda done, total: print(done, total))
>>> d.to_pandas().describe()
>>> d.save("results", formats=("csv", "json", "report", "pdf"), job={"client": "Harbour Board"})
>>> with ombrix.Archive() as archive:
...     archive.add(d)
...     archive.readings(gauge="1001", coating="primer").describe()

The same library and writers as the ``ombrix`` command: a download here gives, value for value,
what ``ombrix download`` and ``ombrix convert --format json`` give. Failures raise
:class:`ombrix.Error` subclasses, one per exit status of ``ombrix``. See docs/python.md.
"""

import os
import tempfile
from typing import Any, Callable, List, Mapping, Optional, Sequence, Union

from . import _ombrix
from ._archive import (BATCH_COLUMNS, READING_COLUMNS, Added, Archive, ArchivedBatch,
                       ArchivedDownload, CheckReport)
from ._errors import (ArchiveFaults, Busy, Error, GaugeStopped, InputFailed, NoSuchGauge,
                      OutputFailed, TimedOut, TransferFailed, Unreachable, UsageError)
from ._model import Batch, Download, Gauge, Reading, Statistics, Test, _job_fields

__version__: str = _ombrix.version
#: The version of the gauge library linked into the module.
library_version: str = _ombrix.library_version

__all__ = [
    "__version__", "library_version", "list_gauges", "download", "load",
    "Gauge", "Download", "Batch", "Reading", "Statistics", "Test",
    "Archive", "ArchivedDownload", "ArchivedBatch", "Added", "CheckReport", "BATCH_COLUMNS",
    "READING_COLUMNS",
    "Error", "TransferFailed", "UsageError", "NoSuchGauge", "GaugeStopped", "OutputFailed",
    "InputFailed", "Busy", "Unreachable", "TimedOut", "ArchiveFaults",
]

Progress = Callable[[int, Optional[int]], object]


def list_gauges() -> List[Gauge]:
    """Every attached gauge of our vendor, as ``ombrix list`` shows them; one that this user
    cannot open is listed with the reason and the remedy in ``problem``. Raises
    :class:`Unreachable` when the gauge simulator that OMBRIX_SIMULATOR names cannot be
    reached."""
    return [Gauge(**g) for g in _ombrix.list_gauges()]


def download(serial: Union[str, int, None] = None, path: Optional[str] = None,
             units: str = "metric", progress: Optional[Progress] = None,
             stall_timeout: float = 15.0, busy_timeout: float = 60.0,
             rules: Sequence[str] = (), job: Optional[Mapping[str, Any]] = None) -> Download:
    """Downloads a gauge: the one with serial number (or serial text) ``serial``, the one attached
    at ``path`` (as :func:`list_gauges` shows it), or without either the only one attached.

    ``units``: "metric" (microns, degrees Celsius, MPa) or "imperial" (mils, degrees Fahrenheit,
    psi). ``progress(done, total)`` is called (in this thread) as the gauge's response arrives:
    the bytes received and the whole response's bytes as estimated from the gauge's own progress
    reports (None until the first; testers send none), and once more at the end with both equal.
    The GIL is released while the download runs. ``stall_timeout``: give up when the gauge sends
    nothing for this many seconds; ``busy_timeout``: how long to wait for another download
    (of this user, in any program) to end; 0 waits for ever.

    ``rules``: rules to judge by besides those the document asks for, in the words of
    ``ombrix --rule`` (``"iso19840:ndft=120"``, ``"pull-off:min=5MPa"``); a rule for another
    kind of gauge is not applied.

    ``job``: the job the download is made for, field by field (``{"project": "North pier",
    "client": "Harbour Board"}``): project, client, site, structure, specification, inspector,
    certificate and notes are shown first and in that order, any other field after them. The
    report shows it and the JSON document carries it (``Download.job``).

    Ctrl-C (KeyboardInterrupt), or an exception of ``progress``, stops the download, which
    leaves nothing behind, and is raised once it has stopped.
    """
    scratch = tempfile.TemporaryDirectory(prefix="ombrix-")
    try:
        native = _ombrix.download(None if serial is None else str(serial), path, units, progress,
                                  float(stall_timeout), float(busy_timeout), scratch.name,
                                  _rule_words(rules), _job_fields(job))
    except BaseException:
        scratch.cleanup()
        raise
    return Download(native, scratch)


def _rule_words(rules: Sequence[str]) -> List[str]:
    if isinstance(rules, str):
        return [rules]
    return [str(rule) for rule in rules]


def load(path: Union[str, os.PathLike], units: Optional[str] = None,
         rules: Sequence[str] = (), job: Optional[Mapping[str, Any]] = None) -> Download:
    """A saved download document or adhesion data file, read as ``ombrix convert`` reads it.

    ``units`` ("metric" or "imperial") chooses the units of an adhesion data file (metric when
    None); a document that holds the other units is converted, as a download in those units
    would have been (``Download.converted_from`` then names the units it held). ``rules``: rules
    to judge by besides those the document asks for, as ``ombrix --rule`` takes them; one that
    cannot judge this kind of gauge raises :class:`UsageError`, as ``ombrix convert`` refuses it.
    ``job``: the job, as :func:`download` takes it.
    Raises :class:`InputFailed` when the file cannot be read or is no download."""
    scratch = tempfile.TemporaryDirectory(prefix="ombrix-")
    try:
        native = _ombrix.load(os.fspath(path), units, scratch.name, _rule_words(rules),
                              _job_fields(job))
    except BaseException:
        scratch.cleanup()
        raise
    if os.path.dirname(native.file) != scratch.name:
        scratch.cleanup()
        return Download(native)
    return Download(native, scratch)
