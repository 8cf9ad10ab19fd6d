// The time of day as the module writes it into the time columns.
#pragma once

#include <string>

// The current local time of day as "%2.2d:%2.2d:%2.2d" (hours 0 to 23), such as "08:05:09":
// what every time column the module writes receives.
std::string GetClockText();
