#pragma once

#include <QAbstractListModel>
#include <QList>

#include <algorithm>
#include <unordered_map>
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

protected:
    /// Makes `held` equal to `next`. `key(row)` identifies a row; `changedRoles(old, now)`
    /// lists the roles whose value differs between two rows of the same key. The rows
    /// replaced or removed go to `discarded` when given, so that the caller can free them
    /// elsewhere than on the GUI thread.
    template <typename Row, typename Key, typename ChangedRoles>
    void replaceKeyedRows(std::vector<Row>& held, std::vector<Row>&& next, Key key, ChangedRoles changedRoles,
                          std::vector<Row>* discarded = nullptr) {
        using K = std::decay_t<decltype(key(next.front()))>;
        std::unordered_map<K, std::size_t> place;
        place.reserve(next.size());
        bool orderly = true;
        for (std::size_t i = 0; i < next.size() && orderly; ++i)
            orderly = place.emplace(key(next[i]), i).second;
        std::size_t kept = 0, lastPlace = 0;
        for (const Row& row : held) {
            if (!orderly) break;
            const auto it = place.find(key(row));
            if (it == place.end()) continue;
            orderly = kept == 0 || it->second > lastPlace;
            lastPlace = it->second;
            ++kept;
        }
        if (!orderly || (kept == 0 && !held.empty() && !next.empty())) {
            beginResetModel();
            if (discarded) discarded->insert(discarded->end(), std::make_move_iterator(held.begin()),
                                             std::make_move_iterator(held.end()));
            held = std::move(next);
            endResetModel();
            return;
        }
        // Rows whose key left, in runs from the end so the indexes stay right.
        for (int end = static_cast<int>(held.size()) - 1; end >= 0;) {
            if (place.count(key(held[static_cast<std::size_t>(end)]))) {
                --end;
                continue;
            }
            int first = end;
            while (first > 0 && !place.count(key(held[static_cast<std::size_t>(first - 1)]))) --first;
            beginRemoveRows({}, first, end);
            if (discarded) discarded->insert(discarded->end(), std::make_move_iterator(held.begin() + first),
                                             std::make_move_iterator(held.begin() + end + 1));
            held.erase(held.begin() + first, held.begin() + end + 1);
            endRemoveRows();
            end = first - 1;
        }
        // Now `held` is the kept rows in the order `next` has them: insert what is new
        // between them and update what stayed.
        std::size_t at = 0;
        for (std::size_t i = 0; i < next.size();) {
            if (at < held.size() && key(held[at]) == key(next[i])) {
                const QList<int> roles = changedRoles(held[at], next[i]);
                if (!roles.isEmpty()) {
                    if (discarded) discarded->push_back(std::move(held[at]));
                    held[at] = std::move(next[i]);
                    emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)), roles);
                }
                ++at;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < next.size() && !(at < held.size() && key(held[at]) == key(next[end]))) ++end;
            beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (end - i)) - 1);
            held.insert(held.begin() + static_cast<std::ptrdiff_t>(at),
                        std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                        std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
            endInsertRows();
            at += end - i;
            i = end;
        }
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
