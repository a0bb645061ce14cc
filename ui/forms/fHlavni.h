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
#include "ui/forms/warningwindow.h"

#include <QMainWindow>
#include <QPointer>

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
    void scheduleFromOutside(int mode, scheduling::TDateTime time, bool allowSleep = false);
    // What is set, for a later start's --status.
    scheduling::ScheduleState scheduleState() { return scheduler_.state(); }
    // A later start's --cancel: as Reset, the icon made idle, as the
    // warning's cancel; what it cancels, said before it is done.
    scheduling::ScheduleState cancelState() { return scheduler_.cancelState(); }
    void cancelSchedule();
    // What keeps the machine awake while armed (the scheduler asks it).
    void setSleepHold(scheduling::SleepHold* hold) { scheduler_.setSleepHold(hold); }

    // The warning a minute before the power-off; on unless the command line
    // turned it off.
    void setWarningsEnabled(bool enabled) { warningsEnabled_ = enabled; }
    bool warningsEnabled() const { return warningsEnabled_; }

    // The system's time settings changed: the picker shows the new format,
    // and the panels' texts are made with them.
    void applyTimeSettings(const scheduling::TimeSettings& settings);
    // The time settings the window runs with (its scheduler keeps them).
    const scheduling::TimeSettings& timeSettings() const { return scheduler_.timeSettings(); }

    // Whether the desktop has a notification area, answered through the
    // callback, at once or soon: the program's question must not wait on a
    // tray host that does not answer. Tests stand in for it.
    using TrayQuery = std::function<void(std::function<void(bool)>)>;
    // The desktop's notification service, where there is one: shows a
    // notice with `actions` (key, label) where it can, and answers whether
    // it went out; the user's choice on it is `invoked` with the action's
    // key, or an empty one for a click on the notice itself. Without one
    // (the default, and on a system without such a service) the warning
    // goes to the tray's notice or the taskbar.
    // It answers with what withdraws the notice once it no longer tells
    // the truth; each choice on it comes as often as the user makes one.
    using NoticeActions = std::vector<std::pair<std::string, std::string>>;
    using WithdrawNotice = std::function<void()>;
    using DesktopNotice = std::function<WithdrawNotice(
        const QString& title, const QString& text, int ms, const NoticeActions& actions,
        std::function<void(bool shown, bool withButtons)> shown,
        std::function<void(const std::string&)> invoked)>;
    void setDesktopNotice(DesktopNotice notice) { desktopNotice_ = std::move(notice); }
    void setTrayQuery(TrayQuery query) { trayQuery_ = std::move(query); }
    // Whether anyone can see the desktop, asked while the icon cycles
    // (ui/components/trayicon.h). Without one, always.
    void setSeenWatch(TrayIcon::SeenWatch watch) { ctiTrayIkona->setSeenWatch(std::move(watch)); }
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
    bool timerEnabled(scheduling::SchedulingTimer timer) const override;
    void setTimerEnabled(scheduling::SchedulingTimer timer, bool enabled) override;

    // Warning
    void oneMinuteLeft() override;
    void obstacleChanged(const std::string& text) override;
    // The user's choice on the warning's notice. `warned` is the arming it
    // stands for: the one it warned of, then the one its postponing made.
    void warningChosen(const std::string& key, const std::shared_ptr<std::uint64_t>& warned,
                       const std::shared_ptr<bool>& postponed);
    // The notice shown is no longer true (the schedule ended, paused, was
    // armed anew or moved): withdrawn where it shows.
    void withdrawNotice();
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
    DesktopNotice desktopNotice_ = [](const QString&, const QString&, int, const NoticeActions&,
                                      const std::function<void(bool, bool)>& shown,
                                      const std::function<void(const std::string&)>&) {
        shown(false, false);
        return WithdrawNotice([] {});
    };
    WithdrawNotice withdrawNotice_;
    // The warning's own window, while it is up.
    QPointer<WarningWindow> warningWindow_;
    void showWarningWindow(const std::shared_ptr<std::uint64_t>& warned,
                           const std::shared_ptr<bool>& postponed);
    // What stands in the armed power-off's way, as the scheduler said it.
    QString obstacle_;
    void trayNoticeOrAlert();
    // Whether the icon shows: its own answer, which never waits on a host.
    TrayQuery trayQuery_ = [this](const std::function<void(bool)>& answer) {
        ctiTrayIkona->whenKnown(answer);
    };
    // Counts what moves the window (a minimise, a click on the icon), so
    // that a tray answer that comes late acts only if nothing came between.
    std::uint64_t windowMoves_ = 0;
    scheduling::Scheduler scheduler_;
    ExceptionHandler aeObsluhaUdalosti;
    TfrmAboutBox* aboutBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* client_ = nullptr; // "client": what scrolls when the window is small
    // Where the focus goes (ui/desktop/focus.h).
    WindowFocus* focus_ = nullptr;
    // Alt+K, Alt+O and Enter (ui/forms/keyrouting.h).
    KeyRouting* keyRouting_ = nullptr;
    bool warningsEnabled_ = true;
    // Minimalizovat left the window on the taskbar for want of a tray.
    bool restoreCountsAsClick_ = false;
};

inline constexpr const char* kHintNotSet = "Zhasník není nastaven";
inline constexpr const char* kHintArmed = "Zhasník je spuštěn";
inline constexpr const char* kHintIdle = "Zhasník není aktivní";

inline constexpr const char* kWarningTitle = "Zhasník systému";
inline constexpr const char* kWarningText = "Počítač se za minutu vypne.";
// The warning's buttons, where the notification service shows them.
inline constexpr const char* kActionPostpone = "postpone";
inline constexpr const char* kActionPostponeLabel = "Odložit o 10 minut";
inline constexpr const char* kActionCancel = "cancel";
inline constexpr const char* kActionCancelLabel = "Zrušit vypnutí";
inline constexpr const char* kActionShowLabel = "Zobrazit okno";

inline constexpr const char* kErrorPrefix = "Omlouvám se, v aplikaci nastala tato chyba: ";

} // namespace ui
