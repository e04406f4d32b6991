// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps a test process and every program it starts off the machine's own volumes.

#include <string>

namespace korvane::test {

// Called first in a test program's main, before any thread exists. As root it moves the
// process into a mount namespace of its own in which every volume of the machine is
// read-only but its temporary folders ($TMPDIR and /tmp, where the tests keep their folders),
// and makes a fresh folder there that becomes $TMPDIR and GoogleTest's TEST_TMPDIR (and holds
// $XDG_RUNTIME_DIR) for the tests, removed when the program ends. So what a test mounts is
// seen only by it and the programs it starts, and neither the tests nor those programs (the
// start-up clean-up of fill folders walks every volume it is offered; a temporary folder is not
// a volume) can change the machine's volumes. As anyone else it does nothing: such a user has
// no mount namespace of their own to make, and can change only what they own. Answers "" when
// it worked or had nothing to do, else why not.
std::string isolateTestProcess();

}  // namespace korvane::test
