#!/usr/bin/env bash
# install-test.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary prefix and checks the
# desktop layout (programs, menu entry, icons of the sizes their folders name, message file), that
# desktop-file-validate accepts the menu entry, and that the sample message file translates every
# message in each of its languages with the accelerators on the English captions' controls; the
# manual pages (groff without a warning), the bash completion and the AppStream metadata
# (appstreamcli validate); the systemd user units among the examples.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/velorin-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
# Without one of the checking tools the test cannot run: it is skipped (exit 77), naming the
# Debian package that brings the tool (./test.sh installs them all).
for tool in groff:groff-base lexgrog:man-db appstreamcli:appstream desktop-file-validate:desktop-file-utils; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "SKIP: needs ${tool%%:*}: install the Debian package ${tool##*:} (./test.sh does)"
    exit 77
  fi
done
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in velorin velorin-check; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done
"$prefix/bin/velorin-check" --help >/dev/null || fail "the installed velorin-check does not run"
version=$(sed -n 's/^project(Velorin VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
for program in velorin velorin-check; do
  shown=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version) || true
  [ "$shown" = "$program $version" ] || fail "$program --version says \"$shown\", not \"$program $version\""
done

# Manual pages: the sections a user looks for, and nothing groff warns about (-ww: all warnings).
for page in velorin velorin-check; do
  man=$prefix/share/man/man1/$page.1
  if [ ! -f "$man" ]; then
    fail "share/man/man1/$page.1 is missing"
    continue
  fi
  warnings=$(groff -ww -z -man "$man" 2>&1) || fail "groff fails on $page.1"
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  lexgrog "$man" >/dev/null || fail "lexgrog finds no NAME section in $page.1"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    grep -qE "^\.SH \"?$section\"?\$" "$man" || fail "$page.1 has no $section section"
  done
  grep -qF "\"Velorin $version\"" "$man" || fail "$page.1 does not name version $version"
done

# Bash completion: options, the values of --sort, and paths.
completion=$prefix/share/bash-completion/completions/velorin-check
if [ -f "$completion" ]; then
  completed=$(cd "$source" && bash -c '
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _velorin_check; echo "${COMPREPLY[*]}"; }
    complete_words velorin-check --js
    complete_words velorin-check --sort ""
    complete_words velorin-check --quiet packag' _ "$completion")
  [ "$completed" = $'--json\nname dir problems\npackaging' ] || fail "bash completion gives: $completed"
else
  fail "share/bash-completion/completions/velorin-check is missing"
fi

# AppStream metadata: valid without the network, this version released, the menu entry its launchable.
metainfo=$prefix/share/metainfo/org.example.velorin.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null || fail "appstreamcli rejects the metainfo: $(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)"
  grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
  grep -qF '<launchable type="desktop-id">velorin.desktop</launchable>' "$metainfo" || fail "the metainfo does not launch velorin.desktop"
  grep -qF "share/metainfo/org.example.velorin.metainfo.xml" "$prefix/share/applications/velorin.desktop" ||
    fail "velorin.desktop does not name its metainfo"
else
  fail "share/metainfo/org.example.velorin.metainfo.xml is missing"
fi

desktop=$prefix/share/applications/velorin.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects velorin.desktop"
  # A folder handed over by the file manager (Open With) is checked at once.
  for line in Name=Velorin "Exec=velorin %F" "MimeType=inode/directory;" Icon=velorin Terminal=false Type=Application \
    "Categories=AudioVideo;Audio;"; do
    grep -qxF "$line" "$desktop" || fail "velorin.desktop lacks $line"
  done
else
  fail "share/applications/velorin.desktop is missing"
fi

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/velorin.png
  if [ ! -f "$icon" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  read -r -a bytes < <(od -An -tu1 -j16 -N8 "$icon")
  width=$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))
  height=$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

# The systemd user units among the examples, each starting the installed velorin-check.
for unit in velorin-check-nightly.service velorin-check-nightly.timer velorin-check-watch@.service; do
  file=$prefix/share/doc/velorin/examples/systemd/$unit
  if [ ! -f "$file" ]; then
    fail "share/doc/velorin/examples/systemd/$unit is missing"
  elif [ "${unit##*.}" = service ] && ! grep -q '^ExecStart=/.*/bin/velorin-check --' "$file"; then
    fail "$unit does not start velorin-check by its installed path"
  fi
done

messages=$prefix/share/velorin/velorin.msg
cmp -s "$messages" "$source/packaging/velorin.msg" || fail "share/velorin/velorin.msg is not packaging/velorin.msg"

# Per section: every key of the English table (kMessageCount in run/MessageTable.h) once with a
# value, "&" (not "&&") only where the English caption has it (read from run/MessageTable.cpp,
# whose rows of {id, "default"} are message 0, 1, 2... in order, as the compiler checks), and no
# accelerator letter twice.
count=$(sed -n 's/.*kMessageCount = \([0-9][0-9]*\);.*/\1/p' "$source/run/MessageTable.h")
accelerated=$(awk '
  /kMessageRows\[\] = \{/ { inside = 1; next }
  inside && /^\};/ { inside = 0 }
  !inside || /^[[:space:]]*\/\// { next }
  /^[[:space:]]*\{msg/ { text = "" }
  { text = text $0 }
  /\},[[:space:]]*$/ {
    sub(/^[[:space:]]*\{msg[A-Za-z0-9_]*,/, "", text)
    gsub(/&&/, "", text)
    if (index(text, "&") > 0) printf "%d ", entries
    entries++
  }
  END { if (entries == 0) print "none" }
' "$source/run/MessageTable.cpp")
if [ -z "$count" ] || [ "$accelerated" = none ]; then
  fail "cannot read the English table from run/MessageTable.h and run/MessageTable.cpp"
  count=0
fi
for section in 0C 07; do
  problems=$(awk -v want="[$section]" -v accelerated="$accelerated" -v count="$count" '
    BEGIN { split(accelerated, a, " "); for (i in a) hasamp[a[i]] = 1 }
    /^[[:space:]]*;/ { next }
    /^\[/ { inside = ($0 == want); next }
    !inside || !/=/ { next }
    {
      key = substr($0, 1, index($0, "=") - 1); value = substr($0, index($0, "=") + 1)
      if (key !~ /^(0|[1-9][0-9]*)$/ || key + 0 >= count + 0) { print "unexpected key " key; next }
      if (seen[key]++) print "key " key " twice"
      if (value == "") print "key " key " empty"
      plain = value; gsub(/&&/, "", plain)
      amp = index(plain, "&")
      if ((amp > 0) != (key in hasamp)) print "key " key ": accelerator differs from the English caption"
      if (amp > 0) {
        letter = tolower(substr(plain, amp + 1, 1))
        if (letter in owner) print "keys " owner[letter] " and " key " share the accelerator " letter
        owner[letter] = key
      }
    }
    END { for (k = 0; k < count; ++k) if (!(k in seen)) print "key " k " missing" }
  ' "$source/packaging/velorin.msg")
  [ -z "$problems" ] || fail "velorin.msg [$section]: $problems"
done

[ "$failures" -eq 0 ] || exit 1
echo "install layout, menu entry, icons, message file, manual pages, completion and metainfo: OK"
