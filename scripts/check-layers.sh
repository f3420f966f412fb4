#!/usr/bin/env bash
# The layer rule, as the test command checks it: a file in src/<layer>/
# includes only headers of its own layer and of the layers below it.
# Programs (src/main.cpp and every other directory under src/) sit above all
# layers and may include any of them, but no layer includes a program.
#
#   check-layers.sh SRC_DIR LAYER...   layers bottom first, as CMakeLists.txt
#                                      lists them in TV_LAYERS
#   check-layers.sh --symbols LIB...   the layers' static libraries, bottom
#                                      first: no library uses a symbol that
#                                      only a library above it defines
#   check-layers.sh --self-test        shows that the checks catch an upward
#                                      include and an upward call
set -euo pipefail

scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT

check() {
    local src=$1
    shift
    local -A rank=()
    local i=0 layer
    for layer in "$@"; do
        if [[ ! -d $src/$layer ]]; then
            echo "check-layers: no directory $src/$layer for layer '$layer'" >&2
            return 2
        fi
        rank[$layer]=$i
        i=$((i + 1))
    done
    local programs=$i
    local order
    order=$(printf ' < %s' "$@")
    order=${order# < }

    local bad=0 file rel own own_rank line inc target
    while IFS= read -r -d '' file; do
        rel=${file#"$src"/}
        own=
        [[ $rel == */* ]] && own=${rel%%/*}
        if [[ -n $own && -n ${rank[$own]+set} ]]; then
            own_rank=${rank[$own]}
        else
            own_rank=$programs
        fi
        while IFS=: read -r line inc; do
            # An include without a directory names a file beside this one.
            [[ $inc == */* ]] || continue
            target=${inc%%/*}
            if [[ -n ${rank[$target]+set} ]]; then
                if ((rank[$target] > own_rank)); then
                    echo "src/$rel:$line: includes \"$inc\": $target is above $own" \
                         "(layers: $order)"
                    bad=1
                fi
            elif ((own_rank < programs)) && [[ -d $src/$target ]]; then
                echo "src/$rel:$line: includes \"$inc\": $target is a program," \
                     "and $own is a layer below every program (layers: $order)"
                bad=1
            fi
        done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
                          s = $0; sub(/^[^"]*"/, "", s); sub(/".*/, "", s); print FNR ":" s
                      }' "$file")
    done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) \
                 -print0 | sort -z)
    if ((bad)); then
        echo "A layer calls only the layers below it. Where a lower layer must reach up," \
             "the upper one hands it a function (a hook)." >&2
        return 1
    fi
    echo "check-layers: every include runs down ($order, then the programs)"
}

check_symbols() {
    local tmp
    tmp=$(mktemp -d)
    scratch+=("$tmp")
    local n=$# i=0 lib
    local -a libs=("$@")
    for lib in "${libs[@]}"; do
        nm -C --defined-only "$lib" | awk 'NF >= 3 && $2 ~ /^[TDBRVWuS]$/ {
            $1 = ""; $2 = ""; print substr($0, 3) }' | sort -u >"$tmp/def.$i"
        nm -C -u "$lib" | sed -n -E 's/^[[:space:]]*U //p' | sort -u >"$tmp/und.$i"
        i=$((i + 1))
    done
    local bad=0 j k
    for ((j = 0; j < n; j++)); do
        : >"$tmp/avail"
        for ((k = 0; k <= j; k++)); do cat "$tmp/def.$k" >>"$tmp/avail"; done
        sort -u -o "$tmp/avail" "$tmp/avail"
        for ((k = j + 1; k < n; k++)); do
            while IFS= read -r symbol; do
                echo "${libs[j]##*/} uses $symbol, defined above it in ${libs[k]##*/}"
                bad=1
            done < <(comm -23 "$tmp/def.$k" "$tmp/avail" | comm -12 "$tmp/und.$j" -)
        done
    done
    if ((bad)); then
        echo "A layer calls only the layers below it; declare what it needs there, or" \
             "let the upper layer hand it a function (a hook)." >&2
        return 1
    fi
    echo "check-layers: no library calls a layer above it (${n} libraries)"
}

self_test() {
    local dir
    dir=$(mktemp -d)
    scratch+=("$dir")
    mkdir -p "$dir/src/low" "$dir/src/high" "$dir/src/tool"
    printf '#pragma once\n' >"$dir/src/low/a.h"
    printf '#include "low/a.h"\n#include "b.h"\n' >"$dir/src/high/b.h"
    printf '#include "high/b.h"\n#include "low/a.h"\n' >"$dir/src/tool/main.cpp"
    printf '#include "high/b.h"\n' >"$dir/src/main.cpp"
    if ! check "$dir/src" low high >/dev/null; then
        echo "self-test: a tree whose includes all run down was refused" >&2
        return 1
    fi
    printf '#pragma once\n  #  include "high/b.h"  // up\n' >"$dir/src/low/up.h"
    if check "$dir/src" low high >/dev/null 2>&1; then
        echo "self-test: an upward include was not caught" >&2
        return 1
    fi
    rm "$dir/src/low/up.h"
    printf '#include "tool/x.h"\n' >"$dir/src/high/c.cpp"
    if check "$dir/src" low high >/dev/null 2>&1; then
        echo "self-test: a layer including a program was not caught" >&2
        return 1
    fi
    rm "$dir/src/high/c.cpp"
    if check "$dir/src" low high missing >/dev/null 2>&1; then
        echo "self-test: a layer without a directory was not refused" >&2
        return 1
    fi
    # The same tree built: the lower library calling the upper one.
    if command -v "${CXX:-c++}" >/dev/null && command -v ar >/dev/null; then
        local cxx=${CXX:-c++}
        printf 'int Low() { return 1; }\n' >"$dir/low.cpp"
        printf 'int Low();\nint High() { return Low(); }\n' >"$dir/high.cpp"
        printf 'int High();\nint LowUp() { return High(); }\n' >"$dir/up.cpp"
        "$cxx" -c "$dir/low.cpp" -o "$dir/low.o" && "$cxx" -c "$dir/high.cpp" -o "$dir/high.o" &&
            "$cxx" -c "$dir/up.cpp" -o "$dir/up.o"
        ar rcs "$dir/liblow.a" "$dir/low.o"
        ar rcs "$dir/libhigh.a" "$dir/high.o"
        if ! check_symbols "$dir/liblow.a" "$dir/libhigh.a" >/dev/null; then
            echo "self-test: libraries that call only down were refused" >&2
            return 1
        fi
        ar rcs "$dir/liblow.a" "$dir/up.o"
        if check_symbols "$dir/liblow.a" "$dir/libhigh.a" >/dev/null 2>&1; then
            echo "self-test: a call from a lower library into an upper one was not caught" >&2
            return 1
        fi
    fi
    echo "check-layers self-test: passed"
}

if [[ ${1:-} == --self-test ]]; then
    self_test
elif [[ ${1:-} == --symbols && $# -ge 2 ]]; then
    shift
    check_symbols "$@"
elif [[ $# -ge 2 ]]; then
    check "$@"
else
    echo "usage: $0 SRC_DIR LAYER... | --symbols LIB... | --self-test" >&2
    exit 2
fi
