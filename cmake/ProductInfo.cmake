# Who publishes Orvane and on which terms: the one place for the names that go into the package,
# the launcher and metainfo file names, the changelog, the copyright file and the man pages.
set(ORVANE_APP_ID org.orvane.Orvane) # reverse-DNS: launcher, metainfo and the window's desktop file
set(ORVANE_VENDOR "The Orvane developers")
set(ORVANE_MAINTAINER "${ORVANE_VENDOR} <dev@orvane.org>")
set(ORVANE_HOMEPAGE "https://orvane.org/")
set(ORVANE_COPYRIGHT "2026 ${ORVANE_VENDOR}")
set(ORVANE_LICENSE GPL-3.0-or-later) # an SPDX expression; the text is COPYING at the root
set(ORVANE_LICENSE_TEXT "This program is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 3 of the License, or (at your option) any later version. It comes with no warranty. On Debian systems the full text of the licence is in /usr/share/common-licenses/GPL-3.")
# One line for --version and the About box.
set(ORVANE_LICENSE_NOTICE "Free software under ${ORVANE_LICENSE}, with no warranty: see the GNU General Public License.")
