// CRecordset's set-based writes (Recordset.h): rows kept by QueueNew added with multi-row
// INSERTs, the rows read rewritten by their keys in one UPDATE per chunk, and positioning by
// row number.
#include <algorithm>

#include "platform/db/RecordsetImpl.h"

using kv::db::Cell;
using kv::db::Misuse;
using kv::db::Row;
using kv::db::Run;
using kv::db::Value;

namespace {

// One multi-row INSERT ... VALUES of queue[first, ...), rows that write the same fields, within
// runEnd; counts the rows added and returns the end of the statement's rows.
size_t AddPlain(CRecordset::Impl& d, const std::vector<CRecordset::Impl::Queued>& queue,
                size_t first, size_t runEnd, long& added) {
    CRecordset::Impl::InsertRun chunk = d.NextInsertRun(queue, first, runEnd);
    Run run = d.Execute(d.texts.MultiInsert(d.dialect(), d.table, chunk.columns, chunk.end - first),
                        chunk.params);
    added += static_cast<long>(std::max<SQLLEN>(run.rowCount, 0));
    return chunk.end;
}

}  // namespace

void CRecordset::SetAbsolutePosition(long n) {
    Impl& d = *impl_;
    d.RequireOpen("moving to a row by number");
    d.EnsureExecuted();
    if (n < 1) throw Misuse("moving to a row by number", "row numbers start at 1");
    if (n > static_cast<long>(d.rows.size())) {
        d.mode = Impl::Mode::None;
        d.pos = static_cast<long>(d.rows.size());
        d.eof = true;
        d.bof = d.rows.empty();
        return;
    }
    d.GoTo(n - 1);
}

void CRecordset::QueueNew() {
    Impl& d = *impl_;
    d.RequireWritable("keeping a row to add");
    if (d.mode != Impl::Mode::Add) throw Misuse("keeping a row to add", "QueueNew without AddNew");
    std::vector<size_t> written = d.WrittenFields();
    Row now = d.Members();
    if (written.empty())
        throw Misuse("keeping a row to add", "a row of defaults only cannot go into a VALUES list");
    d.queue.push_back({std::move(written), std::move(now), {}, {}});
    d.mode = Impl::Mode::None;
}

size_t CRecordset::QueuedCount() const {
    return impl_->queue.size();
}

long CRecordset::WriteQueued() {
    Impl& d = *impl_;
    std::vector<Impl::Queued> queue = std::move(d.queue);
    d.queue.clear();
    d.RequireWritable("adding the rows kept");
    // A run of given rows that write the same fields goes into multi-row VALUES lists when it
    // is the whole queue or fills a statement; the rest (copies, and given rows among them or
    // of mixed field sets) into combined INSERT ... SELECT statements.
    auto plainEnd = [&queue](size_t first) {
        size_t end = first;
        while (end < queue.size() && !queue[end].source &&
               queue[end].written == queue[first].written)
            ++end;
        return end;
    };
    auto plain = [&](size_t first, size_t end) {
        return end > first && ((first == 0 && end == queue.size()) ||
                               end - first >= kv::db::RowsPerStatement(
                                                  d.dialect(), 0, queue[first].written.size()));
    };
    long added = 0;
    try {
        for (size_t first = 0, runEnd = 0; first < queue.size(); first = runEnd) {
            runEnd = plainEnd(first);
            if (!plain(first, runEnd)) {
                size_t stop = first;
                while (stop < queue.size()) {
                    const size_t next = plainEnd(stop);
                    if (plain(stop, next)) break;
                    stop = std::max(next, stop + 1);
                }
                added += d.AddCombined(queue, first, stop);
                runEnd = stop;
                continue;
            }
            for (size_t at = first; at < runEnd;) at = AddPlain(d, queue, at, runEnd, added);
        }
    } catch (...) {
        d.db().NoteFailure();
        throw;
    }
    d.addedSinceRun = d.addedSinceRun || !queue.empty();
    return added;
}

