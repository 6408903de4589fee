// The support library's own translation unit (its tools are headers so far).
#include "support/machine_fixture.h"
