# Who publishes Orvane and on which terms: the one place for the names that go into the package,
# the launcher and metainfo file names, the changelog, the copyright file and the man pages.
set(ORVANE_APP_ID org.orvane.Orvane) # reverse-DNS: launcher, metainfo and the window's desktop file
set(ORVANE_VENDOR "The Orvane developers")
set(ORVANE_MAINTAINER "${ORVANE_VENDOR} <dev@orvane.org>")
set(ORVANE_HOMEPAGE "https://orvane.org/")
set(ORVANE_COPYRIGHT "2026 ${ORVANE_VENDOR}")
set(ORVANE_LICENSE LicenseRef-proprietary) # an SPDX expression
set(ORVANE_LICENSE_TEXT "All rights reserved. Redistribution within the licensee's team only.")
