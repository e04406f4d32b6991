# SPDX-License-Identifier: GPL-3.0-or-later
# Script mode: copies the page SOURCE to OUTPUT with VERSION as the fourth field of its .TH line.
file(READ ${SOURCE} page)
string(REGEX REPLACE "(\n|^)(\\.TH +[^ ]+ +[^ ]+ +\"[^\"]*\" +)\"([^\"0-9]*[^\" 0-9])[^\"]*\""
       "\\1\\2\"\\3 ${VERSION}\"" page "${page}")
file(WRITE ${OUTPUT} "${page}")
