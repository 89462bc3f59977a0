// Delay: the wait of the update steps. It measures on a clock that never
// goes back, sleeps in short slices instead of spinning, and lets no window
// event in (the steps repaint their boxes before they wait).
#include "window/frm1.h"

#include "window/seams.h"

#include <algorithm>

namespace {
constexpr double slice = 0.01; // seconds
}

void Frm1::Delay(double seconds)
{
    const double start = seams.monotonicSeconds();
    for (;;) {
        const double left = seconds - (seams.monotonicSeconds() - start);
        if (left <= 0)
            return;
        seams.sleep(std::min(left, slice));
    }
}
