#!/usr/bin/env bash
# Installs a build under /usr into a temporary DESTDIR and runs the installed sonoria-batch from
# there: every file in its place, --help and --version, and a conversion that finds the encoder
# library in our private folder, before any copy beside the executable.
# usage: install_test.sh BUILD VERSION APP_ID BINDIR PRIVATE_LIBDIR DATAROOTDIR MANDIR
#                        BROKEN_LIBRARY HAS_WINDOW HOMEPAGE
set -euo pipefail
build=$1 version=$2 app=$3 bindir=$4 privatedir=$5 datadir=$6 mandir=$7 broken=$8 window=$9
homepage=${10}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR=$root/stage "${CMAKE:-cmake}" --install "$build" --prefix /usr >/dev/null
usr=$root/stage/usr
batch=$usr/$bindir/sonoria-batch
library=$usr/$privatedir/liblame_enc.so

# Files in their places.
expected=("$batch" "$library"
  "$usr/$datadir/applications/$app.desktop"
  "$usr/$datadir/metainfo/$app.metainfo.xml"
  "$usr/$datadir/icons/hicolor/scalable/apps/$app.svg"
  "$usr/$mandir/man1/sonoria.1.gz" "$usr/$mandir/man1/sonoria-batch.1.gz"
  "$usr/$datadir/doc/sonoria/copyright" "$usr/$datadir/doc/sonoria/changelog.gz")
# The window is installed whenever the build has one.
[ "$window" = 1 ] && expected+=("$usr/$bindir/sonoria")
for file in "${expected[@]}"; do
  [ -f "$file" ] || fail "not installed: $file"
done
[ ! -e "$usr/$bindir/liblame_enc.so" ] || fail "the encoder library was installed beside the programs"
for size in 16 24 32 48 64 128 256; do
  png=$usr/$datadir/icons/hicolor/${size}x${size}/apps/$app.png
  [ -f "$png" ] || fail "not installed: $png"
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  read -r -a header < <(od -An -tu1 -j16 -N8 "$png")
  width=$((header[2] * 256 + header[3])) height=$((header[6] * 256 + header[7]))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x${height}"
done
# (Whole texts are read before they are searched: an early end of a pipe would be a failure.)
[[ "$(zcat "$usr/$mandir/man1/sonoria-batch.1.gz")" == *"Sonoria $version"* ]] ||
  fail "the man page does not name version $version"
# The window's page names both options it answers without a display.
page=$(zcat "$usr/$mandir/man1/sonoria.1.gz")
for option in '\-\-help' '\-\-version'; do
  [[ "$page" == *".B $option"* ]] || fail "sonoria.1 does not list ${option//\\/}"
done

# The newest release in the metainfo and in the changelog is this build's version.
newest=$(grep -m1 -o '<release version="[^"]*"' "$usr/$datadir/metainfo/$app.metainfo.xml")
[ "$newest" = "<release version=\"$version\"" ] ||
  fail "the metainfo's newest release is $newest, the project's version $version"
newest=$(zcat "$usr/$datadir/doc/sonoria/changelog.gz")
newest=${newest%%$'\n'*}
[[ "$newest" == "sonoria ($version) "* ]] ||
  fail "the changelog's newest entry is '$newest', the project's version $version"

# The metainfo's home page is the project's, the one the About box links to; no address in it
# points at a placeholder host (example.com, .org, .net: nobody serves them).
metainfo=$(cat "$usr/$datadir/metainfo/$app.metainfo.xml")
[[ "$metainfo" == *"<url type=\"homepage\">$homepage</url>"* ]] ||
  fail "the metainfo's home page is not $homepage"
images=$(grep -o '<image[^>]*>[^<]*' <<<"$metainfo" || true)
if grep -Eq '://([^/]*\.)?example\.(com|org|net)(/|$)' <<<"$images"; then
  fail "the metainfo shows a screenshot from a placeholder host: $images"
fi

# The installed tree as a software centre reads it: metainfo, desktop entry and icon together.
appstreamcli validate-tree --no-net "$root/stage" >"$root/tree.log" 2>&1 &&
  ! grep -Eq '^ *[EWI]: ' "$root/tree.log" || {
  cat "$root/tree.log"
  fail "appstreamcli validate-tree"
}

# --help and --version: standard output, status 0.
unset LD_LIBRARY_PATH
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config
mkdir -p "$HOME"
[ "$("$batch" --version 2>"$root/err")" = "sonoria-batch $version" ] || fail "sonoria-batch --version"
[ ! -s "$root/err" ] || fail "sonoria-batch --version wrote to standard error"
"$batch" --help >"$root/help" 2>"$root/err" || fail "sonoria-batch --help exited with $?"
grep -q -- "--out DIR" "$root/help" && [ ! -s "$root/err" ] || fail "sonoria-batch --help text"

# A conversion with the installed library.
sox -n -r 44100 -c 2 -b 16 "$root/tone.wav" synth 1 sine 440
run_batch() { # run_batch OUT_DIR: the run's status; its output in OUT_DIR.log
  "$batch" --out "$root/$1" --config "$root/none.ini" "$root/tone.wav" >"$root/$1.log" 2>&1
}
converted() { # converted OUT_DIR: a one-second MP3 came out
  local seconds
  seconds=$(soxi -D "$root/$1/tone.mp3") || return 1
  awk -v s="$seconds" 'BEGIN { exit !(s > 0.9 && s < 1.2) }'
}
run_batch first || { cat "$root/first.log"; fail "the installed sonoria-batch did not convert"; }
converted first || fail "no one-second MP3 from the installed sonoria-batch"

# A library without the entry points beside the executable is not used while the private one
# is there; without the private one it is the one found, and the run says what is wrong.
cp "$broken" "$usr/$bindir/liblame_enc.so"
run_batch second || { cat "$root/second.log"; fail "a library beside the executable came first"; }
converted second || fail "no MP3 with a library beside the executable"
rm "$library"
if run_batch third; then fail "converted without the private library"; fi
grep -q "LAME interfaces" "$root/third.log" || {
  cat "$root/third.log"
  fail "without the private library, the copy beside the executable was not the one loaded"
}
echo "installed tree under $root/stage: all checks passed"
