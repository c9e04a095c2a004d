#pragma once

#include "Defaults.hpp"

#include <Platform/UserDefaults.hpp>

#include <QTemporaryDir>

#include <filesystem>

namespace ZelkorPro::Testing {

/// A user-defaults store in a temporary folder with its Qt wrapper; gone with the object.
struct TempDefaults {
    QTemporaryDir dir;
    Platform::UserDefaults store{std::filesystem::path(dir.filePath(QStringLiteral("defaults.json")).toStdString())};
    Defaults defaults{store};
};

}  // namespace ZelkorPro::Testing
