// CRecordset's writes of many rows that each carry their own values (Recordset.h): the keys of
// a multi-row addition (WriteQueuedKeys), and rows changed one by one written together
// (QueueRowUpdate, QueueKeyUpdate, UpdateQueued).
//
// Per-row values travel in a list typed as the table's columns (TypedValues) joined on the key,
// never as markers in a CASE or a long OR list: SQLite's cost of preparing those grows with the
// square of their markers, and it prepares every statement again at each execution.
#include <algorithm>
#include <set>
#include <utility>

#include "platform/db/RecordsetImpl.h"

using kv::db::Cell;
using kv::db::Misuse;
using kv::db::Row;
using kv::db::Run;
using kv::db::Value;

namespace {

// The fields `columns` names, never the key the database numbers.
std::vector<size_t> FieldsNamed(const CRecordset::Impl& d, const std::vector<std::string>& columns,
                                const char* doing) {
    std::vector<size_t> out;
    for (const std::string& c : columns) {
        out.push_back(d.BoundField(c, doing));
        if (out.back() == 0 && d.self.HasGeneratedKey())
            throw Misuse(doing, "the database's number is not ours to change");
    }
    return out;
}

// A key as a set member, to keep one statement from naming a row twice.
std::pair<long long, std::string> KeyOf(const Cell& key) {
    return {key.null ? 0 : key.integer, key.null ? std::string("\1") : key.text};
}

// The keys the database gave the `rows` rows that run's INSERT added, ascending (the order it
// numbered them in); empty unless there is one positive key per row.
std::vector<long long> AddedKeys(CRecordset::Impl& d, Run& run, size_t rows) {
    const long long count = static_cast<long long>(rows);
    std::vector<long long> keys;
    if (d.dialect() == CDatabase::Dialect::SQLite) {
        // The rows of one statement are numbered one after the other, the last one's key being
        // the connection's last addition (no other connection writes during a statement).
        const std::string last = kv::db::LastKeyQuery(d.dialect());
        Run ask = d.Execute(last, {});
        long long lastKey = 0;
        try {
            if (run.rowCount != count || !kv::db::FetchKey(ask.lease.target(), lastKey, last) ||
                lastKey < count)
                return {};
        } catch (...) {
            ask.lease.Discard();
            throw;
        }
        for (long long k = lastKey - count + 1; k <= lastKey; ++k) keys.push_back(k);
        return keys;
    }
    std::vector<Row> returned;
    try {
        kv::db::FetchAll(run.lease.target(), {{d.fields[0].kind, 0}}, nullptr, returned,
                         run.lease.sql());
    } catch (...) {
        run.lease.Discard();
        throw;
    }
    for (const Row& row : returned) {
        if (row.at(0).null || row[0].integer <= 0) return {};
        keys.push_back(row[0].integer);
    }
    // RETURNING and OUTPUT promise no order of their rows.
    std::sort(keys.begin(), keys.end());
    return keys.size() == rows ? keys : std::vector<long long>();
}

}  // namespace

CRecordset::Impl::InsertRun CRecordset::Impl::NextInsertRun(const std::vector<Queued>& kept,
                                                            size_t first, size_t end) const {
    const std::vector<size_t>& written = kept[first].written;
    const size_t most = kv::db::RowsPerStatement(dialect(), 0, written.size());
    InsertRun run{first + 1, {}, {}};
    while (run.end < end && run.end - first < most && kept[run.end].written == written) ++run.end;
    for (size_t i : written) run.columns.push_back(kv::db::ColumnOf(fields[i].name));
    run.params.reserve((run.end - first) * written.size());
    for (size_t r = first; r < run.end; ++r)
        for (size_t i : written)
            run.params.push_back(kv::db::WriteParam(fields[i], kept[r].values[i]));
    return run;
}

std::vector<long long> CRecordset::WriteQueuedKeys() {
    Impl& d = *impl_;
    const char* doing = "adding the rows kept and reading their keys";
    std::vector<Impl::Queued> queue = std::move(d.queue);
    d.queue.clear();
    d.RequireWritable(doing);
    if (!HasGeneratedKey()) throw Misuse(doing, "the record class has no key the database numbers");
    for (const Impl::Queued& row : queue)
        if (row.source) throw Misuse(doing, "a copy's key is not read back");
    const std::string key = kv::db::ColumnOf(d.fields[0].name);
    std::vector<long long> keys;
    keys.reserve(queue.size());
    d.addedSinceRun = d.addedSinceRun || !queue.empty();
    try {
        for (size_t first = 0; first < queue.size();) {
            Impl::InsertRun chunk = d.NextInsertRun(queue, first, queue.size());
            const size_t rows = chunk.end - first;
            Run run =
                d.Execute(d.texts.MultiInsertKeys(d.dialect(), d.table, chunk.columns, rows, key),
                          chunk.params);
            const std::vector<long long> got = AddedKeys(d, run, rows);
            // Keys that cannot be matched to the rows: the caller sees fewer keys than rows.
            if (got.empty()) break;
            keys.insert(keys.end(), got.begin(), got.end());
            first = chunk.end;
        }
    } catch (...) {
        d.db().NoteFailure();
        throw;
    }
    return keys;
}

