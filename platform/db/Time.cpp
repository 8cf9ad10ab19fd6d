/*
 * Converts between a count of seconds and local calendar fields, both ways through the C library
 * and the process's time zone. Each field getter converts the stored value afresh and gives 0 for
 * a time that is not set.
 */
#include "platform/db/Time.h"

#include <ctime>

namespace {

std::tm LocalParts(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;  // let the time zone rules decide, as a wall-clock value needs
    // Fields out of range carry over: day 31 of April becomes 1 May.
    value_ = static_cast<int64_t>(std::mktime(&parts));
    set_ = true;
}

std::string CTime::Format(const char* format) const {
    if (!set_) return {};
    std::tm parts = LocalParts(value_);
    char buf[256];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    size_t n = std::strftime(buf, sizeof buf, format, &parts);
    return std::string(buf, n);
}

int CTime::GetYear() const {
    return set_ ? LocalParts(value_).tm_year + 1900 : 0;
}
int CTime::GetMonth() const {
    return set_ ? LocalParts(value_).tm_mon + 1 : 0;
}
int CTime::GetDay() const {
    return set_ ? LocalParts(value_).tm_mday : 0;
}
int CTime::GetHour() const {
    return set_ ? LocalParts(value_).tm_hour : 0;
}
int CTime::GetMinute() const {
    return set_ ? LocalParts(value_).tm_min : 0;
}
int CTime::GetSecond() const {
    return set_ ? LocalParts(value_).tm_sec : 0;
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<int64_t>(std::time(nullptr)));
}
