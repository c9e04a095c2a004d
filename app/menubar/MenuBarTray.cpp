#include "MenuBarTray.hpp"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "MenuBarController.hpp"
#include "PrivacyMonitor.hpp"
#include "TrayIconImage.hpp"
#include "TrayMenuLook.hpp"
#include "TrayPanel.hpp"
#include "WindowExposure.hpp"

namespace ZelkorPro {

namespace {
MenuBarTray* g_instance = nullptr;
constexpr const char* panelUrl = "qrc:/qt/qml/ZelkorPro/MenuBarPanelWindow.qml";
}  // namespace

MenuBarTray::MenuBarTray(QQmlEngine& engine, MenuBarController& controller, PrivacyMonitor& privacy,
                         std::function<void()> openApp, QObject* parent)
    : QObject(parent), m_engine(engine), m_controller(controller), m_privacy(privacy), m_openApp(std::move(openApp)) {
    g_instance = this;
    TrayPanel::shared().notifyChanged();
    connect(&m_controller, &MenuBarController::statusChanged, this, &MenuBarTray::updateIcon);
}

MenuBarTray::~MenuBarTray() {
    if (g_instance == this) g_instance = nullptr;
    TrayPanel::shared().notifyChanged();
    if (m_panel) delete m_panel.data();
}

MenuBarTray* MenuBarTray::instance() { return g_instance; }

bool MenuBarTray::showIcon() {
    if (m_icon) return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(tr("显示面板"), this, &MenuBarTray::showPanel);
    m_menu->addAction(tr("打开主界面"), this, &MenuBarTray::openApp);
    m_menu->addSeparator();
    m_menu->addAction(tr("退出"), qApp, &QCoreApplication::quit);
    // Owned by the menu. Where the tray host draws the menu itself (StatusNotifierItem) it
    // takes only the entries and shows them in the desktop's look.
    new TrayMenuLook(*m_menu);
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePanel();
    });
    m_pictures.forgetShown();
    m_shownToolTip.clear();
    updateIcon();
    m_icon->show();
    // The icon window and its size exist only once shown, and only where the tray
    // embeds one.
    updateIcon();
    TrayPanel::shared().notifyChanged();
    return true;
}

QString MenuBarTray::toolTip() const {
    return QStringLiteral("Zelkor Pro · ") + m_controller.statusTitle().remove(QChar(0x2007));
}

int MenuBarTray::iconSize() {
    if (!m_iconWidget) {
        // Qt's X11 tray icon is a top-level widget of this name; a tray reached over
        // D-Bus has none and places the icon itself.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QSystemTrayIconSys") || widget->objectName() == QLatin1String("QSystemTrayIconSys")) {
                m_iconWidget = widget;
                // The tray may resize the icon; the picture then follows its new size.
                widget->installEventFilter(this);
                break;
            }
        }
    }
    // QSystemTrayIcon::geometry() asks the X server where the icon is, a round trip for
    // each value; the size alone is known here.
    const QRect geometry = m_iconWidget ? m_iconWidget->rect() : m_icon->geometry();
    return geometry.isValid() && geometry.height() >= 16 ? std::min(geometry.width(), geometry.height()) : 22;
}

bool MenuBarTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_iconWidget && event->type() == QEvent::Resize) updateIcon();
    return QObject::eventFilter(watched, event);
}

void MenuBarTray::updateIcon() {
    if (!m_icon) return;
    const qreal ratio = qApp->primaryScreen() ? qApp->primaryScreen()->devicePixelRatio() : 1.0;
    // One image at the size the tray gives the icon, so the tray shows it as drawn
    // instead of scaling it, and a new value costs at most one small drawing.
    if (const QIcon* icon =
            m_pictures.update(m_controller.readoutSymbol(), m_controller.statusTitle(), iconSize(), ratio))
        m_icon->setIcon(*icon);
    const QString tip = toolTip();
    if (tip != m_shownToolTip) {
        m_shownToolTip = tip;
        m_icon->setToolTip(tip);
    }
}

QQuickWindow* MenuBarTray::panel() {
    if (m_panel) return m_panel;
    QQmlComponent component(&m_engine, QUrl(QString::fromUtf8(panelUrl)));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(&m_controller)},
         {QStringLiteral("privacy"), QVariant::fromValue(&m_privacy)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning("tray panel: %s", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    WindowExposure::hideSceneWhileUnseen(window);
    connect(window, SIGNAL(openApp()), this, SLOT(openApp()));
    connect(window, SIGNAL(quitApp()), qApp, SLOT(quit()));
    m_panel = window;
    return m_panel;
}

void MenuBarTray::showPanel() {
    QQuickWindow* window = panel();
    if (!window) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QRect iconGeometry = m_icon ? m_icon->geometry() : QRect();
    const QSize size(window->width(), std::max(window->height(), 200));
    window->setGeometry(placePanel(iconGeometry, QCursor::pos(), size, available));
    window->show();
    window->raise();
    window->requestActivate();
}

void MenuBarTray::openApp() {
    if (m_openApp) m_openApp();
}

void MenuBarTray::togglePanel() {
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    showPanel();
}

}  // namespace ZelkorPro
