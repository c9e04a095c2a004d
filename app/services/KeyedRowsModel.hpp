#pragma once

#include <QAbstractListModel>
#include <QList>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZelkorPro {

/// A list model whose rows carry a key and are replaced by a newly built list: rows whose
/// key left are removed and new keys inserted where they stand, in runs; a kept row tells
/// the view only the roles that changed. A view then builds delegates only for rows that
/// came into sight and re-binds only what moved, instead of building every visible row
/// again as a reset makes it. Only when the kept rows changed their order (or a key
/// repeats) is the model reset. GUI thread only.
class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

  public:
    /// What turns one list of keyed rows into the next, found by planKeyedRows on any
    /// thread and replayed by applyKeyedRows on the GUI thread, which then neither hashes
    /// keys nor compares rows.
    struct Plan {
        /// The kept rows changed their order (or a key repeats, or nothing is kept).
        bool reset = false;
        /// Runs of held rows whose key left, [first, last], from the end.
        std::vector<std::pair<int, int>> removals;
        /// Runs of new rows, [first, end) of the next list, in order.
        std::vector<std::pair<int, int>> insertions;
        /// Kept rows whose roles changed: their place in the next list and the roles.
        std::vector<std::pair<int, QList<int>>> changed;
    };

    /// The plan that makes `held` equal to `next`. `key(row)` identifies a row;
    /// `changedRoles(old, now)` lists the roles whose value differs between two rows of
    /// the same key. Pure: any thread.
    template <typename Row, typename Key, typename ChangedRoles>
    static Plan planKeyedRows(const std::vector<Row>& held, const std::vector<Row>& next, Key key,
                              ChangedRoles changedRoles) {
        Plan plan;
        using K = std::decay_t<decltype(key(next.front()))>;
        std::unordered_map<K, std::size_t> place;
        place.reserve(next.size());
        bool orderly = true;
        for (std::size_t i = 0; i < next.size() && orderly; ++i)
            orderly = place.emplace(key(next[i]), i).second;
        std::size_t kept = 0, lastPlace = 0;
        std::vector<bool> stays(held.size(), false);
        for (std::size_t h = 0; h < held.size() && orderly; ++h) {
            const auto it = place.find(key(held[h]));
            if (it == place.end()) continue;
            orderly = kept == 0 || it->second > lastPlace;
            lastPlace = it->second;
            stays[h] = true;
            ++kept;
        }
        if (!orderly || (kept == 0 && !held.empty() && !next.empty())) {
            plan.reset = true;
            return plan;
        }
        for (int end = static_cast<int>(held.size()) - 1; end >= 0;) {
            if (stays[static_cast<std::size_t>(end)]) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !stays[static_cast<std::size_t>(first - 1)]) --first;
            plan.removals.emplace_back(first, end);
            end = first - 1;
        }
        // The kept rows, in order, are the rows of `next` that `held` had too.
        std::size_t h = 0;
        for (std::size_t i = 0; i < next.size();) {
            while (h < held.size() && !stays[h]) ++h;
            if (h < held.size() && key(held[h]) == key(next[i])) {
                QList<int> roles = changedRoles(held[h], next[i]);
                if (!roles.isEmpty()) plan.changed.emplace_back(static_cast<int>(i), std::move(roles));
                ++h;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < next.size() && !(h < held.size() && key(held[h]) == key(next[end]))) ++end;
            plan.insertions.emplace_back(static_cast<int>(i), static_cast<int>(end));
            i = end;
        }
        return plan;
    }

  protected:
    /// Makes `held` equal to `next` by `plan` (made from these two lists): rows whose key
    /// left are removed and new keys inserted where they stand, in runs; a kept row tells
    /// the view only the roles that changed. The rows replaced or removed go to
    /// `discarded` when given, so that the caller can free them elsewhere than on the GUI
    /// thread.
    template <typename Row>
    void applyKeyedRows(std::vector<Row>& held, std::vector<Row>&& next, const Plan& plan,
                        std::vector<Row>* discarded = nullptr) {
        if (plan.reset) {
            beginResetModel();
            if (discarded)
                discarded->insert(discarded->end(), std::make_move_iterator(held.begin()),
                                  std::make_move_iterator(held.end()));
            held = std::move(next);
            endResetModel();
            return;
        }
        for (const auto& [first, end] : plan.removals) {
            beginRemoveRows({}, first, end);
            if (discarded)
                discarded->insert(discarded->end(), std::make_move_iterator(held.begin() + first),
                                  std::make_move_iterator(held.begin() + end + 1));
            held.erase(held.begin() + first, held.begin() + end + 1);
            endRemoveRows();
        }
        // In the order of the next list, as a view would see them one after the other.
        auto insertion = plan.insertions.begin();
        auto change = plan.changed.begin();
        while (insertion != plan.insertions.end() || change != plan.changed.end()) {
            if (change == plan.changed.end() ||
                (insertion != plan.insertions.end() && insertion->first < change->first)) {
                const auto [first, end] = *insertion++;
                beginInsertRows({}, first, end - 1);
                held.insert(held.begin() + first, std::make_move_iterator(next.begin() + first),
                            std::make_move_iterator(next.begin() + end));
                endInsertRows();
                continue;
            }
            const auto& [at, roles] = *change++;
            const auto row = static_cast<std::size_t>(at);
            if (discarded) discarded->push_back(std::move(held[row]));
            held[row] = std::move(next[row]);
            emit dataChanged(index(at), index(at), roles);
        }
    }

    /// Makes `held` equal to `next` (planKeyedRows, then applyKeyedRows). A view then
    /// builds delegates only for rows that came into sight and re-binds only what moved,
    /// instead of building every visible row again as a reset makes it.
    template <typename Row, typename Key, typename ChangedRoles>
    void replaceKeyedRows(std::vector<Row>& held, std::vector<Row>&& next, Key key, ChangedRoles changedRoles,
                          std::vector<Row>* discarded = nullptr) {
        const Plan plan = planKeyedRows(held, next, key, changedRoles);
        applyKeyedRows(held, std::move(next), plan, discarded);
    }

    /// Sets each row's `checked` to `tick(index)` and tells the view `role` changed over
    /// each run of rows that flipped: a selection change touches nothing else.
    template <typename Row, typename Tick>
    void retick(std::vector<Row>& rows, int role, Tick tick) {
        int first = -1;
        for (int r = 0; r <= static_cast<int>(rows.size()); ++r) {
            bool flipped = false;
            if (r < static_cast<int>(rows.size())) {
                Row& row = rows[static_cast<std::size_t>(r)];
                const bool now = tick(static_cast<std::size_t>(r));
                flipped = now != row.checked;
                row.checked = now;
            }
            if (flipped && first < 0) first = r;
            if (!flipped && first >= 0) {
                emit dataChanged(index(first), index(r - 1), {role});
                first = -1;
            }
        }
    }
};

}  // namespace ZelkorPro
