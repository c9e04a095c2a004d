#include "PlainToolTips.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace ZelkorPro {

void makeToolTipsPlainText(QQmlEngine& engine) {
    // The shared tooltip is reached through the attached property of any item; it lives
    // with the engine, so setting its text item once covers every tooltip shown later.
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\n"
                                        "import QtQuick.Controls\n"
                                        "Item {\n"
                                        "    Component.onCompleted: {\n"
                                        "        const tip = ToolTip.toolTip\n"
                                        "        if (tip && tip.contentItem && tip.contentItem.textFormat !== undefined)\n"
                                        "            tip.contentItem.textFormat = Text.PlainText\n"
                                        // Rounded like the design system's panels rather than the style's box.
                                        "        if (tip && tip.background && tip.background.radius !== undefined)\n"
                                        "            tip.background.radius = 6\n"
                                        "    }\n"
                                        "}\n"),
                      QUrl(QStringLiteral("qrc:/zelkor/PlainToolTips.qml")));
    std::unique_ptr<QObject> probe(component.create());
}

}  // namespace ZelkorPro
