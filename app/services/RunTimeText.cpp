#include "RunTimeText.hpp"

#include "OutsideText.hpp"

#include <QCoreApplication>

namespace ZelkorPro::RunTimeText {

QString shown(const BaseKit::Sentence& sentence) {
    // The context lupdate gives BaseKit::RunTimeText::marked.
    // A counted sentence picks its plural form by the count and fills in "%n" itself.
    const QString pattern = sentence.count
                                ? QCoreApplication::translate("BaseKit::RunTimeText", sentence.source.c_str(), nullptr,
                                                              static_cast<int>(*sentence.count))
                                : QCoreApplication::translate("BaseKit::RunTimeText", sentence.source.c_str());
    if (sentence.args.empty()) return pattern;
    std::vector<std::string> parts;
    parts.reserve(sentence.args.size());
    for (const std::string& arg : sentence.args) parts.push_back(OutsideText::shown(arg).toStdString());
    // One pass over the translated template, so a part holding "%2" is not filled again.
    return QString::fromStdString(BaseKit::Sentence::filled(pattern.toStdString(), parts));
}

QString fixed(std::string_view text) {
    return shown(BaseKit::Sentence(std::string(text)));
}

}  // namespace ZelkorPro::RunTimeText
