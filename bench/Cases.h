// The benchmark cases. Each appends its rows to the table; a hotel is built once per backend
// and data set and shared by the cases that only read it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDb.h"
#include "bench/BenchHotel.h"
#include "bench/Report.h"

namespace kvbench {

struct Options {
    int runs = 5;  // runs per figure (the median is reported)
};

struct Hotel {
    std::unique_ptr<BenchDb> db;  // the template; runs that write take copies
    HotelFacts facts;
};

std::string DataLabel(const HotelFacts& facts);  // "10,000 postings / 500 accounts"

// Cases 1 and 2: the merge through MergeRun against the native lower bound; linearity; table
// size; psqlODBC's protocols; sqliteodbc's re-preparing.
void MergeCases(const Options& options, const Hotel& large, const Hotel& small,
                std::vector<ResultRow>& rows);

// Case 2: the same merge with TRANS and RECEIPT at 10,000 and at 1,000,000 rows.
void TableSizeCase(const Options& options, const Hotel& tenThousand, const Hotel& million,
                   std::vector<ResultRow>& rows);

// Cases 3, 4 and 5: opening the merge dialog, its grid work, and its peak memory.
void DialogCases(const Options& options, const Hotel& large, const Hotel& small,
                 std::vector<ResultRow>& rows);

// Case 6: a typical combine (40 postings of 8 accounts) from the OK command to the outcome,
// through the real dialog, against the same SQL through the db layer.
void CombineCase(const Options& options, const Hotel& typical, std::vector<ResultRow>& rows);

// Case 7: how long the UI thread is blocked (no event handled) while a merge waits for a held
// lock, a dropped network, a frozen server; each run in a child process of its own.
void StallCase(const Options& options, std::vector<ResultRow>& rows);
// The child process of case 7 (see StallCase.cpp); returns the exit status.
int StallChild(int argc, char** argv);

// One run of one piece, for profilers (valgrind --tool=callgrind, perf): the merge or its
// lower bound on a copy of the hotel (its time and CPU times as text), the dialog's opening or
// the grid work (milliseconds).
std::string ProfileMerge(const Hotel& hotel, bool native, const std::string& extra = {});
double ProfileOpen(const Hotel& hotel, bool gridWork);

// The child process of case 5 (see DialogCases.cpp); returns the exit status.
int MemoryChild(int argc, char** argv);

}  // namespace kvbench
