#pragma once

class QQmlEngine;

namespace ZelkorPro {

/// Makes the engine's shared tooltip (the one every `ToolTip.text` shows in) draw its text
/// as plain text. The style's tooltip guesses the format, so a process or file name such as
/// "<h1>BIG</h1>" would otherwise show as markup. Its box gets the design system's rounded
/// corners too. Call once per engine, after the application's style is chosen.
void makeToolTipsPlainText(QQmlEngine& engine);

}  // namespace ZelkorPro
