#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// Holds the GoButtonState enumeration so that QML sees it as `GoButtonState.Idle` and so on.
namespace GoButtonStateEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(GoButtonState)

/// What the round start button shows: "GO" before the first run, a stop symbol while a run
/// is under way, "AGAIN" after a run.
enum class GoButtonState { Idle = 0, Running, Again };
Q_ENUM_NS(GoButtonState)
}  // namespace GoButtonStateEnum

using GoButtonState = GoButtonStateEnum::GoButtonState;

}  // namespace ZelkorPro
