#include "OutsideText.hpp"

#include "Platform/OutsideText.hpp"

namespace ZelkorPro::OutsideText {

QString shown(std::string_view raw) { return QString::fromStdString(Platform::shownName(raw)); }

QString shown(const std::string& raw) { return shown(std::string_view(raw)); }

QString shown(const QString& text) { return shown(text.toStdString()); }

QString shown(const std::filesystem::path& path) { return shown(std::string_view(path.native())); }

QString key(const std::filesystem::path& path) { return QString::fromStdU16String(Platform::pathKey(path.native())); }

std::filesystem::path path(const QString& key) { return Platform::pathBytes(key.toStdU16String()); }

}  // namespace ZelkorPro::OutsideText
