// The benchmark's one table: for each case its figure and its lower bound (each the median of
// several runs, measured in the same process), their ratio and the goal the ratio is held to.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kvbench {

// A steady clock's duration in milliseconds.
inline double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The median of the runs (the mean of the middle two for an even count). REQUIRES: not empty.
double Median(std::vector<double> runs);

// Runs f n times and returns the median of what it returns.
double MedianOf(int n, const std::function<double()>& f);

struct ResultRow {
    std::string id;       // "1", "1b", ...
    std::string what;     // the case
    std::string backend;  // "SQLite", "PostgreSQL", "PostgreSQL, Protocol=7.4-1"
    std::string data;     // data size
    double figure = 0;
    double bound = 0;
    std::string unit;  // "ms", "MB"
    // The goal: the ratio figure / bound at most `goal`, or, with absoluteGoal, the figure at
    // most `goal` units (the ratio is then shown for information). 0: no goal, for information.
    double goal = 0;
    bool absoluteGoal = false;
    int runs = 0;
    std::string note;  // extra facts (counts, checks)

    double Ratio() const { return bound > 0 ? figure / bound : 0; }
    bool Met() const { return absoluteGoal ? figure <= goal : Ratio() <= goal; }
    bool HasGoal() const { return goal > 0; }
};

// A row in milliseconds with a ratio goal (0: none); change the fields for other kinds.
ResultRow TimeRow(std::string id, std::string what, std::string backend, std::string data,
                  double figure, double bound, double goal, int runs, std::string note = {});

void PrintTable(std::ostream& out, const std::vector<ResultRow>& rows);

}  // namespace kvbench
