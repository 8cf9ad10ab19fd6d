// CTime: a date and time of day in whole seconds, or "not set" (a NULL date column).
// Values are seconds since 1970-01-01 00:00 UTC; they are shown and stored as local date and
// time, as the hotel database keeps them.
#pragma once

#include <cstdint>
#include <string>

class CTime {
  public:
    CTime() = default;  // not set
    explicit CTime(int64_t secondsSince1970) : value_(secondsSince1970), set_(true) {}
    // Local date and time.
    CTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    bool IsSet() const { return set_; }
    int64_t GetTime() const { return value_; }  // 0 when not set

    // strftime of the local time; "" when not set.
    std::string Format(const char* format) const;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;

    static CTime GetCurrentTime();

    friend bool operator==(const CTime& a, const CTime& b) {
        return a.set_ == b.set_ && a.value_ == b.value_;
    }

  private:
    int64_t value_ = 0;
    bool set_ = false;
};
