#pragma once

#include <BaseKit/Sentence.hpp>
#include <QString>
#include <string_view>

/// How sentences that Kits and platform readers write at run time (reasons, errors) meet the
/// interface: every one passes here, where the English template is translated into the
/// interface's language and its outside parts are filled in as outside text.
namespace ZelkorPro::RunTimeText {

/// `sentence` in the interface's language; a template the catalogue does not know stays English.
QString shown(const BaseKit::Sentence& sentence);
/// A fixed marked text of a Kit without parts (a task's or a category's name), the same way.
QString fixed(std::string_view text);

}  // namespace ZelkorPro::RunTimeText
