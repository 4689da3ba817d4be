# Packages the build and the tests need (sourced by run.sh and test.sh).
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format lame)
