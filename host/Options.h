// The host's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::host {

struct Options {
    bool help = false;
    bool version = false;
    bool history = false;  // call KolvisarHistory instead of KolvisarExport
    std::string library;   // empty: DefaultLibraryPath()
    std::string script;    // empty: no automation
    int32_t acct = 0;
    int32_t reg = 0;
    int32_t type = 0;
    std::string folio;  // GBK (given in UTF-8)
    std::string clerk;  // GBK (given in UTF-8)
    int64_t date = 0;   // local midnight of --date, seconds since 1970; today without --date
};

// Parses argv. On a usage error returns nullopt with *error set to one line.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);

// Local midnight of a "YYYY-MM-DD" date as seconds since 1970; nullopt for anything else,
// a day that does not exist (2023-02-30) included.
std::optional<int64_t> LocalMidnight(const std::string& date);
int64_t TodayLocalMidnight();

// The --help text: options, every script action, the dialogs' controls and the environment.
std::string HelpText();

}  // namespace kv::host
