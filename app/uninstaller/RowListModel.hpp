#pragma once

#include <QtQml/qqmlregistration.h>

#include <QByteArrayList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "KeyedRowsModel.hpp"

namespace ZelkorPro {

/// A list model over prepared rows: each row is a map from role name to value, the role
/// names fixed when the model is made. A screen model builds the rows (all decisions in
/// C++) and hands them over whole; the view hears only of the rows that came, went or
/// changed (by key), so it keeps its scroll position and delegates. GUI thread only.
class RowListModel : public KeyedRowsModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    /// `keyRole` names the role whose value identifies a row.
    RowListModel(QByteArrayList roles, QByteArray keyRole, QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    /// No rows: the rows shown go whole, freed on a worker.
    void clear();

    using SharedRows = std::shared_ptr<const std::vector<QVariantMap>>;
    /// Rows built off the GUI thread together with what changes from the rows shown, so
    /// that the GUI thread only replays the changes.
    struct Prepared {
        std::vector<QVariantMap> rows;
        /// The rows the plan was found against; none for a model that shows no rows.
        SharedRows base;
        std::optional<Plan> plan;
        /// The same rows, shared, for the next build to compare against.
        SharedRows shared;
        /// Where each key stands in `rows`, for the few rows changed one by one since
        /// `base` was shown.
        std::shared_ptr<const QHash<QString, int>> places;
    };
    /// The rows shown with one boolean role set anew, made off the GUI thread: a bulk
    /// tick. Shown only over the rows it was made from.
    struct Reticked {
        SharedRows base;
        QByteArray role;
        std::vector<QVariantMap> rows;
        /// Runs of rows whose value flipped, [first, last].
        std::vector<std::pair<int, int>> runs;
        SharedRows shared;
    };
    /// What a build compares against: the rows shown, while nothing changed them since
    /// they were set from a prepared build; else none. GUI thread.
    SharedRows shownRows() const { return m_shown; }
    QByteArrayList roles() const { return m_roles; }
    QByteArray keyRole() const { return m_keyRole; }
    /// Any thread: the rows with the plan from `base`, for a model of these roles.
    static Prepared prepare(QList<QVariantMap> rows, SharedRows base, const QByteArrayList& roles,
                            const QByteArray& keyRole);
    /// Shows prepared rows: by their plan when it was found against the rows shown, else
    /// as setRows does.
    void setPrepared(Prepared prepared);
    /// Any thread: `base` with `role` of each row set to `value(index)`.
    static Reticked prepareRetick(SharedRows base, const QByteArray& role,
                                  const std::function<bool(std::size_t)>& value);
    /// Shows reticked rows in O(1) plus the runs that flipped, when they were made from
    /// the rows shown; else changes nothing and says so.
    bool setReticked(Reticked reticked);
    /// Sets the boolean `role` of each row to `value(index)` and tells the view of the
    /// rows that flipped only: a selection change touches nothing else.
    void retick(const QByteArray& role, const std::function<bool(std::size_t)>& value);
    /// Sets `role` of one row and tells the view of that row only. The rows shown stay
    /// what a build compares against: the change is remembered until the next build.
    void setValue(int row, const QByteArray& role, const QVariant& value);
    const std::vector<QVariantMap>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }

    /// Runs on the thread that builds, compares or reticks a whole list of rows, with
    /// its length: where the O(n) work of a list's rows happens.
    static inline std::atomic<void (*)(std::size_t rows)> wholeRowsHook{nullptr};

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QByteArrayList m_roles;
    QByteArray m_keyRole;
    void emitRole(int row, const QByteArray& role);
    std::vector<QVariantMap> m_rows;
    SharedRows m_shown;
    /// The rows and roles set one by one since `m_shown` was set: those where `m_rows`
    /// differs from it.
    std::set<std::pair<int, QByteArray>> m_edits;
};

}  // namespace ZelkorPro
