#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

class SharedEaseSteps;

/// An eased move of a value that is drawn in whole pixels (a bar's fill, a ring's arc):
/// `value` follows the curve `bezierCurve` (Qt's Easing.BezierSpline control points) from
/// where it stands to the target over `duration` ms, but is set only when it reaches
/// another whole pixel (`pixelsPerUnit` pixels per unit of value), at the moment the curve
/// gets there, and no more often than the window draws an animation. A Qt Quick animation sets its property
/// every 16 ms, waking the GUI thread some sixty times a second for a move of three pixels;
/// this wakes it once per pixel. While `shown` is false (bind it to the visibility of
/// what the value draws) a move is made at once, and a move under way ends on its
/// target as `shown` turns false: nothing times for a value nobody sees, and what comes
/// back into sight stands on its newest value, with no catch-up move.
/// GUI thread only.
class PixelEase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList bezierCurve READ bezierCurve WRITE setBezierCurve NOTIFY settingsChanged)
    Q_PROPERTY(double pixelsPerUnit READ pixelsPerUnit WRITE setPixelsPerUnit NOTIFY settingsChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    /// The most values one move sets, the target included (each still at a whole pixel);
    /// 0 for one per pixel. The first is set at once, the others on moments 100 ms apart
    /// that every stepped ease shares, the target on the one nearest the move's end. A
    /// live figure that eases after every sample then draws at most that many frames per
    /// sample, and the rings, bars and rows one sample moves draw them together.
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY settingsChanged)

  public:
    explicit PixelEase(QObject* parent = nullptr);

    double value() const { return m_value; }
    int duration() const { return m_duration; }
    void setDuration(int duration);
    QVariantList bezierCurve() const { return m_bezierCurve; }
    void setBezierCurve(const QVariantList& points);
    double pixelsPerUnit() const { return m_pixelsPerUnit; }
    void setPixelsPerUnit(double pixels);
    bool running() const { return m_timer.isActive() || m_waitsSharedStep; }
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    int steps() const { return m_steps; }
    void setSteps(int steps);

    /// Eases from the current value to `target` (at once when the duration is not positive).
    Q_INVOKABLE void moveTo(double target);
    /// Sets the value to `target` at once, ending a move.
    Q_INVOKABLE void jumpTo(double target);

    /// The value `elapsed` ms into the current move.
    double valueAt(int elapsed) const;
    /// The first time after `after` ms at which the current move reaches another pixel than
    /// the one `after` lies on; the duration when it reaches none before its end.
    int nextStepAfter(int after) const;

  signals:
    void valueChanged();
    void settingsChanged();
    void runningChanged();
    void shownChanged();

  private:
    friend class SharedEaseSteps;
    void step();
    /// No longer waits for a shared moment or a timer of its own.
    void stopWaiting();
    /// Waits for the next pixel of the current move, or ends it when none is left.
    void schedule(int elapsed);
    /// With a number of steps: waits for the next moment all stepped eases share.
    void scheduleSharedStep();
    void setValue(double value);
    long long pixelOf(double value) const;

    QTimer m_timer;
    QElapsedTimer m_clock;
    QEasingCurve m_curve{QEasingCurve::Linear};
    QVariantList m_bezierCurve;
    int m_duration = 200;
    int m_steps = 0;
    int m_lead = 0;  ///< ms of the move set at its start (its first step)
    int m_valuesSet = 0;  ///< values the current stepped move has set
    double m_pixelsPerUnit = 100;
    double m_value = 0;
    double m_from = 0;
    double m_target = 0;
    bool m_shown = true;
    bool m_waitsSharedStep = false;  ///< due on the shared moment of every stepped ease
    // Counts moves, so that a step whose new value started another move leaves it alone.
    int m_moves = 0;
};

}  // namespace ZelkorPro
