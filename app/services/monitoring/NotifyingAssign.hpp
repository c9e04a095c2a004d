#pragma once

namespace ZelkorPro {

/// Stores `value` in `field`; true when it changed. Properties notify only on change.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

/// Stores `value` in `field` and, when it changed, emits `signal` of `owner`.
template <typename T, typename Owner>
bool assign(T& field, const T& value, void (Owner::*signal)(), Owner* owner) {
    if (!assign(field, value)) return false;
    emit(owner->*signal)();
    return true;
}

}  // namespace ZelkorPro
