#include "tests/db/DbFixture.h"
