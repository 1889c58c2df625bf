// Rendering cost of the update dialog's view: a full render of the whole layout, a repaint after
// one item changed (the progress value, as while a job runs), and a plain copy of the back buffer
// for comparison.
//   skinview_bench [iterations]
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/StartupGuards.h"
#include "skin/ZuSkinTable.h"
#include "skin/ZuString.h"
#include "skin/ZuStyleTable.h"
#include "skin/view/CZuDialogImpl.h"

namespace {

class BenchDialog : public CZuDialogImpl<BenchDialog> {
public:
    BenchDialog() : CZuDialogImpl<BenchDialog>(1) {}
};

// Divides the tick count by the ticks per second, giving seconds from an arbitrary origin, so only
// the difference of two calls has a meaning.
double Now() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Times every step on its own and sorts the times, so that the median and the 95th percentile can
// be read by index: with 500 iterations these are elements 250 and 475. It needs at least one
// iteration, as it divides by the count and indexes the list.
template <typename Step>
void Measure(const char* name, int iterations, Step step) {
    for (int i = 0; i < 20; ++i) step(i);  // warm the caches and the image pools
    std::vector<double> times;
    times.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const double start = Now();
        // GDI may queue drawing calls, so the flush below belongs inside the timed span; without
        // it a step's cost could fall into a later one.
        step(i);
        ::GdiFlush();
        times.push_back(Now() - start);
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("%-22s iterations=%d mean_us=%.1f median_us=%.1f p95_us=%.1f\n", name, iterations,
                sum / iterations * 1e6, times[times.size() / 2] * 1e6, times[times.size() * 95 / 100] * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    // A number below 10, or text that atoi reads as 0, becomes 10.
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const qor::ScopedGdiplus gdiplus;
    ZuSkinTable::LoadSkins(60000);
    ZuStyleTable::LoadStyles(60001);
    ZuString::LoadStrings(60002);
    {
        // The inner block destroys the dialog before the GDI+ scope around it ends.
        BenchDialog dialog;
        if (!dialog.CreateFrame(nullptr)) {
            std::printf("no frame\n");
            return 1;
        }
        CZuDialogView& view = dialog.View();
        view.SetTextOf(100, L"会员特权 - 功能启用");

        HDC screen = ::GetDC(nullptr);
        HDC target = ::CreateCompatibleDC(screen);
        // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and would
        // yield another one.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 490, 325);
        HGDIOBJ old = ::SelectObject(target, bitmap);
        ::ReleaseDC(nullptr, screen);

        Measure("full_render", iterations, [&](int) {
            view.InvalidateAll();
            view.Render(target);
        });
        // The value runs from 0 to 100 and then starts again at 0, so it differs from the previous
        // one at each step.
        Measure("one_item_repaint", iterations, [&](int i) {
            view.SetIntAttributeOf(102, "value", i % 101);
            view.Render(target);
        });
        Measure("copy_back_buffer_only", iterations, [&](int) { view.Render(target); });

        ::SelectObject(target, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(target);
    }
    return 0;
}
