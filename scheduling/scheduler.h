#pragma once

// The behaviour of the main window's handlers. The state lives in the window's
// controls, reached through SchedulerControls; the scheduler keeps only what
// the clock panel showed last.

#include "datetime.h"
#include "ports.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace scheduling {

inline constexpr const char* kCaptionStart = "&Start";
inline constexpr const char* kCaptionPause = "&Pauza";
inline constexpr const char* kCaptionContinue = "P&okračovat";
inline constexpr const char* kZeroCaption = "0:00:00";
inline constexpr const char* kSetTimePrompt = "Nastavte čas vypnutí!";
inline constexpr const char* kShutdownFailedPrefix = "Shutdown failed with ";

inline constexpr int kModeClockTime = 0; // "Vypnout v ..."
inline constexpr int kModeCountdown = 1; // "Vypnout za ... hodin ... minut"

enum class SchedulingTimer {
    Countdown, // tmrCasovac2
    ClockTime, // tmrCasovac3
};

// The controls the handlers read and write; the main window implements it
// with its widgets.
class SchedulerControls {
public:
    virtual ~SchedulerControls() = default;

    // dtpVyberCas: its Time goes through the picker's time store.
    virtual TDateTime pickerTime() const = 0;
    virtual void setPickerTime(TDateTime value) = 0;
    virtual void setPickerEnabled(bool enabled) = 0;
    virtual void setPickerVisible(bool visible) = 0;

    // pnlNahradniCas
    virtual void setSubstituteCaption(const std::string& caption) = 0;
    virtual void setSubstituteVisible(bool visible) = 0;

    // pnlAktualniCas
    virtual std::string clockCaption() const = 0;
    virtual void setClockCaption(const std::string& caption) = 0;

    // btnStart
    virtual void setStartCaption(const std::string& caption) = 0;

    // rgZpusobVypnuti's ItemIndex
    virtual int modeIndex() const = 0;

    // tmrCasovac2 and tmrCasovac3; enabling throws EOutOfResources when no
    // timer can be had.
    virtual bool timerEnabled(SchedulingTimer timer) const = 0;
    virtual void setTimerEnabled(SchedulingTimer timer, bool enabled) = 0;
};

class Scheduler {
public:
    Scheduler(SchedulerControls& controls, Clock& clock, PowerOff& powerOff, MessageBox& box)
        : controls_(controls), clock_(clock), powerOff_(powerOff), box_(box) {}

    void FormCreate();
    void tmrCasovacTimer();
    void PriradCas();
    void rgZpusobVypnutiClick();
    void btnStartClick();
    void btnResetClick();
    void tmrCasovac2Timer();
    void tmrCasovac3Timer();
    void VypniPocitac();

    bool armed() const;
    const std::string& lastClockText() const { return lastClockText_; }

private:
    bool setTimeIsZero() const;
    // Disables whichever scheduling timer is enabled, the countdown's first.
    void disarm();
    void showClock(TDateTime now);

    SchedulerControls& controls_;
    Clock& clock_;
    PowerOff& powerOff_;
    MessageBox& box_;

    std::string lastClockText_;
    // Second of the day shown on the clock panel, and the one the previous
    // clock-time check saw.
    std::optional<std::int64_t> shownSecond_;
    std::optional<std::int64_t> previousCheckSecond_;
    // One power-off request at a time: another falls due only once the
    // system answered this one.
    bool powerOffPending_ = false;
    // An answer that arrives after the scheduler is gone finds nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace scheduling
