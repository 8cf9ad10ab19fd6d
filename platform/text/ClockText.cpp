/*
 * Reads the clock once, so that hours, minutes and seconds belong to one instant.
 */
#include "platform/text/ClockText.h"

#include <ctime>

#include "platform/text/Format.h"

std::string GetClockText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return kv::text::Format("%2.2d:%2.2d:%2.2d", local.tm_hour, local.tm_min, local.tm_sec);
}
