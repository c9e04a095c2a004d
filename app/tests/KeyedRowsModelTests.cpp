// A list replaced by key: a new list that keeps the order of the rows it shares with the
// old one reaches the view as the rows that went, came and changed (so the view builds
// delegates only for new rows in sight); any other new list resets the model. Checked on
// the model as a view sees it, signal by signal.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <string>
#include <thread>
#include <vector>

#include "KeyedRowsModel.hpp"
#include "RowListModel.hpp"

namespace {

using namespace ZelkorPro;

struct Row {
    std::string key;
    QString text;
    bool checked = false;
};

class Rows : public KeyedRowsModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(held.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Row& row = held[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) return QString::fromStdString(row.key) + row.text;
        if (role == Qt::CheckStateRole) return row.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    void replace(std::vector<Row> next) {
        replaceKeyedRows(held, std::move(next), [](const Row& row) { return row.key; },
                         [](const Row& a, const Row& b) {
                             return a.text == b.text ? QList<int>{} : QList<int>{Qt::DisplayRole};
                         });
    }
    void tick(const std::vector<bool>& ticks) {
        retick(held, Qt::CheckStateRole, [&](std::size_t r) { return bool(ticks[r]); });
    }
    std::vector<Row> held;
};

std::vector<Row> rows(const std::string& keys, const QString& text = QStringLiteral("-")) {
    std::vector<Row> out;
    for (char key : keys) out.push_back({std::string(1, key), text});
    return out;
}

std::string shown(const Rows& model) {
    std::string out;
    for (int r = 0; r < model.rowCount(); ++r) out += model.index(r).data().toString().toStdString().substr(0, 1);
    return out;
}

}  // namespace

TEST(KeyedRows, KeptOrderBecomesInsertsRemovesAndChangesAnythingElseAReset) {
    struct Case {
        std::string before, after;
        bool reset;
        int insertRuns, removeRuns;
    };
    const std::vector<Case> cases = {
        {"", "abc", false, 1, 0},        // the first list: one insert, no reset
        {"abc", "", false, 0, 1},        // emptied: one removal
        {"abcdef", "abef", false, 0, 1}, // a run in the middle goes
        {"abef", "xabcdefy", false, 3, 0},  // runs come at the start, middle and end
        {"abcdef", "bxdy", false, 2, 3},    // both at once
        {"abc", "abc", false, 0, 0},
        {"abc", "cba", true, 0, 0},   // the kept rows changed order
        {"abc", "xyz", true, 0, 0},   // nothing kept
        {"abc", "abca", true, 0, 0},  // a key twice
    };
    for (const Case& c : cases) {
        Rows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replace(rows(c.before));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        model.replace(rows(c.after));
        EXPECT_EQ(shown(model), c.after) << c.before << " -> " << c.after;
        EXPECT_EQ(resets.size(), c.reset ? 1 : 0) << c.before << " -> " << c.after;
        EXPECT_EQ(inserts.size(), c.insertRuns) << c.before << " -> " << c.after;
        EXPECT_EQ(removes.size(), c.removeRuns) << c.before << " -> " << c.after;
    }
}

TEST(KeyedRows, AKeptRowReportsOnlyWhatChangedAndTicksOnlyTheirRole) {
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.replace(rows("abcd"));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    std::vector<Row> next = rows("abcd");
    next[2].text = QStringLiteral("new");
    model.replace(std::move(next));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(changes[0][2].value<QList<int>>(), QList<int>{Qt::DisplayRole});
    EXPECT_EQ(model.index(2).data().toString(), QStringLiteral("cnew"));

    // Ticks: one signal per run of rows that flipped, for the tick's role alone.
    changes.clear();
    model.tick({true, true, false, true});
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(changes[1][0].toModelIndex().row(), 3);
    EXPECT_EQ(changes[0][2].value<QList<int>>(), QList<int>{Qt::CheckStateRole});
    changes.clear();
    model.tick({true, true, false, true});
    EXPECT_EQ(changes.size(), 0);
}

