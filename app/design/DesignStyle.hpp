#pragma once

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "MotionCurves.hpp"

namespace ZelkorPro {

/// What the design components share besides the palette: the text hierarchy colours of the
/// current appearance, the sizes of the text styles, and the motion settings (reduced motion,
/// timing curves). Follows the application palette. GUI thread only.
class DesignStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor dimmed READ dimmed NOTIFY appearanceChanged)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY appearanceChanged)
    Q_PROPERTY(QColor focusRingOnAccent READ focusRingOnAccent NOTIFY appearanceChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QVariantList easeOut READ easeOut CONSTANT)
    Q_PROPERTY(int caption2 MEMBER m_caption2 CONSTANT)
    Q_PROPERTY(int caption MEMBER m_caption CONSTANT)
    Q_PROPERTY(int subheadline MEMBER m_subheadline CONSTANT)
    Q_PROPERTY(int body MEMBER m_body CONSTANT)
    Q_PROPERTY(int headline MEMBER m_headline CONSTANT)
    Q_PROPERTY(int title3 MEMBER m_title3 CONSTANT)
    Q_PROPERTY(double symbolScale MEMBER m_symbolScale CONSTANT)

public:
    explicit DesignStyle(QObject* parent = nullptr);

    /// The text colour of the window, and the same at the opacities of secondary and
    /// tertiary text.
    QColor primary() const { return m_primary; }
    QColor secondary() const;
    QColor tertiary() const;

    /// The text and symbol colour of a control that cannot act, of a field's placeholder
    /// and of a control's secondary symbol: fainter than the primary text, yet readable at
    /// 4.5:1 on the window tinted as far as a pressed control or a card tints it.
    QColor dimmed() const;

    /// The keyboard focus ring: the accent moved toward the text colour just enough to
    /// stand out at 3:1 from every surface a ring is drawn on (the window, a card, a
    /// pressed control's backing), drawn opaque.
    QColor focusRing() const;
    /// The ring of a control filled with `fill` (translucent fills composited over the
    /// window): the focus ring where it stands out at 3:1 from that fill as well, else the
    /// text colour (or black, white in the dark appearance, where that stands out better),
    /// which does on the accent's and the status colours' fills and on the window around it.
    Q_INVOKABLE QColor focusRingOn(const QColor& fill) const;
    /// focusRingOn the accent's fill under a white title: a selected sidebar row, a
    /// prominent button.
    QColor focusRingOnAccent() const;

    /// `color` with its opacity multiplied by `opacity`, as a colour's opacity modifier does.
    Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const;

    /// The WCAG contrast ratio of two opaque colours (1 to 21).
    static double contrastRatio(const QColor& a, const QColor& b);
    /// An outline for a control drawn on `background` (translucent colours composited
    /// over `under`): `toward` mixed into the background just enough for a contrast of
    /// at least 3:1, so an empty box or ring stays visible in either appearance.
    static QColor visibleOutline(const QColor& background, const QColor& under, const QColor& toward);
    /// visibleOutline over the window colour, toward the window's text colour, and at 3:1
    /// too against a card's tint of the window and the control's backing on it.
    Q_INVOKABLE QColor outlineOn(const QColor& background) const;

    /// `color` as a text colour on `background`: unchanged when it already reads at 4.5:1
    /// or better, else mixed toward `toward` just enough to reach that (yellow on white).
    static QColor readableText(const QColor& color, const QColor& background, const QColor& toward,
                               double ratio = 4.5);
    /// readableText on the window colour, toward the window's text colour: a tinted
    /// warning or status line that stays readable in either appearance, on a card and on
    /// a badge or row tinted with the colour itself too.
    Q_INVOKABLE QColor readableOnWindow(const QColor& color) const;
    /// The same for a symbol, which needs the 3:1 of graphics: a tinted icon beside a
    /// figure keeps as much of its tint as that allows.
    Q_INVOKABLE QColor symbolOnWindow(const QColor& color) const;
    /// readableText on `background` (a translucent one composited over the window) toward
    /// the window's text colour, with room for a card under the control: a red title on a
    /// bordered button's backing in its current state.
    Q_INVOKABLE QColor readableOn(const QColor& color, const QColor& background) const;

    /// `tint` as the fill under a white title: darkened just enough for 4.5:1, so a
    /// prominent button or a highlighted menu entry stays readable in any tint.
    static QColor fillUnderWhite(const QColor& tint);
    Q_INVOKABLE QColor filled(const QColor& tint) const { return fillUnderWhite(tint); }

    /// True when the desktop asks for less motion; components then change without animating.
    bool reduceMotion() const;

    /// The ease-out curve for `easing.bezierCurve` (with `easing.type: Easing.BezierSpline`).
    QVariantList easeOut() const;
    /// A spring of `response` seconds and `dampingFraction` as a curve for `easing.bezierCurve`,
    /// settled once within `tolerance` (a share of the move) of its target.
    Q_INVOKABLE QVariantList springCurve(double response, double dampingFraction,
                                         double tolerance = MotionCurves::settleTolerance) const;
    /// How long that spring runs, in milliseconds.
    Q_INVOKABLE int springDuration(double response, double dampingFraction,
                                   double tolerance = MotionCurves::settleTolerance) const;

    /// Presses `button` (a Qt Quick Controls button) as Space does, for Enter and Return,
    /// which the style leaves alone: a checkable one toggles and reports it, then it reports
    /// the click. Nothing happens while it is disabled.
    Q_INVOKABLE void pressByKey(QObject* button) const;
    /// Whether a key press asks for a context menu: the Menu key, or Shift+F10 on keyboards
    /// without one.
    Q_INVOKABLE static bool isMenuKey(int key, int modifiers);
    /// Whether a key moves a scrolling area or a list: the arrows, Page Up and Down, Home
    /// and End.
    Q_INVOKABLE static bool isScrollKey(int key);
    /// Gives the keyboard focus to the first Tab stop inside `scope` (a dialog's content),
    /// shown as keyboard focus. False when it holds none.
    Q_INVOKABLE static bool focusFirstWithin(QQuickItem* scope);
    /// Moves the keyboard focus from the focused item to the next (`forward`) or previous
    /// Tab stop inside `scope`, going round within it, so a dialog keeps Tab to itself.
    /// False when the focus is not inside `scope`.
    Q_INVOKABLE static bool moveFocusWithin(QQuickItem* scope, bool forward);

signals:
    void appearanceChanged();
    void reduceMotionChanged();

private:
    void readPalette();

    QColor m_primary;
    bool m_dark = false;
    int m_caption2 = 10;
    int m_caption = 10;
    int m_subheadline = 11;
    int m_body = 13;
    int m_headline = 13;
    int m_title3 = 15;
    // Material Icons fill about 5/6 of their em box; a symbol at 1.2 times a text size
    // stands as tall as the text's capitals and digits.
    double m_symbolScale = 1.2;
};

}  // namespace ZelkorPro
