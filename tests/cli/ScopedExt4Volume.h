#pragma once
// The ext4 volume fixture lives with the shared test support; core tests use it too.
#include "support/ScopedExt4Volume.h"
