#pragma once

// What the app and leftover rows hold that the detail pane and the uninstall read too.

#include "AppManagerScreenModel.hpp"

#include <AppManagerKit/AppManager.hpp>

#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace ZelkorPro {

/// The source found for each icon name so far (empty: nothing draws it). GUI thread.
QHash<QString, QString>& knownIcons();

/// The icon of one app from what the list found. GUI thread.
QString iconSource(const AppManagerKit::InstalledApp& app);

/// How the application is installed, which decides how it goes: shown on its row and card.
QString kindText(const AppManagerKit::InstalledApp& app);

// The leftovers the rows show, in row order, with what the detail pane counts of them.
struct AppManagerScreenModel::LeftoverShown {
    AppManagerKit::SharedLeftoverList files;
    struct Row {
        int group = -1;
        /// The file's place in `files`; -1 on a group's row.
        int file = -1;
    };
    std::vector<Row> rows;
    struct Group {
        int row = 0;
        qint64 size = 0;
        /// Its key's kind ("kind:" groups); a group tick ticks only these.
        bool tickable = false;
    };
    std::vector<Group> groups;
    std::map<FullCleanerKit::Uuid, int> rowOf;
    /// What cannot go counts in no total: its size may hold a mounted volume's files.
    std::int64_t leftoverBytes = 0;
    qint64 items = 0, inUse = 0, choosable = 0;
    /// Held apart only because the search for AppImages stopped short of the whole home.
    qint64 beyondSearch = 0;
};

}  // namespace ZelkorPro
