// CRecordset's copies read in the statement (QueueCopy), and the combined additions that carry
// them together with given rows of any field sets, in the order kept: one INSERT ... SELECT per
// chunk, a branch per kind of row (RecordSql.h, CombinedInsertStatement).
#include <algorithm>
#include <map>
#include <tuple>

#include "platform/db/ColumnDefaults.h"
#include "platform/db/RecordsetImpl.h"

using kv::db::Misuse;
using kv::db::Row;
using kv::db::Run;
using kv::db::Value;

void CRecordset::QueueCopy(long long sourceKey, const std::vector<std::string>& notCopied) {
    Impl& d = *impl_;
    const char* doing = "keeping a copy to add";
    d.RequireWritable(doing);
    if (d.mode != Impl::Mode::Add) throw Misuse(doing, "QueueCopy without AddNew");
    std::vector<bool> skipped(d.fields.size(), false);
    skipped[0] = true;  // the key: the copy is another row
    for (const std::string& name : notCopied) skipped[d.BoundField(name, doing)] = true;
    Impl::Queued row{d.WrittenFields(), d.Members(), sourceKey, {}};
    for (size_t i = 0; i < d.fields.size(); ++i)
        if (!skipped[i] &&
            std::find(row.written.begin(), row.written.end(), i) == row.written.end())
            row.fromSource.push_back(i);
    if (row.written.empty() && row.fromSource.empty())
        throw Misuse(doing, "a copy of no column cannot be added");
    d.queue.push_back(std::move(row));
    d.mode = Impl::Mode::None;
}

namespace {

using Queued = CRecordset::Impl::Queued;

// Rows of one branch share their kind and where each column comes from.
using BranchKey = std::tuple<bool, std::vector<size_t>, std::vector<size_t>>;

BranchKey KeyOf(const Queued& row) {
    return {row.source.has_value(), row.written, row.fromSource};
}

bool Has(const std::vector<size_t>& fields, size_t i) {
    return std::find(fields.begin(), fields.end(), i) != fields.end();
}

// The end of the chunk from `first`: at most kMaxSetRows rows, and markers within the limit
// (a row's ordinal, source key and values; each branch's one-row list at its largest).
size_t ChunkEnd(const std::vector<Queued>& queue, size_t first, size_t end, size_t fields,
                size_t limit) {
    std::map<BranchKey, bool> seen;
    size_t markers = 0, stop = first;
    while (stop < end && stop - first < CRecordset::kMaxSetRows) {
        const Queued& row = queue[stop];
        size_t cost = 1 + (row.source ? 1 : 0) + row.written.size();
        if (seen.emplace(KeyOf(row), true).second) cost += 1 + fields;
        if (stop > first && markers + cost > limit) break;
        markers += cost;
        ++stop;
    }
    return stop;
}

}  // namespace

long CRecordset::Impl::AddCombined(const std::vector<Queued>& queue, size_t first, size_t end) {
    const std::string key = kv::db::ColumnOf(fields[0].name);
    long added = 0;
    for (size_t pos = first; pos < end;) {
        const size_t stop =
            ChunkEnd(queue, pos, end, fields.size(), kv::db::MaxParameters(dialect()));
        // The statement's columns: every field a row of the chunk writes, in binding order.
        std::vector<size_t> used;
        for (size_t i = 0; i < fields.size(); ++i)
            for (size_t r = pos; r < stop; ++r)
                if (Has(queue[r].written, i) || Has(queue[r].fromSource, i)) {
                    used.push_back(i);
                    break;
                }
        // The branches, in order of their first row; their rows in the order kept.
        std::map<BranchKey, size_t> index;
        std::vector<std::vector<size_t>> members;
        for (size_t r = pos; r < stop; ++r) {
            auto [it, added_] = index.emplace(KeyOf(queue[r]), members.size());
            if (added_) members.emplace_back();
            members[it->second].push_back(r);
        }
        std::vector<kv::db::AddBranch> branches;
        bool needDefaults = false;
        for (const std::vector<size_t>& rows : members) {
            const Queued& head = queue[rows.front()];
            kv::db::AddBranch b{head.source.has_value(), rows.size(), {}};
            for (size_t i : used) {
                char from = kv::db::kFromDefault;
                if (Has(head.fromSource, i)) {
                    from = kv::db::kFromSource;
                } else if (Has(head.written, i)) {
                    // A value every row of the branch writes alike goes in once.
                    bool alike = rows.size() > 1;
                    for (size_t k = 1; k < rows.size() && alike; ++k)
                        alike = queue[rows[k]].values[i] == head.values[i];
                    from = alike ? kv::db::kFromStatement : kv::db::kFromRow;
                }
                needDefaults = needDefaults || from == kv::db::kFromDefault;
                b.from += from;
            }
            branches.push_back(std::move(b));
        }
        std::vector<std::string> columns, defaults(used.size());
        for (size_t i : used) columns.push_back(kv::db::ColumnOf(fields[i].name));
        if (needDefaults) {
            const std::vector<std::string>& declared = kv::db::ColumnDefaults(*this);
            for (size_t c = 0; c < used.size(); ++c) defaults[c] = declared[used[c]];
        }
        std::vector<Value> params;
        for (size_t b = 0; b < branches.size(); ++b) {
            const std::string& from = branches[b].from;
            for (size_t r : members[b]) {
                params.push_back(Value::Int(static_cast<long long>(r - pos)));
                if (queue[r].source) params.push_back(Value::Int(*queue[r].source));
                for (size_t c = 0; c < used.size(); ++c)
                    if (from[c] == kv::db::kFromRow)
                        params.push_back(
                            kv::db::WriteParam(fields[used[c]], queue[r].values[used[c]]));
            }
            if (from.find(kv::db::kFromStatement) == std::string::npos) continue;
            params.push_back(Value::Int(1));
            const Row& values = queue[members[b].front()].values;
            for (size_t c = 0; c < used.size(); ++c)
                if (from[c] == kv::db::kFromStatement)
                    params.push_back(kv::db::WriteParam(fields[used[c]], values[used[c]]));
        }
        Run run = Execute(texts.CombinedInsert(dialect(), table, key, columns, branches, defaults),
                          params);
        added += static_cast<long>(std::max<SQLLEN>(run.rowCount, 0));
        pos = stop;
    }
    return added;
}
