# Debian packages the build, the program and the tests need (sourced by run and test).
BUILD_PACKAGES=(g++ cmake make qt6-base-dev qt6-serialport-dev libgl-dev)
RUN_PACKAGES=(fonts-wqy-microhei fonts-symbola qt6-qpa-plugins)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format)