void CRecordset::QueueRowUpdate(const std::vector<std::string>& columns) {
    Impl& d = *impl_;
    const char* doing = "keeping a row to rewrite";
    d.RequireWritable(doing);
    if (!d.HasCurrent() || d.mode == Impl::Mode::Add)
        throw Misuse(doing, "no current row of the rows read");
    if (columns.empty() && d.mode != Impl::Mode::Edit)
        throw Misuse(doing, "QueueRowUpdate without columns needs Edit");
    Impl::QueuedUpdate kept;
    kept.written = columns.empty() ? d.WrittenFields() : FieldsNamed(d, columns, doing);
    kept.values = d.Members();
    kept.asRead = d.rows[d.pos];
    // The row's key as read: an Edit may be changing the key column itself.
    kept.key = d.mode == Impl::Mode::Edit ? d.aside[0] : d.rows[d.pos][0];
    d.updates.push_back(std::move(kept));
    d.mode = Impl::Mode::None;
}

void CRecordset::QueueKeyUpdate(long long key, const std::vector<std::string>& columns) {
    Impl& d = *impl_;
    const char* doing = "keeping a row to rewrite by key";
    d.RequireWritable(doing);
    if (columns.empty()) throw Misuse(doing, "no column to write");
    Impl::QueuedUpdate kept;
    kept.written = FieldsNamed(d, columns, doing);
    kept.values = d.Members();
    kept.key = Cell{false, key, {}};
    d.updates.push_back(std::move(kept));
}

size_t CRecordset::QueuedUpdateCount() const {
    return impl_->updates.size();
}

long CRecordset::UpdateQueued(const std::vector<std::string>& unchanged) {
    Impl& d = *impl_;
    const char* doing = "writing the rows kept to rewrite";
    std::vector<Impl::QueuedUpdate> queue = std::move(d.updates);
    d.updates.clear();
    d.RequireWritable(doing);
    std::vector<size_t> checked;
    std::vector<std::string> checkNames;
    for (const std::string& c : unchanged) {
        checked.push_back(d.BoundField(c, doing));
        checkNames.push_back(kv::db::ColumnOf(d.fields[checked.back()].name));
    }
    const std::string key = kv::db::ColumnOf(d.fields[0].name);
    const auto keyKind = d.fields[0].kind;
    long changed = 0;
    try {
        for (size_t first = 0; first < queue.size();) {
            const Impl::QueuedUpdate& head = queue[first];
            if (head.written.empty()) {  // an Edit that changed nothing
                ++changed;
                ++first;
                continue;
            }
            const bool read = head.asRead.has_value();
            const std::vector<size_t>& written = head.written;
            const std::vector<size_t> checks = read ? checked : std::vector<size_t>();
            const size_t most =
                kv::db::RowsPerStatement(d.dialect(), 0, 1 + written.size() + checks.size());
            // Rows of the same kind writing the same columns; a key met again starts a new
            // statement, so that the later values win as they would row by row.
            std::set<std::pair<long long, std::string>> seen = {KeyOf(head.key)};
            size_t end = first + 1;
            while (end < queue.size() && end - first < most && queue[end].written == written &&
                   queue[end].asRead.has_value() == read &&
                   seen.insert(KeyOf(queue[end].key)).second)
                ++end;

            std::string setShape, checkShape;
            for (size_t i : written)
                setShape += kv::db::ShapeOf(
                    first, end, [&](size_t r) -> const Cell& { return queue[r].values[i]; }, false);
            for (size_t k : checks)
                checkShape += kv::db::ShapeOf(
                    first, end, [&](size_t r) -> const Cell& { return (*queue[r].asRead)[k]; },
                    true);
            const bool list = setShape.find(kv::db::kPerRow) != std::string::npos ||
                              checkShape.find(kv::db::kPerRow) != std::string::npos;
            // Joined on a list, every re-check comes from the list too: a condition of the
            // table's own against a constant makes SQLite build a Bloom filter of the whole
            // table for the join, reading every row of it at each statement.
            if (list) checkShape.assign(checkShape.size(), kv::db::kPerRow);

            std::vector<Value> params;
            for (size_t j = 0; j < written.size(); ++j)
                if (setShape[j] == kv::db::kSharedValue)
                    params.push_back(
                        kv::db::WriteParam(d.fields[written[j]], head.values[written[j]]));
            for (size_t r = first; r < end; ++r) {
                params.push_back(kv::db::ToParam(keyKind, queue[r].key));
                if (!list) continue;
                for (size_t j = 0; j < written.size(); ++j)
                    if (setShape[j] == kv::db::kPerRow)
                        params.push_back(
                            kv::db::WriteParam(d.fields[written[j]], queue[r].values[written[j]]));
                for (size_t k = 0; k < checks.size(); ++k)
                    if (checkShape[k] == kv::db::kPerRow)
                        params.push_back(kv::db::ToParam(d.fields[checks[k]].kind,
                                                         (*queue[r].asRead)[checks[k]]));
            }
            for (size_t k = 0; k < checks.size(); ++k)
                if (checkShape[k] == kv::db::kSharedValue)
                    params.push_back(
                        kv::db::ToParam(d.fields[checks[k]].kind, (*head.asRead)[checks[k]]));

            std::vector<std::string> setNames;
            for (size_t i : written) setNames.push_back(kv::db::ColumnOf(d.fields[i].name));
            const std::vector<std::string> checkedNames =
                read ? checkNames : std::vector<std::string>();
            Run run = d.Execute(d.texts.QueuedUpdate(d.dialect(), d.table, key, setNames, setShape,
                                                     checkedNames, checkShape, end - first),
                                params);
            changed += static_cast<long>(std::max<SQLLEN>(run.rowCount, 0));
            first = end;
        }
    } catch (...) {
        d.db().NoteFailure();
        throw;
    }
    return changed;
}
