# Debian packages the build, the program and the tests need (sourced by run and test).
BUILD_PACKAGES=(g++ cmake make qt6-base-dev qt6-base-private-dev qt6-serialport-dev libgl-dev
                libfontconfig-dev libfreetype-dev)
RUN_PACKAGES=(fonts-wqy-microhei fonts-symbola qt6-qpa-plugins)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format)
# What scripts/package needs to build the .deb, and the checks of the installed files in CI.
PACKAGE_PACKAGES=(dpkg-dev file)
CHECK_PACKAGES=(desktop-file-utils appstream man-db)
