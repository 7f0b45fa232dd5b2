"""What the tests of the Python module share: where the programs and samples are, a private
session lock, and gaugesim serving one gauge of every kind."""

import os
import pathlib
import subprocess
import tempfile

import pytest

BIN = pathlib.Path(os.environ.get("OMBRIX_BIN", "build/default/bin"))
SOURCE = pathlib.Path(os.environ.get("OMBRIX_SOURCE", "."))
SAMPLES = SOURCE / "samples"

# The downloads of these tests take the session lock in a folder of their own, so that they never
# wait for another process's download (the lock's folder is read at the first download).
_LOCKS = tempfile.TemporaryDirectory(prefix="ombrix-pytest-lock-")
os.environ["OMBRIX_TEST_SESSION_LOCK_DIR"] = _LOCKS.name

# One gauge of every kind: the three testers, a thickness gauge (with the handshake) and a climate
# gauge, each holding a sample.
EVERY_KIND = [
    f"memory={SAMPLES / 'adhesion_PX-M.px.dat'}",
    f"memory={SAMPLES / 'adhesion_PX-A.px.dat'}",
    f"memory={SAMPLES / 'adhesion_VX.px.dat'}",
    f"pid=17,sn=1001,handshake=yes,memory={SAMPLES / 'thickness_download.xml'}",
    f"pid=21,sn=2002,memory={SAMPLES / 'climate_download.xml'}",
]


class Simulator:
    """A gaugesim process serving `specs`; OMBRIX_SIMULATOR points at it while it runs."""

    def __init__(self, specs, folder):
        args = [str(BIN / "gaugesim")]
        for spec in specs:
            args += ["--gauge", spec]
        self.error_path = pathlib.Path(folder) / "gaugesim.err"
        self._error = open(self.error_path, "w")
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self._error,
                                        text=True, env={**os.environ, "TMPDIR": str(folder)})
        # The socket's line, then one line per gauge once every gauge is served.
        first = self.process.stdout.readline()
        assert first.startswith("listening on "), first
        self.socket = first[len("listening on "):].strip()
        for _ in specs:
            assert self.process.stdout.readline().startswith("gauge ")

    def errors(self):
        self._error.flush()
        return self.error_path.read_text()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self._error.close()


@pytest.fixture
def simulator(tmp_path, monkeypatch):
    """Starts gaugesim with the specs given: simulator([spec, ...])."""
    started = []

    def start(specs=EVERY_KIND):
        sim = Simulator(specs, tmp_path)
        started.append(sim)
        monkeypatch.setenv("OMBRIX_SIMULATOR", sim.socket)
        return sim

    yield start
    for sim in started:
        sim.stop()


def ombrix_json(path, tmp_path, units=None, rules=()):
    """The document `ombrix convert --format json` writes of `path`, read by json."""
    import json
    out = pathlib.Path(tempfile.mkdtemp(dir=tmp_path))
    command = [str(BIN / "ombrix"), "convert", str(path), "--format", "json", "--out", str(out)]
    if units:
        command += ["--units", units]
    for rule in rules:
        command += ["--rule", rule]
    subprocess.run(command, check=True, capture_output=True)
    (result,) = out.iterdir()
    return json.loads((result / "download.json").read_text(encoding="utf-8"))
