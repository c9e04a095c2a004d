// One new tray picture, as the tray draws it when the readout's value changed (every
// few ticks with the window closed): the kept renderer (fonts and plate kept, the value's
// size from one measurement or a checked guess) beside the same picture drawn afresh
// and beside the search it replaced (a fresh font for each half-pixel step). Fresh fonts
// here still find their engines in Qt's font cache, which the application's cache timer
// empties between two values 5 s apart, so the two fresh figures are the lower bounds of
// what they cost in the application. Goal: the kept renderer well under 100 us.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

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
        QImage image = draw(symbol, texts[next++ % texts.size()], size);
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
