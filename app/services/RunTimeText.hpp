#pragma once

#include <QString>

#include <Platform/Sentence.hpp>

/// How sentences that Kits and platform readers write at run time (reasons, errors) meet the
/// interface: every one passes here, where the English template is translated into the
/// interface's language and its outside parts are filled in as outside text.
namespace ZelkorPro::RunTimeText {

/// `sentence` in the interface's language; a template the catalogue does not know stays English.
QString shown(const Platform::Sentence& sentence);

}  // namespace ZelkorPro::RunTimeText
