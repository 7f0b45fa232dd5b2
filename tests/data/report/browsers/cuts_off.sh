#!/bin/sh
# A browser that ends well with half a PDF.
for a in "$@"; do
    case "$a" in --print-to-pdf=*) printf '%%PDF-1.4\n1 0 obj << /Type' > "${a#--print-to-pdf=}" ;; esac
done
