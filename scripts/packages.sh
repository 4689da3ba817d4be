# Packages the build and the tests need (sourced by run.sh and test.sh). The window tests draw
# text with a real font, so one is installed with them. nlohmann-json3-dev writes the checker's
# JSON Lines; the install test checks the manual pages with groff and lexgrog (man-db), the menu
# entry with desktop-file-validate and the AppStream metadata with appstreamcli; a test reads the
# JSON Lines back with python3. SQLite and xxHash keep the catalogue of audio checksums; mid3v2
# (python3-mutagen) re-tags a file in its tests. The desktop opener's test runs on a private X
# server (xvfb-run). A test groups thousands as the en_US.UTF-8 locale does (locales-all).
# flac encodes the FLAC walk's fixtures; oggenc and vorbiscomment (vorbis-tools) and opusenc
# (opus-tools) the Ogg walk's and the Ogg decoders'; libflac-dev, libvorbis-dev and libopusfile-dev
# decode the audio in full for --deep. libsystemd-dev's sd-bus tells the desktop of problems
# (velorin-check --notify), tested on a private bus of dbus-daemon's; a test imports files with
# beets and its badfiles plugin.
# Every program a test calls comes from a package named here: tests/TestTools.h lists them.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev nlohmann-json3-dev libsqlite3-dev libxxhash-dev libflac-dev libvorbis-dev libopusfile-dev libsystemd-dev)
# The fuzz targets: clang, its libFuzzer and sanitizer runtimes, and llvm-symbolizer for readable traces.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)
TEST_PACKAGES=(beets dbus-daemon libgtest-dev libgmock-dev libbenchmark-dev clang-format lame mpg123 twolame flac vorbis-tools opus-tools mp3gain python3-mutagen fonts-dejavu-core desktop-file-utils appstream groff-base man-db python3 dpkg-dev locales-all xvfb xauth "${FUZZ_PACKAGES[@]}")
