/*
 * Turns merge records into single text lines and back, and appends them to or reads them from a
 * file. Picked postings become items with amounts in integer cents, so formatting and parsing lose
 * no fractions. FormatRecord and ParseRecord must keep the same field order, since the
 * blank-separated fields carry no names.
 */
#include "tests/reliability/MergeLog.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/text/Cut.h"

namespace kvrel {

int MergeRecord::Batches() const {
    // The set collapses repeated pairs: items (7,A), (7,A), (7,B) give 2.
    std::set<std::pair<int32_t, std::string>> batches;
    for (const MovedItem& item : items) batches.insert({item.gstAcct, item.folio});
    return static_cast<int>(batches.size());
}

int64_t Cents(double amount) {
    // Rounding matters: 0.29 * 100.0 falls just below 29, and a plain cast would give 28.
    return std::llround(amount * 100.0);
}

int64_t CentsOf(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    return Cents(std::strtod(text->c_str(), nullptr));
}

std::vector<MovedItem> PickedItems(const Postings& postings) {
    std::vector<MovedItem> items;
    for (const TransItem& p : postings) {
        if (!p.Picked) continue;
        items.push_back(
            {p.Serial, p.GstAcct, kv::text::TrimRight(p.Folio), p.TransCode, Cents(p.Amount)});
    }
    return items;
}

std::string FormatRecord(const MergeRecord& r) {
    std::ostringstream os;
    // An empty folio is written as "-", because extraction by blanks would otherwise take the
    // debit for the folio and shift the rest.
    os << "M " << r.clerk << ' ' << (r.ok ? 1 : 0) << ' ' << r.kind << ' ' << r.acct << ' '
       << (r.folio.empty() ? "-" : r.folio) << ' ' << r.debitCents << ' ' << r.creditCents << ' '
       << r.items.size();
    for (const MovedItem& i : r.items)
        os << ' ' << i.serial << ':' << i.gstAcct << ':' << i.folio << ':' << i.code << ':'
           << i.cents;
    if (r.micros > 0) os << " t" << r.micros;
    std::string error = r.error;
    for (char& c : error)
        if (c == '\n' || c == '\r') c = ' ';
    os << " | " << error;
    return os.str();
}

std::optional<MergeRecord> ParseRecord(const std::string& line) {
    // The first bar ends the fields, so an error text may contain " | " itself. Without a bar the
    // whole line is parsed and the error stays empty.
    const std::size_t bar = line.find(" | ");
    std::istringstream in(line.substr(0, bar));
    std::string tag;
    MergeRecord r;
    int ok = 0;
    std::size_t count = 0;
    if (!(in >> tag >> r.clerk >> ok >> r.kind >> r.acct >> r.folio >> r.debitCents >>
          r.creditCents >> count) ||
        tag != "M")
        return std::nullopt;
    r.ok = ok == 1;
    if (r.folio == "-") r.folio.clear();
    for (std::size_t n = 0; n < count; ++n) {
        std::string word;
        if (!(in >> word)) return std::nullopt;
        MovedItem item;
        std::istringstream parts(word);
        std::string serial, acct, code, cents;
        // An empty folio between two colons still parses, as in "5:7::101:1250"; an item that
        // stops before its cents rejects the record.
        if (!std::getline(parts, serial, ':') || !std::getline(parts, acct, ':') ||
            !std::getline(parts, item.folio, ':') || !std::getline(parts, code, ':') ||
            !std::getline(parts, cents))
            return std::nullopt;
        item.serial = std::atoi(serial.c_str());
        item.gstAcct = std::atoi(acct.c_str());
        item.code = std::atoi(code.c_str());
        item.cents = std::atoll(cents.c_str());
        r.items.push_back(item);
    }
    // The time is optional: without it the extraction fails harmlessly and micros stays 0.
    if (std::string time; in >> time && time.size() > 1 && time[0] == 't')
        r.micros = std::atoll(time.c_str() + 1);
    if (bar != std::string::npos) r.error = line.substr(bar + 3);
    return r;
}

std::vector<MergeRecord> ReadRecords(const std::string& path) {
    std::vector<MergeRecord> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("M ", 0) != 0) continue;
        auto r = ParseRecord(line);
        // A damaged record stops the reading instead of being dropped silently.
        if (!r) throw std::runtime_error("unreadable merge record in " + path + ": " + line);
        records.push_back(std::move(*r));
    }
    return records;
}

void AppendRecord(const std::string& path, const MergeRecord& record) {
    std::ofstream out(path, std::ios::app);
    out << FormatRecord(record) << '\n';
    // Flushing first lets a failed write show in the stream state tested next; the destructor
    // would not report it.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace kvrel
