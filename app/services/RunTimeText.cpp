#include "RunTimeText.hpp"

#include "OutsideText.hpp"

#include <QCoreApplication>

namespace ZelkorPro::RunTimeText {

QString shown(const Platform::Sentence& sentence) {
    // The context lupdate gives Platform::RunTimeText::marked.
    const QString pattern = QCoreApplication::translate("Platform::RunTimeText", sentence.source.c_str());
    if (sentence.args.empty()) return pattern;
    std::vector<std::string> parts;
    parts.reserve(sentence.args.size());
    for (const std::string& arg : sentence.args) parts.push_back(OutsideText::shown(arg).toStdString());
    // One pass over the translated template, so a part holding "%2" is not filled again.
    return QString::fromStdString(Platform::Sentence::filled(pattern.toStdString(), parts));
}

QString fixed(std::string_view text) {
    return shown(Platform::Sentence(std::string(text)));
}

}  // namespace ZelkorPro::RunTimeText
