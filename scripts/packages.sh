# Packages the build and the tests need (sourced by run.sh and test.sh). The window tests draw
# text with a real font, so one is installed with them. nlohmann-json3-dev writes the checker's
# JSON Lines; the install test checks the manual pages with groff and the AppStream metadata
# with appstreamcli; a test reads the JSON Lines back with python3. SQLite and xxHash keep the
# catalogue of audio checksums; mid3v2 (python3-mutagen) re-tags a file in its tests. The
# desktop opener's test runs on a private X server (xvfb-run). flac encodes the FLAC walk's fixtures.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev nlohmann-json3-dev libsqlite3-dev libxxhash-dev)
# The fuzz targets: clang, its libFuzzer and sanitizer runtimes, and llvm-symbolizer for readable traces.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format lame twolame flac mp3gain python3-mutagen fonts-dejavu-core desktop-file-utils appstream groff-base python3 dpkg-dev xvfb xauth "${FUZZ_PACKAGES[@]}")
