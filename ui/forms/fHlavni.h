#pragma once

// The main window: the design's controls and components, each event routed
// to its handler. The schedule's state lives in these widgets (the scheduler
// keeps only what they cannot hold, see scheduling/scheduler.h). The
// components are its own; each carries its design name as its object name,
// which is how tests and accessibility tools find them.

#include "scheduling/scheduler.h"
#include "ui/components/onesecondtimer.h"
#include "ui/components/trayicon.h"
#include "ui/desktop/exceptionguard.h"
#include "ui/forms/warning.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QGroupBox;
class QMenuBar;
class QPushButton;
class QScrollArea;

namespace ui {

class Panel;
class KeyRouting;
class WindowFocus;
class RadioGroup;
class TimePicker;
class TfrmAboutBox;
class TrayBehaviour;

class TfrmHlavni : public QMainWindow,
                   private scheduling::SchedulerControls,
                   private scheduling::Warning {
    Q_OBJECT
public:
    // `box` shows the scheduler's messages and the errors of every handler;
    // the texts are made and read with `settings` until applyTimeSettings().
    TfrmHlavni(scheduling::Clock& clock, scheduling::PowerOff& powerOff,
               scheduling::MessageBox& box, const scheduling::TimeSettings& settings,
               QWidget* parent = nullptr);
    ~TfrmHlavni() override;

    void setAboutBox(TfrmAboutBox* box) { aboutBox_ = box; }

    // A schedule asked for from outside the window (the command line): as if
    // the user chose the mode, set the picker and pressed Start, so an armed
    // schedule ends and the new one starts.
    // `allowSleep`: the machine may sleep before its moment (no hold).
    void scheduleFromOutside(scheduling::Mode mode, scheduling::TDateTime time,
                             bool allowSleep = false);
    // What is set, for a later start's --status.
    scheduling::ScheduleState scheduleState() { return scheduler_.state(); }
    // A later start's --cancel: as Reset, the icon made idle, as the
    // warning's cancel; what it cancels, said before it is done.
    scheduling::ScheduleState cancelState() { return scheduler_.cancelState(); }
    void cancelSchedule();
    // A later start told that it replaces the schedule, until it confirms
    // or gives up (see scheduling::Scheduler::holdTheMoment).
    void holdTheMoment() { scheduler_.holdTheMoment(); }
    void letTheMomentGo();
    // What keeps the machine awake while armed (the scheduler asks it).
    void setSleepHold(scheduling::SleepHold* hold) { scheduler_.setSleepHold(hold); }

    // The warning a minute before the power-off (ui/forms/warning.h); on
    // unless the command line turned it off.
    void setWarningsEnabled(bool enabled) { warning_->setEnabled(enabled); }
    bool warningsEnabled() const { return warning_->enabled(); }

    // The system's time settings changed: the picker shows the new format,
    // and the panels' texts are made with them.
    void applyTimeSettings(const scheduling::TimeSettings& settings);
    // The time settings the window runs with (its scheduler keeps them).
    const scheduling::TimeSettings& timeSettings() const { return scheduler_.timeSettings(); }

    // Whether the desktop has a notification area, and the desktop's
    // notification service (ui/forms/warning.h).
    using TrayQuery = ui::TrayQuery;
    using NoticeActions = PowerOffWarning::NoticeActions;
    using Notice = PowerOffWarning::Notice;
    using WithdrawNotice = PowerOffWarning::WithdrawNotice;
    using DesktopNotice = PowerOffWarning::DesktopNotice;
    void setDesktopNotice(DesktopNotice notice) { warning_->setDesktopNotice(std::move(notice)); }
    void setTrayQuery(TrayQuery query) { trayQuery_ = std::move(query); }
    // Whether anyone can see the desktop, asked while the icon cycles
    // (ui/components/trayicon.h). Without one, always.
    void setSeenWatch(TrayIcon::SeenWatch watch) { ctiTrayIkona->setSeenWatch(std::move(watch)); }
    void setTrayWatch(TrayIcon::TrayWatch watch) { ctiTrayIkona->setTrayWatch(std::move(watch)); }
    void setTrayAvailable(std::function<bool()> available) {
        trayQuery_ = [available = std::move(available)](const std::function<void(bool)>& answer) {
            answer(available());
        };
    }

    // The design's outer size, drawn for the classic frame of a window with
    // a single fixed border at 96 dpi: 4 px on each side (a 3 px fixed frame
    // and its 1 px border) and a 19 px caption. What it means is the area
    // inside that frame (menu bar and client area, 461 × 308), where the
    // controls fit with their margins: the window keeps that area whatever
    // frame the window manager draws, and its outer size grows by the frame.
    static constexpr int kOuterWidth = 469;
    static constexpr int kOuterHeight = 335;
    static constexpr int kClassicFrameWidth = 2 * 4;
    static constexpr int kClassicFrameHeight = 2 * 4 + 19;
    static constexpr int kInnerWidth = kOuterWidth - kClassicFrameWidth;
    static constexpr int kInnerHeight = kOuterHeight - kClassicFrameHeight;

    // Handlers.
    void FormCreate();
    void btnExitClick();
    void itemProgramClick();
    void itemOprogramu1Click();
    void btnMinimalizovatClick();
    void ctiTrayIkonaClick();
    void aeObsluhaUdalostiException(const std::exception& error);

signals:
    // The main window was closed: the application is to end.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The design, area by area, in the order the class declares its components.
    void buildDesign(scheduling::Clock& clock);
    // The countdown counts the clock's awake time.
    void buildTimers(scheduling::Clock& clock);
    void buildMenu();
    void buildClientArea();
    void buildTray();
    void wireEvents();
    // Runs a scheduler handler that may disable or hide the focused control.
    void runSchedulerHandler(const std::function<void()>& handler);
    // Picture 0, no cycling, "Zhasník není aktivní": what a click on the icon shows.
    void showIconIdle();

    // SchedulerControls
    scheduling::TDateTime pickerTime() const override;
    void setPickerTime(scheduling::TDateTime value) override;
    void setPickerEnabled(bool enabled) override;
    void setPickerVisible(bool visible) override;
    void setSubstituteCaption(const std::string& caption) override;
    void setSubstituteVisible(bool visible) override;
    std::string clockCaption() const override;
    void setClockCaption(const std::string& caption) override;
    void setStartCaption(const std::string& caption) override;
    int modeIndex() const override;
    bool timerEnabled(scheduling::Mode mode) const override;
    void setTimerEnabled(scheduling::Mode mode, bool enabled) override;

    // Warning
    void oneMinuteLeft() override;
    bool warnsAtAll() const override { return warning_->enabled(); }
    void obstacleChanged(const std::string& text) override;
    // "Zhasník je spuštěn", and why it will not power off where it will not.
    QString armedHint() const;

    // The components, in the order the class declares them.
    OneSecondTimer* tmrCasovac = nullptr;
    QGroupBox* gpAktualniCas = nullptr;
    Panel* pnlAktualniCas = nullptr;
    QPushButton* btnExit = nullptr;
    QGroupBox* gbVypnout = nullptr;
    OneSecondTimer* tmrCasovac2 = nullptr;
    TimePicker* dtpVyberCas = nullptr;
    QPushButton* btnMinimalizovat = nullptr;
    QMenuBar* mmHlavniMenu = nullptr;
    QAction* itemProgram = nullptr;
    QAction* itemOprogramu1 = nullptr;
    RadioGroup* rgZpusobVypnuti = nullptr;
    OneSecondTimer* tmrCasovac3 = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnStart = nullptr;
    TrayIcon* ctiTrayIkona = nullptr;
    std::vector<QIcon> ilSeznamObrazku;
    Panel* pnlNahradniCas = nullptr;

    scheduling::MessageBox& messageBox_;
    // What stands in the armed power-off's way, as the scheduler said it.
    QString obstacle_;
    // Whether the icon shows: its own answer, which never waits on a host.
    TrayQuery trayQuery_ = [this](const std::function<void(bool)>& answer) {
        ctiTrayIkona->whenKnown(answer);
    };
    scheduling::Scheduler scheduler_;
    // The warning a minute before, with all it offers.
    std::unique_ptr<PowerOffWarning> warning_;
    ExceptionHandler aeObsluhaUdalosti;
    TfrmAboutBox* aboutBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* client_ = nullptr; // "client": what scrolls when the window is small
    // Where the focus goes (ui/desktop/focus.h).
    WindowFocus* focus_ = nullptr;
    // Alt+K, Alt+O and Enter (ui/forms/keyrouting.h).
    KeyRouting* keyRouting_ = nullptr;
    // Where Minimalizovat puts the window and how it comes back
    // (ui/forms/traybehaviour.h).
    std::unique_ptr<TrayBehaviour> trayBehaviour_;
};

inline constexpr const char* kHintNotSet = "Zhasník není nastaven";
inline constexpr const char* kHintArmed = "Zhasník je spuštěn";
inline constexpr const char* kHintIdle = "Zhasník není aktivní";

inline constexpr const char* kErrorPrefix = "Omlouvám se, v aplikaci nastala tato chyba: ";

} // namespace ui
