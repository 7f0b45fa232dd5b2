#!/bin/sh
# A browser that never ends, with a helper process of its own; OMBRIX_TEST_BROWSER_LOG gets both
# process numbers, so that a test can see that neither outlives the deadline.
sleep 600 &
[ -n "$OMBRIX_TEST_BROWSER_LOG" ] && echo "$$ $!" > "$OMBRIX_TEST_BROWSER_LOG"
wait
