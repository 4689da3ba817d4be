# Packages the build and the tests need (sourced by run.sh and test.sh).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format lame desktop-file-utils dpkg-dev)
