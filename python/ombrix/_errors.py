"""The exceptions of ombrix: one base class, Error, and a subclass for each kind of failure a
Python call can meet; each carries the exit status ``ombrix`` ends with for the same failure."""

from typing import Any, Dict, Optional, Type


class Error(Exception):
    """A gauge, a download or a file did not do what was asked.

    ``status`` is the exit status ``ombrix`` ends with for the same failure, ``code`` the library's
    result code (negative) where the library gave one, else None, and ``words`` the explanation
    that ``ombrix`` prints.
    """

    status = 1

    def __init__(self, words: str, code: Optional[int] = None) -> None:
        super().__init__(words)
        self.words = words
        self.code = code

    def __str__(self) -> str:
        return self.words


class TransferFailed(Error):
    """The transfer failed: a lost cable, a refused request, a document that cannot be read."""

    status = 1


class UsageError(Error, ValueError):
    """The call is wrong: unknown units or formats, or it names no single gauge."""

    status = 2


class NoSuchGauge(Error):
    """No gauge is attached, or none with that serial number or at that path."""

    status = 3


class GaugeStopped(Error):
    """The gauge stopped answering for stall_timeout seconds."""

    status = 4


class OutputFailed(Error):
    """An output could not be written, or a download archived; nothing was left half-made."""

    status = 5


class InputFailed(Error):
    """load: the file cannot be read or is no download; an archive cannot be opened or read."""

    status = 6


class Busy(Error):
    """Another download kept the gauges busy beyond busy_timeout seconds."""

    status = 7


class Unreachable(Error):
    """A gauge cannot be opened (permission, held by another program), or the gauge simulator
    that OMBRIX_SIMULATOR names cannot be reached."""

    status = 9


class TimedOut(Error):
    """The transfer did not finish in time."""

    status = 10


class ArchiveFaults(Error):
    """Archive.check() found a fault: a stored file that no longer hashes to its SHA-256, a link
    to a row that is missing. ``report`` is the :class:`ombrix.CheckReport` with every fault."""

    status = 11

    def __init__(self, words: str, code: Optional[int] = None, report: Any = None) -> None:
        super().__init__(words, code)
        self.report = report


# The one table from the library's kinds of failure (ErrorKind, in the native part's
# ``error_kinds``) to the classes raised; a test holds it to that list.
BY_KIND: Dict[str, Type[Error]] = {
    "Usage": UsageError,
    "NoSuchGauge": NoSuchGauge,
    "CannotOpen": Unreachable,
    "Busy": Busy,
    "Stalled": GaugeStopped,
    "TimedOut": TimedOut,
    "TransferFailed": TransferFailed,
    "InputFailed": InputFailed,
    "OutputFailed": OutputFailed,
    "ArchiveFault": ArchiveFaults,
    "Cancelled": Error,
}


def error_for(kind: str, words: str, code: Optional[int]) -> Error:
    """The exception the native part raises for a failure of kind ``kind``."""
    return BY_KIND.get(kind, Error)(words, code)
