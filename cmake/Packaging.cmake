# The Debian package: `cpack -G DEB` in a Release build (scripts/package.sh). Library dependencies
# are computed by dpkg-shlibdeps; the database drivers are plugins Qt loads at run time, which no
# linker sees, so they are named here.
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "${ORVANE_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORVANE_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lock-based version control and work-group manager for small teams")
set(CPACK_PACKAGE_DESCRIPTION "Orvane keeps a small team's files in one shared place: a member checks
a file out to work on it and nobody else can change it until it is
checked in again. The shared data lives in a SQLite file in a shared
directory or in a PostgreSQL database. The package holds the desktop
program orvane and the command line orvane-cli.")
set(CPACK_STRIP_FILES ON)
# Installs under DESTDIR with the final prefix, which the orvane(1) page names, whatever prefix
# the build was configured with.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
