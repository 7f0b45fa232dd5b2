#!/bin/sh
# A browser that crashes halfway through its PDF.
for a in "$@"; do
    case "$a" in --print-to-pdf=*) printf '%%PDF-1.4\n1 0 obj' > "${a#--print-to-pdf=}" ;; esac
done
echo "Received signal 11 SEGV_MAPERR" >&2
kill -SEGV $$
