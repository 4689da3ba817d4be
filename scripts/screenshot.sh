#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the window: installs what is missing,
# builds velorin-screenshot in build-shot, encodes a small album with lame (one clean track, one
# cut short, one with a gap, one with both, one in a subdirectory), and checks it in the window
# on a private X server with the row of the track with both faults and its first
# synchronisation error selected. Also saves into VIEWS (default build-shot/views) the window in
# English, French and German at the size it opens at, at QT_SCALE_FACTOR=2 on a 1600 x 1000
# screen, and at its smallest, for a look at the layout. Usage: scripts/screenshot.sh [OUT.png [VIEWS]]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$(realpath -m "${1:-docs/screenshot.png}")
VIEWS=$(realpath -m "${2:-build-shot/views}")
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" lame xvfb xauth qt6-qpa-plugins fonts-liberation2
cmake -S . -B build-shot -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF >/dev/null
if ! cmake --build build-shot --target velorin-screenshot >build-shot/build.log 2>&1; then
  cat build-shot/build.log
  exit 1
fi

# One fixed place, so the directory shown in the window is the same on every run; the lock keeps
# two runs from sharing it.
SAMPLE=/tmp/velorin-screenshot
exec 9>"$SAMPLE.lock"
flock -w 60 9
rm -rf "$SAMPLE"
trap 'rm -rf "$SAMPLE"' EXIT
MUSIC=$SAMPLE/Music
mkdir -p "$MUSIC/Bonus"
# Qt wants a private runtime directory.
mkdir -m 700 "$SAMPLE/run"

# A WAV of $1 seconds on stdout: a chord, 16-bit stereo at 44100 Hz, whose frequencies repeat
# every 400 samples, so one period is computed and repeated.
wav() {
  perl -e '
    my ($Seconds) = @ARGV;
    my $Period = "";
    for my $I (0 .. 399) {
      my $T = 2 * 3.14159265358979 * $I / 44100;
      my $L = 7000 * sin(220.5 * $T) + 3000 * sin(882 * $T);
      my $R = 6000 * sin(441 * $T) + 3500 * sin(551.25 * $T);
      $Period .= pack("s<s<", int($L), int($R));
    }
    my $Data = $Period x int($Seconds * 44100 / 400);
    binmode STDOUT;
    print "RIFF", pack("V", 36 + length $Data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 2, 44100, 176400, 4, 16),
      "data", pack("V", length $Data), $Data;
  ' "$1"
}

# encode FILE SECONDS TRACK TITLE [LAME OPTIONS...]
encode() {
  local File=$1 Seconds=$2 Track=$3 Title=$4
  shift 4
  wav "$Seconds" | lame --quiet --noreplaygain "$@" --ta "Mara Lind" --tl "Harbour Lights" --ty 2023 \
    --tn "$Track" --tt "$Title" - "$MUSIC/$File"
}

# cut FILE OFFSET LENGTH: removes LENGTH bytes at OFFSET, as a lost block does.
cut_out() {
  local File=$MUSIC/$1
  { head -c "$2" "$File"; tail -c +"$(($2 + $3 + 1))" "$File"; } >"$File.part"
  mv "$File.part" "$File"
}

encode "01 - Morning.mp3" 192 1 "Morning" -b 192
encode "02 - Harbour Lights.mp3" 245 2 "Harbour Lights" -b 192
truncate -s -2500 "$MUSIC/02 - Harbour Lights.mp3"
encode "03 - Night Train.mp3" 168 3 "Night Train" -b 160
cut_out "03 - Night Train.mp3" 1500000 3117
encode "04 - Last Call.mp3" 217 4 "Last Call" -b 192
cut_out "04 - Last Call.mp3" 4200000 1290
cut_out "04 - Last Call.mp3" 1800000 5000
# The end of the audio lost, the ID3v1 tag after it kept.
cut_out "04 - Last Call.mp3" $(($(stat -c %s "$MUSIC/04 - Last Call.mp3") - 128 - 700)) 700
encode "Bonus/05 - Afterglow.mp3" 301 5 "Afterglow" -V 2

Day=14
for File in "$MUSIC"/*.mp3 "$MUSIC"/Bonus/*.mp3; do
  touch -d "2023-05-$Day 21:$Day:00" "$File"
  Day=$((Day + 1))
done

mkdir -p "$(dirname "$OUT")" "$VIEWS"
# shot SCREEN OUT.png [VARIABLE=VALUE...] -- [velorin-screenshot options]: the window on a private
# server with the real X platform, a screen of SCREEN pixels at 96 dpi and no desktop settings.
shot() {
  local Screen=$1 Out=$2
  shift 2
  local Env=()
  while [ "$1" != "--" ]; do
    Env+=("$1")
    shift
  done
  shift
  env -i PATH="$PATH" HOME="$SAMPLE" LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 \
    QT_ENABLE_HIGHDPI_SCALING=0 XDG_RUNTIME_DIR="$SAMPLE/run" "${Env[@]}" \
    timeout 120 xvfb-run -a -s "-screen 0 ${Screen}x24 -dpi 96 -nolisten tcp" \
    "$ROOT/build-shot/scripts/velorin-screenshot" "$@" "$MUSIC" "$Out" "04 - Last Call.mp3"
  echo "Wrote $Out" >&2
}
shot 1280x800 "$OUT" --
# The window as a user first meets it, in English, French and German: at the size it opens at,
# at twice the size on a 1600 x 1000 screen, and at its smallest.
for Language in en fr de; do
  Texts=()
  [ "$Language" = en ] || Texts=(--messages "$ROOT/packaging/velorin.msg" --language "$Language")
  shot 1600x1000 "$VIEWS/$Language-opening.png" -- --size opening "${Texts[@]}"
  shot 1600x1000 "$VIEWS/$Language-scale-2.png" QT_SCALE_FACTOR=2 -- --size opening "${Texts[@]}"
  shot 1280x800 "$VIEWS/$Language-minimum.png" -- --size minimum "${Texts[@]}"
done
