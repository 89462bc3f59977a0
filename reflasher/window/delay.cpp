// Delay: the wait of the update steps. It measures on a clock that never
// goes back and sleeps in short slices instead of spinning; between the
// slices the window repaints and answers the window system, while clicks,
// keys, requests to close and the keep-alive tick are kept out.
#include "window/frm1.h"

#include "window/seams.h"

#include <algorithm>

namespace {
constexpr double slice = 0.01; // seconds
}

void Frm1::Delay(double seconds)
{
    const Step step(*this);
    const double start = seams.monotonicSeconds();
    for (;;) {
        answerDesktop();
        const double left = seconds - (seams.monotonicSeconds() - start);
        if (left <= 0)
            return;
        seams.sleep(std::min(left, slice));
    }
}
