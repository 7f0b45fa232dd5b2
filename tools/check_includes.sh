#!/usr/bin/env bash
# Fails when a source file includes a header that its folder's layer may not use: one of a layer
# above it, or of a neighbour it must not know. ARCHITECTURE.md explains the layers; the table
# below is the rule, folder by folder, as extended regular expressions over the included path.
#   tools/check_includes.sh        (from anywhere in the worktree; run by .ci/run)
# Includes without a folder ("fault_matrix.h") must name a file beside the including one, or the
# version header that the build generates (ombrix_version.h, from cmake/ombrix_version.h.in), which
# every layer may read. Tests, benchmarks and fuzz targets may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Sets `rule` to the headers a file in `$1` may include; fails for a folder without a rule.
allowed() {
    local base='^base/'
    local platform='^platform/[^/]+$'  # the interface, never an implementation
    local ombrix_h='^lib/OmbrixDll\.h$'
    local library="$base|$platform|^xmldoc/|$ombrix_h"  # what every layer of lib/ may use
    case "$1" in
        base/*) rule="$base" ;;
        platform/posix/*) rule="$base|$platform|^platform/posix/" ;;
        platform/win32/*) rule="$base|$platform|^platform/win32/" ;;
        platform/*) rule="$base|$platform" ;;
        xmldoc/*) rule="$base|$platform|^xmldoc/" ;;
        lib/OmbrixDll.h) rule='^$' ;;
        lib/common/*) rule="$base|$platform|$ombrix_h|^lib/common/" ;;
        lib/transport/*) rule="$library|^lib/(common|transport)/" ;;
        lib/postprocess/*) rule="$library|^lib/(common|postprocess)/" ;;
        lib/download/*) rule="$library|^lib/(common|transport|postprocess|download)/" ;;
        lib/api/*) rule="$library|^lib/(common|transport|postprocess|download|api)/" ;;
        folderize/*) rule="$base|$platform|^xmldoc/|^folderize/" ;;
        fetch/*) rule="$base|$platform|$ombrix_h|^fetch/" ;;
        examples/*) rule="$base|$platform|$ombrix_h" ;;
        gaugesim/*) rule='^platform/posix/sim_protocol\.h$|^gaugesim/' ;;
        # The inspection domain, layer by layer: its failures, cancel and listener at the bottom;
        # the export model and its writers know nothing of the verdicts or the report; the
        # verdicts judge the model alone; the report reads both; the archive stores and reads
        # the model and its verdicts and knows no writer; the results join the writers; the
        # downloads join all.
        # Nothing of it knows the command or the Python module.
        inspection/common/*) rule="$base|$platform|^lib/|^inspection/common/" ;;
        inspection/export/*)
            rule="$base|$platform|^xmldoc/|^folderize/|^inspection/(common|export)/" ;;
        inspection/verdicts/*) rule="$base|$platform|^inspection/(common|export|verdicts)/" ;;
        inspection/report/*) rule="$base|$platform|^inspection/(common|export|report)/" ;;
        inspection/archive/*) rule="$base|$platform|^inspection/(common|export|verdicts|archive)/" ;;
        inspection/gauges/*) rule="$base|$platform|^lib/|^folderize/|^inspection/(common|export|gauges)/" ;;
        inspection/results/*)
            rule="$base|$platform|^xmldoc/|^lib/|^folderize/|^inspection/(common|export|verdicts|report|gauges|results)/" ;;
        inspection/downloads/*) rule="$base|$platform|^lib/|^inspection/" ;;
        # The faces: the command and the Python module, each over the domain alone (and the
        # library's header for its version and log levels); neither knows the other.
        cli/*) rule="$base|$platform|$ombrix_h|^lib/common/log_sink\.h$|^inspection/|^cli/" ;;
        python/*) rule="$base|$platform|$ombrix_h|^lib/transport/download_observer\.h$|^inspection/|^python/" ;;
        tests/* | bench/* | fuzz/*) rule='.' ;;
        *) return 1 ;;
    esac
}

status=0
quoted='"([^"]*)"'
while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ $quoted ]] && included=${BASH_REMATCH[1]}
    if ! allowed "$file"; then
        echo "$file: in a folder that has no include rule in $0" >&2
        status=1
        continue
    fi
    if [[ $included != */* ]]; then
        [ -f "$(dirname "$file")/$included" ] && continue
        [ "$included" = ombrix_version.h ] && continue
        [ "$rule" = . ] && continue
        echo "$file: #include \"$included\" must name its folder" >&2
        status=1
    elif ! [[ $included =~ $rule ]]; then
        echo "$file: #include \"$included\" reaches outside what its layer may use" >&2
        status=1
    fi
done < <(git ls-files -z -- '*.h' '*.c' '*.cpp' |
         xargs -0 grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)

if [ "$status" -eq 0 ]; then
    echo "includes: every layer includes only what lies below it"
fi
exit "$status"
