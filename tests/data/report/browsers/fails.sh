#!/bin/sh
# A browser that gives up, as Chromium does without a display or a usable sandbox.
echo "[0101/000000.000000:ERROR:bus.cc(407)] Failed to connect to the bus" >&2
echo "[0101/000000.000001:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox!" >&2
exit 21
