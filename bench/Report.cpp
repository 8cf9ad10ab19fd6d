/*
 * Reduces repeated measurements to medians and prints result rows as a Markdown table. The ratio
 * and the verdict are not stored: PrintTable asks each row for them while printing, so fields
 * changed after TimeRow still count.
 */
#include "bench/Report.h"

#include <algorithm>
#include <cstdio>

namespace kvbench {

namespace {

// The precision is chosen before rounding, so 99.96 prints as "100.0" and 100 as "100".
std::string Number(double v) {
    char buf[64];
    if (v >= 100)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (v >= 10)
        std::snprintf(buf, sizeof buf, "%.1f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// Sorts its own copy, so the caller's order survives; 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    const std::size_t n = runs.size();
    return n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
}

// n must be at least 1, since Median needs a non-empty vector.
double MedianOf(int n, const std::function<double()>& f) {
    std::vector<double> runs;
    for (int i = 0; i < n; ++i) runs.push_back(f());
    return Median(runs);
}

// absoluteGoal stays false, so goal limits figure / bound, not milliseconds.
ResultRow TimeRow(std::string id, std::string what, std::string backend, std::string data,
                  double figure, double bound, double goal, int runs, std::string note) {
    ResultRow r;
    r.id = std::move(id);
    r.what = std::move(what);
    r.backend = std::move(backend);
    r.data = std::move(data);
    r.figure = figure;
    r.bound = bound;
    r.unit = "ms";
    r.goal = goal;
    r.runs = runs;
    r.note = std::move(note);
    return r;
}

void PrintTable(std::ostream& out, const std::vector<ResultRow>& rows) {
    out << "| # | Case | Backend | Data | Figure | Lower bound | Ratio | Goal | Met | Runs | Notes "
           "|\n";
    out << "|---|---|---|---|---:|---:|---:|---|---|---:|---|\n";
    for (const ResultRow& r : rows) {
        const std::string goal = !r.HasGoal()     ? "—"
                                 : r.absoluteGoal ? "≤ " + Number(r.goal) + " " + r.unit
                                                  : "ratio ≤ " + Number(r.goal);
        // HasGoal comes first because Met would otherwise compare against a goal of 0.
        const std::string met = !r.HasGoal() ? "—" : r.Met() ? "yes" : "**no**";
        // A bound of 0 shows as ratio 0.00.
        out << "| " << r.id << " | " << r.what << " | " << r.backend << " | " << r.data << " | "
            << Number(r.figure) << " " << r.unit << " | " << Number(r.bound) << " " << r.unit
            << " | " << Number(r.Ratio()) << " | " << goal << " | " << met << " | " << r.runs
            << " | " << r.note << " |\n";
    }
}

}  // namespace kvbench