// Rows prepared on another thread against the rows shown are replayed by their plan;
// when the rows shown changed since (a tick), they are compared again here, so the view
// ends with exactly the prepared rows either way.
TEST(KeyedRows, PreparedRowsFollowTheRowsShown) {
    ZelkorPro::RowListModel model({"key", "text", "checked"}, "key");
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto row = [](const char* key, const char* text) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("text"), QString::fromLatin1(text)},
                           {QStringLiteral("checked"), false}};
    };
    const auto texts = [&] {
        QString out;
        for (const QVariantMap& r : model.rows())
            out += r.value(QStringLiteral("key")).toString() + r.value(QStringLiteral("text")).toString() +
                   (r.value(QStringLiteral("checked")).toBool() ? QStringLiteral("+ ") : QStringLiteral(" "));
        return out;
    };
    model.setPrepared(ZelkorPro::RowListModel::prepare({row("a", "1"), row("b", "1"), row("c", "1")},
                                                       model.shownRows(), model.roles(), model.keyRole()));
    ASSERT_EQ(texts(), QStringLiteral("a1 b1 c1 "));
    ASSERT_TRUE(model.shownRows());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        inserted(&model, &QAbstractItemModel::rowsInserted),
        changed(&model, &QAbstractItemModel::dataChanged);
    ZelkorPro::RowListModel::Prepared prepared;
    std::thread([&, base = model.shownRows(), roles = model.roles(), key = model.keyRole()] {
        prepared =
            ZelkorPro::RowListModel::prepare({row("a", "1"), row("c", "2"), row("d", "1")}, base, roles, key);
    }).join();
    ASSERT_TRUE(prepared.plan);
    model.setPrepared(std::move(prepared));
    EXPECT_EQ(texts(), QStringLiteral("a1 c2 d1 "));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);

    auto stale = ZelkorPro::RowListModel::prepare({row("a", "1"), row("c", "3"), row("d", "1")},
                                                  model.shownRows(), model.roles(), model.keyRole());
    // A tick keeps the plan: the GUI thread replays it, and the row ticked since takes
    // the prepared value, the view told of it.
    model.setValue(0, "checked", true);
    EXPECT_EQ(texts(), QStringLiteral("a1+ c2 d1 "));
    ASSERT_TRUE(model.shownRows());
    resets.clear();
    changed.clear();
    model.setPrepared(std::move(stale));
    EXPECT_EQ(texts(), QStringLiteral("a1 c3 d1 "));
    EXPECT_EQ(resets.size(), 0);
    QList<int> told;
    for (const auto& signal : changed) told << signal[0].toModelIndex().row();
    EXPECT_TRUE(told.contains(0) && told.contains(1)) << told.size();
}

// A bulk tick is made on another thread over the rows shown and swapped in whole, the
// view told of each run that flipped; a row ticked one by one since is told too, and
// rows that changed since refuse it.
TEST(KeyedRows, BulkTicksMadeElsewhereSwapInWhole) {
    ZelkorPro::RowListModel model({"key", "checked"}, "key");
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<QVariantMap> rows;
    for (const char* key : {"a", "b", "c", "d", "e"})
        rows.append({{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("checked"), false}});
    model.setPrepared(ZelkorPro::RowListModel::prepare(rows, nullptr, model.roles(), model.keyRole()));
    const auto ticks = [&] {
        QString out;
        for (const QVariantMap& r : model.rows())
            out += r.value(QStringLiteral("checked")).toBool() ? u'+' : u'-';
        return out;
    };
    ZelkorPro::RowListModel::Reticked reticked;
    std::thread([&, base = model.shownRows()] {
        reticked =
            ZelkorPro::RowListModel::prepareRetick(base, "checked", [](std::size_t r) { return r != 2; });
    }).join();
    model.setValue(2, "checked", true);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged),
        resets(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(model.setReticked(std::move(reticked)));
    EXPECT_EQ(ticks(), QStringLiteral("++-++"));
    EXPECT_EQ(resets.size(), 0);
    QList<std::pair<int, int>> runs;
    for (const auto& signal : changed)
        runs.append({signal[0].toModelIndex().row(), signal[1].toModelIndex().row()});
    EXPECT_EQ(runs, (QList<std::pair<int, int>>{{0, 1}, {3, 4}, {2, 2}}));

    // Made over rows that were replaced since: refused, nothing changes.
    auto stale = ZelkorPro::RowListModel::prepareRetick(model.shownRows(), "checked",
                                                        [](std::size_t) { return false; });
    rows.removeLast();
    model.setPrepared(
        ZelkorPro::RowListModel::prepare(rows, model.shownRows(), model.roles(), model.keyRole()));
    EXPECT_FALSE(model.setReticked(std::move(stale)));
    EXPECT_EQ(model.count(), 4);
}
