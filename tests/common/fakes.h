#pragma once

// The fakes of the scheduler's ports that the core's tests and the widgets'
// tests share: a clock set by hand, a power-off that counts its requests
// and answers as told, and a message box that records what it would show.

#include "scheduling/ports.h"
#include "tests/common/testkit.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testkit {

struct FakeClock : scheduling::Clock {
    scheduling::TDateTime now = at(14, 5, 9, 250);
    // The next read fails once, as a broken clock would.
    bool fail = false;
    scheduling::TDateTime timeOfDay() override {
        if (fail) {
            fail = false;
            throw std::runtime_error("clock failure");
        }
        return now;
    }
};

struct FakePowerOff : scheduling::PowerOff {
    int requests = 0;
    // Answered in turn; once they run out, `outcome` (accepted unless set).
    std::deque<scheduling::PowerOffOutcome> outcomes;
    scheduling::PowerOffOutcome outcome = scheduling::PowerOffOutcome::accept();
    // Runs inside each request, as the system's own loop would.
    std::function<void()> during;
    // What a check finds; the default, Unknown, raises no doubt.
    scheduling::PowerOffReadiness readiness;
    scheduling::PowerOffOutcome request() override {
        ++requests;
        if (during) {
            during();
        }
        if (outcomes.empty()) {
            return outcome;
        }
        scheduling::PowerOffOutcome o = outcomes.front();
        outcomes.pop_front();
        return o;
    }
    scheduling::PowerOffReadiness check() override { return readiness; }
};

// The message box port, recording what it would show and what it was told
// to close; returns at once unless `whileOpen` stands for its nested loop.
struct FakeMessageBox : scheduling::MessageBox {
    std::vector<std::string> shown;
    std::vector<std::string> withdrawn;
    int open = 0;
    int mostOpen = 0;
    std::function<void()> whileOpen; // what the nested message loop runs
    void show(const std::string& text) override {
        shown.push_back(text);
        mostOpen = std::max(mostOpen, ++open);
        if (whileOpen) {
            auto run = std::move(whileOpen);
            run();
        }
        --open;
    }
    void withdraw(const std::string& text) override { withdrawn.push_back(text); }
};

} // namespace testkit
