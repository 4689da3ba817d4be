# Packages the build and the tests need (sourced by run.sh and test.sh). The window tests draw
# text with a real font, so one is installed with them; the desktop opener's test runs on a
# private X server (xvfb-run).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev)
# The fuzz targets: clang, its libFuzzer and sanitizer runtimes, and llvm-symbolizer for readable traces.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format lame twolame mp3gain fonts-dejavu-core desktop-file-utils dpkg-dev xvfb xauth "${FUZZ_PACKAGES[@]}")
