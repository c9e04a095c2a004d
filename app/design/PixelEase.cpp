#include "PixelEase.hpp"

#include <QCoreApplication>
#include <QPointF>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ZelkorPro {

namespace {
// How finely the curve is searched for the next pixel: well inside a frame.
constexpr int searchStep = 2;
// A long move passes several pixels per frame: it is set no more often than the window
// draws an animation, 60 times a second, or 30 with the software renderer, whose render
// loop drew a running animation on every other tick.
int frameInterval() {
    static const int interval = QQuickWindow::graphicsApi() == QSGRendererInterface::Software ? 32 : 16;
    return interval;
}

// The moments the later steps of every ease with a number of steps are set on, this far
// apart on the clock all eases share. A sample moves rings, bars and rows whose eases last
// different times; stepped on their own even times they drew a frame each (some eight
// frames for one sample), on these shared moments they draw the same two or three.
constexpr int sharedStepInterval = 100;

// The moments every ease steps on, one frame apart on a clock all of them share: eases
// that run at once (a sample moves several bars and rings) then step together and the
// window draws one frame for all of them, as with Qt Quick's one animation timer.
const QElapsedTimer& frameClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}
}  // namespace

// Sets every stepped ease due on a shared moment in one call, so that all of them change
// in one turn of the event loop and the window draws them in one frame. With a timer
// each, the eases of one sample fired in turns of their own on a busy machine, with the
// window drawing between them; and a sample handled across a moment's boundary split
// its eases over two moments.
class SharedEaseSteps final : public QObject {
  public:
    static SharedEaseSteps& instance() {
        if (!s_instance) s_instance = new SharedEaseSteps(QCoreApplication::instance());
        return *s_instance;
    }
    static SharedEaseSteps* existing() { return s_instance; }

    void wait(PixelEase* ease) {
        const qint64 now = frameClock().elapsed();
        // A moment still ahead is joined; otherwise the next one at least half an
        // interval away, so that a move's steps stay about an interval apart.
        if (m_moment <= now)
            m_moment = (now + sharedStepInterval / 2) / sharedStepInterval * sharedStepInterval + sharedStepInterval;
        if (std::find(m_waiting.begin(), m_waiting.end(), ease) == m_waiting.end()) m_waiting.emplace_back(ease);
        if (!m_timer.isActive()) m_timer.start(static_cast<int>(m_moment - now));
    }
    void cancel(PixelEase* ease) {
        std::erase_if(m_waiting, [ease](const QPointer<PixelEase>& waiting) { return !waiting || waiting == ease; });
        if (m_waiting.empty()) {
            m_timer.stop();
            m_moment = -1;
        }
    }

  private:
    explicit SharedEaseSteps(QObject* parent) : QObject(parent) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &SharedEaseSteps::fire);
    }
    void fire() {
        // The eases step again on the next moment, which their steps now choose afresh.
        auto due = std::exchange(m_waiting, {});
        m_moment = -1;
        for (const auto& ease : due)
            if (ease) {
                ease->m_waitsSharedStep = false;
                ease->step();
            }
    }

    static inline QPointer<SharedEaseSteps> s_instance;
    QTimer m_timer;
    qint64 m_moment = -1;
    std::vector<QPointer<PixelEase>> m_waiting;
};

PixelEase::PixelEase(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PixelEase::step);
}

void PixelEase::setDuration(int duration) {
    if (duration == m_duration) return;
    m_duration = duration;
    emit settingsChanged();
}

void PixelEase::setBezierCurve(const QVariantList& points) {
    if (points == m_bezierCurve) return;
    m_bezierCurve = points;
    m_curve = QEasingCurve(QEasingCurve::Linear);
    if (points.size() >= 6 && points.size() % 6 == 0) {
        m_curve = QEasingCurve(QEasingCurve::BezierSpline);
        for (qsizetype i = 0; i + 5 < points.size(); i += 6) {
            m_curve.addCubicBezierSegment(QPointF(points[i].toDouble(), points[i + 1].toDouble()),
                                          QPointF(points[i + 2].toDouble(), points[i + 3].toDouble()),
                                          QPointF(points[i + 4].toDouble(), points[i + 5].toDouble()));
        }
    }
    emit settingsChanged();
}

void PixelEase::setSteps(int steps) {
    steps = std::max(0, steps);
    if (steps == m_steps) return;
    m_steps = steps;
    emit settingsChanged();
}

