#!/usr/bin/python3
"""An inspection in a few steps, as one would run it cell by cell in a notebook: download a gauge,
look at its batches, describe the readings, save the outputs and a chart.

Against the gauge simulator (no gauge needed), from the top of a build tree:

    build/default/bin/gaugesim --gauge pid=17,sn=1001,memory=samples/thickness_download.xml &
    export OMBRIX_SIMULATOR=...      # the socket gaugesim printed
    PYTHONPATH=build/default/python python3 examples/python/inspection.py [SERIAL] [OUT]

With python3-ombrix installed, plain `python3 examples/python/inspection.py` does.
"""

import pathlib
import sys

import ombrix

serial = sys.argv[1] if len(sys.argv) > 1 else None
out = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ".")

# %% The gauges attached, and the one to download.
for gauge in ombrix.list_gauges():
    print(f"{gauge.kind:10} {gauge.serial:10} {gauge.path}"
          + ("" if gauge.can_open else f"  ({gauge.problem})"))


# %% The download, with its progress on one line.
def progress(done, total):
    print(f"\r{done} of {total or '?'} bytes", end="", file=sys.stderr, flush=True)


try:
    download = ombrix.download(serial=serial, progress=progress)
except ombrix.Error as error:
    sys.exit(f"\n{error} (ombrix status {error.status})")
print(file=sys.stderr)
print(download)

# %% The batch table: name, time, probe, readings, mean and deviation of the first quantity.
print(f"{'batch':12} {'time':19} {'probe':8} {'n':>5} {'mean':>8} {'stddev':>8} unit")
for batch in download.batches:
    quantity = next(iter(batch.statistics), None)
    stats = batch.statistics.get(quantity) if quantity else None
    print(f"{batch.name:12} {str(batch.time or ''):19} {batch.probe or '':8} "
          f"{len(batch.readings):5} {stats.mean if stats else '':>8} "
          f"{stats.stddev if stats else '':>8} {batch.unit or ''}")
for test in download.tests:
    print(f"test {test.number}: {test.pressure} {download.test_units['pressure']}")

# %% The readings as a DataFrame (with pandas).
try:
    frame = download.to_pandas()
    print(frame.describe())
except ImportError as error:
    frame = None
    print(error)

# %% The outputs of `ombrix download`, and a chart of the readings (with matplotlib).
folder = download.save(out / f"{download.kind}-{download.serial}",
                       formats=("folders", "csv", "json", "report"))
print("saved in", folder)
try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plot
except ImportError:
    print("no chart: matplotlib is not installed")
else:
    if frame is not None and download.batches:
        quantity = next(iter(download.batches[0].units))
        figure, axes = plot.subplots(figsize=(8, 4))
        for name, rows in frame.groupby("batch", sort=False):
            axes.plot(rows["index"], rows[quantity], marker="o", label=name)
        axes.set_xlabel("reading")
        axes.set_ylabel(f"{quantity} ({download.batches[0].units[quantity]})")
        axes.legend()
        figure.savefig(folder / "readings.png", dpi=100)
        print("chart:", folder / "readings.png")
