// One new tray picture, as the tray draws it when the readout's value changed (every
// few ticks with the window closed): the kept renderer (fonts and plate kept, the value's
// size from one measurement or a checked guess) beside the same picture drawn afresh
// and beside the search it replaced (a fresh font for each half-pixel step). Fresh fonts
// here still find their engines in Qt's font cache, which the application's cache timer
// empties between two values 5 s apart, so the two fresh figures are the lower bounds of
// what they cost in the application. Goal: the kept renderer well under 100 us.
// The hand-over beside it: a new value drawn into a kept canvas and its icon painted
// into an icon-sized window image as the tray's icon window does, beside the former
// way (a new image, a pixmap copied from it, a new icon, painted through Qt's pixmap
// cache).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <vector>

#include "SteppedTrayIcon.hpp"
#include "TrayIconImage.hpp"
#include "ZelkorApp.hpp"

using namespace ZelkorPro;

namespace {

// A CPU share that moves every tick, or a download rate that must shrink on a 22 px plate.
std::vector<QString> values(bool rates) {
    std::vector<QString> list;
    for (int i = 0; i < 64; ++i)
        list.push_back(rates ? QString::number(100 + i * 13) + QStringLiteral(".5K/s") : QString::number(i) + '%');
    return list;
}

template <typename Draw>
void drawValues(benchmark::State& state, Draw draw) {
    const bool rates = state.range(0) != 0;
    const int size = rates ? 22 : 36;
    const QString symbol = rates ? QStringLiteral("arrow.down") : QStringLiteral("cpu");
    const auto texts = values(rates);
    std::size_t next = 0;
    for (auto _ : state) {
        const QImage& image = draw(symbol, texts[next++ % texts.size()], size);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(rates ? "rate on 22 px" : "percentage on 36 px");
}

void keptRenderer(benchmark::State& state) {
    TrayIconRenderer renderer;
    drawValues(state, [&](const QString& symbol, const QString& value, int size) {
        return renderer.render(symbol, value, size, 1.0);
    });
}

void keptCanvas(benchmark::State& state) {
    TrayIconRenderer renderer;
    TrayIconCanvas canvas;
    drawValues(state, [&](const QString& symbol, const QString& value, int size) -> const QImage& {
        renderer.render(canvas, symbol, value, size, 1.0);
        return canvas.image();
    });
}

// The tray's side: the picture of each new value handed to an icon and painted into the
// docked icon's window (its backing store is an image of the icon's size).
template <typename Hand>
void handOver(benchmark::State& state, Hand hand) {
    const int size = 22;
    const auto texts = values(false);
    QImage window(size, size, QImage::Format_ARGB32_Premultiplied);
    std::size_t next = 0;
    for (auto _ : state) {
        const QIcon& icon = hand(texts[next++ % texts.size()], size);
        QPainter painter(&window);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(window.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        icon.paint(&painter, window.rect());
    }
    benchmark::DoNotOptimize(window.constBits());
}

void handOverKeptCanvas(benchmark::State& state) {
    TrayIconPictures pictures(2);  // every value new: each one drawn into a reused canvas
    handOver(state, [&](const QString& value, int size) -> const QIcon& {
        return *pictures.update(QStringLiteral("cpu"), value, size, 1.0);
    });
}

void handOverNewPixmapIcon(benchmark::State& state) {
    TrayIconRenderer renderer;
    QIcon icon;
    handOver(state, [&](const QString& value, int size) -> const QIcon& {
        icon = QIcon(QPixmap::fromImage(renderer.render(QStringLiteral("cpu"), value, size, 1.0)));
        return icon;
    });
}

void freshRenderer(benchmark::State& state) {
    drawValues(state, [](const QString& symbol, const QString& value, int size) {
        return renderTrayIcon(symbol, value, size, 1.0);
    });
}

void steppedFreshFonts(benchmark::State& state) {
    drawValues(state, [](const QString& symbol, const QString& value, int size) {
        return steppedTrayIcon(symbol, value, size, 1.0);
    });
}

}  // namespace

BENCHMARK(keptRenderer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(keptCanvas)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(handOverKeptCanvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(handOverNewPixmapIcon)->Unit(benchmark::kMicrosecond);
BENCHMARK(freshRenderer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(steppedFreshFonts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ZelkorApp::configureAppearance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
