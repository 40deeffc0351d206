/*
 * Both types wrap one signed 64-bit microsecond count, so arithmetic and comparison are plain
 * integer operations. Subtracting two points gives an interval, and an interval shifts a point;
 * calendar fields are worked out only on request.
 */
#pragma once
// Calendar time of the decoder: microseconds since 0001-01-01 00:00:00 UTC
// of the proleptic Gregorian calendar, without leap seconds.

#include <cstdint>
#include <string>

class TimeInterval {
public:
    constexpr TimeInterval() = default;
    // Explicit, so a bare number cannot pass for a duration without naming the type.
    constexpr explicit TimeInterval(int64_t microseconds) : m_us(microseconds) {}

    constexpr int64_t microseconds() const { return m_us; }
    double seconds() const { return static_cast<double>(m_us) / 1e6; }

    constexpr TimeInterval operator+(TimeInterval o) const { return TimeInterval(m_us + o.m_us); }
    constexpr TimeInterval operator-(TimeInterval o) const { return TimeInterval(m_us - o.m_us); }
    // Compares the only member, m_us, and also supplies equality.
    constexpr auto operator<=>(const TimeInterval&) const = default;

private:
    int64_t m_us = 0;
};

class TimePoint {
public:
    struct Fields {
        int year, month, day, hour, minute, second, microsecond;
    };

    // A default point is tick 0, the start of 0001-01-01, and not a separate invalid state.
    constexpr TimePoint() = default;
    constexpr explicit TimePoint(int64_t ticks) : m_us(ticks) {}
    // Parts are not range-checked but summed, so hour 24 means midnight of the next day.
    TimePoint(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              int microsecond = 0);

    static TimePoint nowUtc();  // system clock, whole seconds

    constexpr int64_t ticks() const { return m_us; }  // microseconds since 0001-01-01
    Fields fields() const;
    // Each of these accessors repeats the whole calendar breakdown; call fields() once when
    // several parts are needed.
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int microsecond() const { return fields().microsecond; }
    int dayOfYear() const;  // 1 for 1 January

    // Adds hours * 3 600 000 000 microseconds, truncated toward zero.
    TimePoint addHours(double hours) const;

    constexpr TimePoint operator+(TimeInterval d) const { return TimePoint(m_us + d.microseconds()); }
    constexpr TimePoint operator-(TimeInterval d) const { return TimePoint(m_us - d.microseconds()); }
    constexpr TimeInterval operator-(TimePoint o) const { return TimeInterval(m_us - o.m_us); }
    constexpr auto operator<=>(const TimePoint&) const = default;

    static bool isLeapYear(int year);
    static int64_t daysFromCivil(int year, int month, int day);  // days since 0001-01-01

private:
    int64_t m_us = 0;
};
