// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The maker's addresses and the application's fixed names, in one place. The addresses are
// placeholders on the reserved .example domain until the project has a real support mailbox
// and web site: they must never reach a real third party by accident.

namespace korvane::desktop {

// The support mail: a "mailto:" URL to this mailbox with the subject below.
inline constexpr const char* kSupportMailbox = "support@korvane.example";
inline constexpr const char* kSupportMailQuery = "subject=Korvane%20X";
inline constexpr const char* kFaqPage = "https://korvane.example/faq";
inline constexpr const char* kDownloadsPage = "https://korvane.example/downloads";

// The licence line of the About box, as COPYING and the package's copyright file give it.
inline constexpr const char* kLicenceNote =
    "Free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later), "
    "with no warranty.";

// What the desktop calls the program (window title, alert boxes, the .desktop entry).
inline constexpr const char* kApplicationTitle = "Korvane X";

// The second launch finds the first through a socket of this name in the user's runtime folder.
inline constexpr const char* kInstanceSocketName = "korvane-x.socket";

// The user-defaults key of the main window's frame.
inline constexpr const char* kMainWindowFrameKey = "My Window";

// What `korvane-x --help` prints.
inline constexpr const char* kUsageText =
    "Usage: korvane-x [FILE]...\n"
    "Opens the Korvane X window with the given files and folders in its list; nothing is\n"
    "shredded until you choose Shred List. A running Korvane X takes the files instead.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The command line without windows is korvane (see korvane --help).\n";

// The program's version, as the build sets it.
const char* applicationVersion();

}  // namespace korvane::desktop