void PixelEase::setPixelsPerUnit(double pixels) {
    if (pixels == m_pixelsPerUnit) return;
    m_pixelsPerUnit = pixels;
    emit settingsChanged();
}

long long PixelEase::pixelOf(double value) const {
    // Without a size to measure by, a thousandth of the value counts as a pixel.
    const double scale = m_pixelsPerUnit > 0 ? m_pixelsPerUnit : 1000;
    return std::llround(value * scale);
}

void PixelEase::setValue(double value) {
    if (value == m_value) return;
    m_value = value;
    emit valueChanged();
}

double PixelEase::valueAt(int elapsed) const {
    if (m_duration <= 0 || elapsed >= m_duration) return m_target;
    const double progress = m_curve.valueForProgress(std::max(0, elapsed) / static_cast<double>(m_duration));
    return m_from + (m_target - m_from) * progress;
}

int PixelEase::nextStepAfter(int after) const {
    const long long pixel = pixelOf(valueAt(after));
    for (int t = after + searchStep; t < m_duration; t += searchStep)
        if (pixelOf(valueAt(t)) != pixel) return t;
    return m_duration;
}

void PixelEase::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    if (!m_shown && running()) jumpTo(m_target);
    emit shownChanged();
}

void PixelEase::moveTo(double target) {
    if (m_duration <= 0 || !m_shown) {
        jumpTo(target);
        return;
    }
    const bool wasRunning = running();
    const int move = ++m_moves;
    m_from = m_value;
    m_target = target;
    m_clock.start();
    m_valuesSet = 0;
    // With a number of steps the first is set at once when it reaches another pixel: it
    // is drawn in the frame that draws the change that started the move (a sample's new
    // text), not in a frame of its own a step later, and the move ends a step sooner.
    m_lead = m_steps > 0 ? (m_duration + m_steps - 1) / m_steps : 0;
    if (!wasRunning) emit runningChanged();
    if (m_lead > 0 && pixelOf(valueAt(m_lead)) != pixelOf(m_value)) {
        ++m_valuesSet;
        setValue(valueAt(m_lead));
    }
    if (move != m_moves) return;
    if (m_steps > 0)
        scheduleSharedStep();
    else
        schedule(m_lead);
}

void PixelEase::jumpTo(double target) {
    const bool wasRunning = running();
    ++m_moves;
    stopWaiting();
    m_from = m_target = target;
    setValue(target);
    if (wasRunning) emit runningChanged();
}

void PixelEase::step() {
    const int elapsed = static_cast<int>(m_clock.elapsed()) + m_lead;
    const int move = m_moves;
    if (m_steps > 0) {
        // The last of its values, or the end of its time (to the nearest shared moment),
        // sets the target; between them the curve's value of the moment, when it is
        // another pixel.
        const bool last = m_valuesSet + 1 >= m_steps || elapsed >= m_duration - sharedStepInterval / 2 ||
                          pixelOf(m_value) == pixelOf(m_target);
        const double next = last ? m_target : valueAt(elapsed);
        if (pixelOf(next) != pixelOf(m_value) || last) {
            ++m_valuesSet;
            setValue(next);
        }
        if (move != m_moves) return;
        if (last) {
            emit runningChanged();
            return;
        }
        scheduleSharedStep();
        return;
    }
    if (elapsed >= m_duration) {
        setValue(m_target);
        if (move == m_moves) emit runningChanged();
        return;
    }
    setValue(valueAt(elapsed));
    if (move == m_moves) schedule(elapsed);
}

void PixelEase::scheduleSharedStep() {
    m_timer.stop();
    m_waitsSharedStep = true;
    SharedEaseSteps::instance().wait(this);
}

void PixelEase::stopWaiting() {
    m_timer.stop();
    if (!m_waitsSharedStep) return;
    m_waitsSharedStep = false;
    if (auto* steps = SharedEaseSteps::existing()) steps->cancel(this);
}

void PixelEase::schedule(int elapsed) {
    if (m_waitsSharedStep) stopWaiting();
    int next = nextStepAfter(elapsed);
    if (next >= m_duration && pixelOf(m_value) == pixelOf(m_target)) {
        // No other pixel before the end: the target is drawn as the value is now.
        m_timer.stop();
        setValue(m_target);
        emit runningChanged();
        return;
    }
    const qint64 now = frameClock().elapsed();
    const qint64 due = now + std::max(1, next - elapsed);
    const qint64 frame = (due + frameInterval() - 1) / frameInterval() * frameInterval();
    m_timer.start(static_cast<int>(frame - now));
}

}  // namespace ZelkorPro
