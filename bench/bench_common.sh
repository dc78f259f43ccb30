# Helpers shared by the benchmark scripts (sourced, not run).

# calc EXPR [DECIMALS]: floating-point arithmetic through awk.
calc() {
    awk "BEGIN { printf \"%.${2:-3}f\", $1 }"
}

# Median of numbers on stdin; the mean of the middle two for an even count.
median() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        if (NR % 2) printf "%.3f", v[(NR + 1) / 2]
        else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

load_average() {
    cut -d ' ' -f 1-3 /proc/loadavg
}

# verdict VALUE LIMIT MODE: PASS when VALUE <= LIMIT (MODE le) or >= LIMIT (ge), else MISS.
verdict() {
    awk -v v="$1" -v l="$2" -v m="$3" 'BEGIN { print ((m == "le" ? v <= l : v >= l) ? "PASS" : "MISS") }'
}

# Music-like signal: a chord with sweeping voices, a square-wave line, pink noise under a slow
# tremolo, two differing channels. Silence or a pure tone would let the encoder coast.
make_master() { # make_master SECONDS OUT
    sox -r 44100 -c 6 -n -b 16 "$2" \
        synth "$1" \
        sine 110 sine 220:440 sine 329.6 square 523.3 sine 659.3-1318.5 pinknoise \
        remix 1v0.22,3v0.2,5v0.12,6v0.1 2v0.22,4v0.06,5v0.1,6v0.12 \
        tremolo 3.5 35 \
        norm -3
}

# The files below DIR, relative to it, sorted.
list_files() {
    find "$1" -type f -printf '%P\n' | sort
}

# same_files A B: the same file names below both folders, byte for byte. Prints what differs.
same_files() {
    local name differ=0
    if ! cmp -s <(list_files "$1") <(list_files "$2"); then
        echo "other file names"
        return 1
    fi
    while IFS= read -r name; do
        cmp -s "$1/$name" "$2/$name" || differ=$((differ + 1))
    done < <(list_files "$1")
    if ((differ > 0)); then
        echo "$differ of $(list_files "$1" | wc -l) files differ"
        return 1
    fi
    echo "identical ($(list_files "$1" | wc -l) files)"
}

# The script's name, for its messages.
BENCH_NAME=${0##*/}

# A benchmark that cannot start says why and exits 2.
die() {
    echo "$BENCH_NAME: $*" >&2
    exit 2
}

# A failure that leaves the other figures worth showing: said now and again at the end, and the
# exit status becomes 1 (the script declares g_failures and g_status).
note_failure() {
    echo "$BENCH_NAME: $*" >&2
    g_failures+=("$*")
    g_status=1
}

# newest_with NAME: the newest $ROOT/build*/ that has bin/NAME, or nothing.
newest_with() {
    local name=$1 best="" dir
    for dir in "$ROOT"/build*/; do
        [[ -x $dir/bin/$name ]] || continue
        if [[ -z $best || $dir/bin/$name -nt $best/bin/$name ]]; then
            best=${dir%/}
        fi
    done
    [[ -n $best ]] && echo "$best"
    return 0
}

# write_config FILE DESDIR [FILES_AT_ONCE]: the default settings, with the output folder given
# (and Files at Once, 0 being Automatic, when given).
write_config() {
    {
        printf '[OUTPUT]\nFilter=15\nDesDir=%s\n' "$2"
        [[ -z ${3:-} ]] || printf 'FilesAtOnce=%s\n' "$3"
        printf '[MP3]\nLameBits=11\nLameChannel=0\nFreq=0\n'
    } >"$1"
}
