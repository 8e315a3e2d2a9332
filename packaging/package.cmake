# `cmake --build BUILD --target package`: a Debian package of what
# packaging/CMakeLists.txt installs, its dependencies found by dpkg-shlibdeps
# (needs dpkg-dev and file).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plumatide)
set(CPACK_PACKAGE_VENDOR "The plumatide developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text written into sound, read back as a spectrum in a terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "plumatide-synth draws a line of text as sine sweeps into a WAV file; plumatide-player plays any sound and scrolls its spectrum across an 80x50 text terminal, so the text written into the sound becomes readable.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The plumatide developers")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)  # dpkg would name the build machine's
endif()
include(CPack)
