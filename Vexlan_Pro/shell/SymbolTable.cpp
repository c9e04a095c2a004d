/*
 * Maps the dotted symbol names used as keys to the icon names that stand for them. The table is
 * built on the first call, and later calls return a reference to the same rows, so callers can
 * keep it without copying.
 */
#include "SymbolTable.hpp"

namespace ZelkorPro {

const std::vector<SymbolRow>& symbolTable() {
    // Rows are sorted by key and each key occurs once; keep both when adding one. The right side
    // is not unique: three gearshape keys share "settings", and "gauge" and "speedometer" share
    // "speed", so the table cannot be reversed. Some words occur on both sides with different
    // meanings: the key "power" gives "power_settings_new", while the icon "power" belongs to
    // "powerplug", and "memory" belongs to "cpu", not to "memorychip".
    static const std::vector<SymbolRow> rows{
        {"arrow.clockwise", "refresh"},
        {"arrow.clockwise.circle.fill", "change_circle"},
        {"arrow.down.app.fill", "get_app"},
        {"arrow.down.circle", "arrow_circle_down"},
        {"arrow.down.circle.fill", "download_for_offline"},
        {"arrow.triangle.2.circlepath", "sync"},
        {"arrow.up.circle", "arrow_circle_up"},
        {"arrow.uturn.backward", "undo"},
        {"battery.100", "battery_full"},
        {"bolt.fill", "bolt"},
        {"chart.bar.fill", "bar_chart"},
        {"checkmark", "check"},
        {"checkmark.circle.fill", "check_circle"},
        {"checkmark.seal.fill", "verified"},
        {"checkmark.shield.fill", "verified_user"},
        {"chevron.right", "chevron_right"},
        {"circle.fill", "circle"},
        {"cpu", "memory"},
        {"doc.on.doc", "content_copy"},
        {"exclamationmark.triangle", "warning_amber"},
        {"exclamationmark.triangle.fill", "warning"},
        {"externaldrive", "storage"},
        {"fanblades", "toys"},
        {"folder", "folder"},
        {"gauge", "speed"},
        {"gearshape", "settings"},
        {"gearshape.2.fill", "settings"},
        {"gearshape.fill", "settings"},
        {"hammer", "construction"},
        {"info.circle", "info"},
        {"lock.shield.fill", "admin_panel_settings"},
        {"magnifyingglass", "search"},
        {"memorychip", "developer_board"},
        {"network", "lan"},
        {"play.fill", "play_arrow"},
        {"power", "power_settings_new"},
        {"powerplug", "power"},
        {"shield.lefthalf.filled", "shield"},
        {"slider.horizontal.3", "tune"},
        {"sparkles", "auto_awesome"},
        {"speedometer", "speed"},
        {"stop.fill", "stop"},
        {"thermometer", "thermostat"},
        {"trash", "delete"},
        {"trash.slash", "delete_forever"},
        {"wifi", "wifi"},
        {"xmark", "close"},
        {"xmark.circle.fill", "cancel"},
    };
    return rows;
}

}  // namespace ZelkorPro
