#!/bin/sh
# A browser that prints: a small, whole PDF at --print-to-pdf. With OMBRIX_TEST_BROWSER_LOG set it
# writes there each argument on a line of its own, and whether its profile folder and page exist.
pdf= profile= page=
for a in "$@"; do
    case "$a" in
        --print-to-pdf=*) pdf=${a#--print-to-pdf=} ;;
        --user-data-dir=*) profile=${a#--user-data-dir=} ;;
        file://*) page=${a#file://} ;;
    esac
done
if [ -n "$OMBRIX_TEST_BROWSER_LOG" ]; then
    for a in "$@"; do printf 'argument %s\n' "$a"; done > "$OMBRIX_TEST_BROWSER_LOG"
    [ -f "$page" ] && echo "page exists" >> "$OMBRIX_TEST_BROWSER_LOG"
    [ -n "$profile" ] && [ ! -e "$profile" ] && echo "profile is new" >> "$OMBRIX_TEST_BROWSER_LOG"
fi
printf '%%PDF-1.4\n%% stand-in\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%%%EOF\n' > "$pdf"
