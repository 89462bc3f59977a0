// Seams for the end-to-end tests: FakeSeams' answers, records and date, but
// the real clock with every wait shortened by a factor. The unit really
// reboots, so the waits are kept in proportion rather than skipped.
#pragma once

#include "fake_seams.h"

#include <chrono>
#include <thread>

class ScaledSeams final : public FakeSeams {
public:
    explicit ScaledSeams(double scale) : scale_(scale) {}

    // The program's seconds: real ones, each standing for 1 / scale.
    double monotonicSeconds() override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count() / scale_;
    }
    void sleep(double seconds) override
    {
        sleeps.append(seconds);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds * scale_));
    }

private:
    double scale_;
};