namespace {

// UPDATE ... SET `columns` = now WHERE key IN (keys) [AND each row's `unchanged` columns hold
// its values in `read`], in chunks; the rows changed.
long UpdateByKeys(CRecordset::Impl& d, const std::vector<Cell>& keys,
                  const std::vector<std::string>& columns,
                  const std::vector<std::string>& unchanged, const std::vector<Row>* read,
                  const Row& now, const char* doing) {
    std::vector<size_t> set, kept;
    std::vector<std::string> setNames, keptNames;
    for (const std::string& c : columns) {
        set.push_back(d.BoundField(c, doing));
        if (set.back() == 0 && d.self.HasGeneratedKey())
            throw Misuse(doing, "the database's number is not ours to change");
        setNames.push_back(kv::db::ColumnOf(d.fields[set.back()].name));
    }
    for (const std::string& c : unchanged) {
        kept.push_back(d.BoundField(c, doing));
        keptNames.push_back(kv::db::ColumnOf(d.fields[kept.back()].name));
    }
    if (set.empty()) throw Misuse(doing, "no column to write");
    d.mode = CRecordset::Impl::Mode::None;

    const std::string key = kv::db::ColumnOf(d.fields[0].name);
    const size_t most = kv::db::RowsPerStatement(d.dialect(), set.size(), 2 + kept.size());
    long changed = 0;
    try {
        for (size_t first = 0; first < keys.size(); first += most) {
            const size_t end = std::min(keys.size(), first + most);
            std::vector<Value> params;
            for (size_t i : set) params.push_back(kv::db::WriteParam(d.fields[i], now[i]));
            for (size_t r = first; r < end; ++r)
                params.push_back(kv::db::ToParam(d.fields[0].kind, keys[r]));
            // A column every row of the chunk read alike is compared once, not per row: the
            // same rows qualify, and the statement stays short (SQLite prepares it again at
            // each execution, at a cost that grows faster than its length).
            std::string shared;
            for (size_t k = 0; k < kept.size(); ++k) {
                shared += kv::db::ShapeOf(
                    first, end, [&](size_t r) -> const Cell& { return (*read)[r][kept[k]]; }, true);
                if (shared[k] == kv::db::kSharedValue)
                    params.push_back(
                        kv::db::ToParam(d.fields[kept[k]].kind, (*read)[first][kept[k]]));
            }
            std::vector<std::vector<bool>> nulls(end - first);
            if (shared.find(kv::db::kPerRow) != std::string::npos) {
                for (size_t r = first; r < end; ++r) {
                    const Row& row = (*read)[r];
                    params.push_back(kv::db::ToParam(d.fields[0].kind, keys[r]));
                    for (size_t k = 0; k < kept.size(); ++k) {
                        const Cell& cell = row[kept[k]];
                        const bool perRow = shared[k] == kv::db::kPerRow;
                        nulls[r - first].push_back(perRow && cell.null);
                        if (perRow && !cell.null)
                            params.push_back(kv::db::ToParam(d.fields[kept[k]].kind, cell));
                    }
                }
            }
            Run run = d.Execute(
                d.texts.KeyedUpdate(d.dialect(), d.table, setNames, key, keptNames, shared, nulls),
                params);
            changed += static_cast<long>(std::max<SQLLEN>(run.rowCount, 0));
        }
    } catch (...) {
        d.db().NoteFailure();
        throw;
    }
    return changed;
}

}  // namespace

long CRecordset::UpdateKeys(const std::vector<long long>& keys,
                            const std::vector<std::string>& columns) {
    Impl& d = *impl_;
    const char* doing = "updating rows by key";
    d.RequireWritable(doing);
    std::vector<Cell> cells;
    for (long long k : keys) cells.push_back(Cell{false, k, {}});
    return UpdateByKeys(d, cells, columns, {}, nullptr, d.Members(), doing);
}

long CRecordset::UpdateRowsRead(const std::vector<std::string>& columns,
                                const std::vector<std::string>& unchanged) {
    Impl& d = *impl_;
    const char* doing = "rewriting the rows read";
    d.RequireWritable(doing);
    // The values to write are the members as assigned; a dynaset not yet run moves onto its
    // first row when it runs, so they are taken first and put back.
    const Row now = d.Members();
    if (!d.executed) {
        d.Query();
        for (size_t i = 0; i < d.fields.size(); ++i) kv::db::WriteMember(d.fields[i], now[i]);
    }
    std::vector<Cell> keys;
    keys.reserve(d.rows.size());
    for (const Row& row : d.rows) keys.push_back(row[0]);
    return UpdateByKeys(d, keys, columns, unchanged, &d.rows, now, doing);
}
