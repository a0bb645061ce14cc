#include "ui/forms/fHlavni.h"

#include "ui/components/controls.h"
#include "ui/components/moonicons.h"
#include "ui/components/timepicker.h"
#include "ui/desktop/centring.h"
#include "ui/desktop/designfonts.h"
#include "ui/desktop/focus.h"
#include "ui/desktop/wmguard.h"
#include "ui/forms/fOaplikaci.h"
#include "ui/forms/keyrouting.h"
#include "ui/forms/traybehaviour.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include <utility>

namespace ui {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::ButtonText, colour);
        p.setColor(group, QPalette::WindowText, colour);
        p.setColor(group, QPalette::Text, colour);
    }
    w->setPalette(p);
}

// Enter presses the focused button (forms/keyrouting sees to it: a button
// made auto-default would draw its face a pixel short on each side).
QPushButton* pushButton(const char* name, const QString& caption, const QRect& geometry,
                        QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setFont(windowFont(true));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QGroupBox* groupBox(const char* name, const QString& caption, const QRect& geometry,
                    QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(geometry);
    g->setFont(windowFont(true));
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

// The clock panel and the substitute panel: a caption in a large bold font.
// For a screen reader the panels read their time, and `whose` says which one.
Panel* panel(const char* name, const QString& whose, const QRect& geometry, const char* family,
             const QColor& colour, QWidget* parent) {
    auto* p = new Panel(QStringLiteral("0:00:00"), parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setAccessibleDescription(whose);
    p->setGeometry(geometry);
    p->setFont(fontOf(family, 21, true));
    setTextColour(p, colour);
    // Painted opaque in its parent's colour: a caption's change then repaints
    // the panel alone, not what lies behind it.
    p->setAutoFillBackground(true);
    return p;
}

OneSecondTimer* timer(const char* name, OneSecondTimer::Grid grid, std::function<void()> onTimer,
                      QObject* parent, OneSecondTimer::AwakeClock awake = {}) {
    auto* t = new OneSecondTimer(grid, std::move(onTimer), parent, std::move(awake));
    t->setObjectName(QString::fromLatin1(name));
    return t;
}

std::string toStd(const QString& s) {
    return s.toStdString();
}
QString toQt(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

TfrmHlavni::TfrmHlavni(scheduling::Clock& clock, scheduling::PowerOff& powerOff,
                       scheduling::MessageBox& box, const scheduling::TimeSettings& settings,
                       QWidget* parent)
    : QMainWindow(parent), messageBox_(box), scheduler_(*this, clock, powerOff, box, settings),
      aeObsluhaUdalosti([this](const std::exception& e) { aeObsluhaUdalostiException(e); }) {
    // In force from here on, for the creation handler too.
    attachExceptionHandler(&aeObsluhaUdalosti);
    buildDesign(clock);
    guarded([this] { FormCreate(); });
}

TfrmHlavni::~TfrmHlavni() {
    warning_.reset();   // its window is one of its own, not a child
    delete keyRouting_; // no key is routed to controls on their way out
    detachExceptionHandler(&aeObsluhaUdalosti);
}

void TfrmHlavni::buildDesign(scheduling::Clock& clock) {
    setObjectName(QStringLiteral("frmHlavni"));
    setWindowTitle(QStringLiteral("Časované vypnutí systému"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    new WindowManagerGuard(this, WindowManagerGuard::Undo::Maximise);
    // The area inside the design's frame, fixed as its single border is
    // (so that a manager offers neither resizing nor maximising), centred on
    // one screen as the boxes are, frame and all, once the frame is known.
    setFixedSize(kInnerWidth, kInnerHeight);
    new FirstShowCentring(this);
    setFont(windowFont(false));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    buildTimers(clock);
    buildMenu();
    buildClientArea();
    buildTray();
    focus_ = new WindowFocus(this, btnExit, mmHlavniMenu);
    wireEvents();
    tmrCasovac->setEnabled(true);
}

void TfrmHlavni::buildTimers(scheduling::Clock& clock) {
    tmrCasovac = timer(
        "tmrCasovac", OneSecondTimer::Grid::WallClockSecond,
        [this] { guarded([this] { scheduler_.tmrCasovacTimer(); }); }, this);
    tmrCasovac2 = timer(
        "tmrCasovac2", OneSecondTimer::Grid::FromEnabling,
        [this] { guarded([this] { scheduler_.tmrCasovac2Timer(); }); }, this,
        [&clock] { return clock.awakeMs(); });
    // The clock-time check reads the second the clock panel has just shown.
    tmrCasovac3 = timer(
        "tmrCasovac3", OneSecondTimer::Grid::AfterWallClockSecond,
        [this] { guarded([this] { scheduler_.tmrCasovac3Timer(); }); }, this);
}

void TfrmHlavni::buildMenu() {
    mmHlavniMenu = new QMenuBar(this);
    mmHlavniMenu->setObjectName(QStringLiteral("mmHlavniMenu"));
    mmHlavniMenu->setLayoutDirection(Qt::LeftToRight);
    itemProgram = mmHlavniMenu->addAction(QStringLiteral("&Konec"));
    itemProgram->setObjectName(QStringLiteral("itemProgram"));
    itemOprogramu1 = mmHlavniMenu->addAction(QStringLiteral("&O programu"));
    itemOprogramu1->setObjectName(QStringLiteral("itemOprogramu1"));
    mmHlavniMenu->setAutoFillBackground(true);
    setMenuBar(mmHlavniMenu);
}

void TfrmHlavni::buildClientArea() {
    // The client area scrolls when the window is smaller than the controls'
    // extent; controls keep their top-left places whatever the size.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->viewport()->setBackgroundRole(QPalette::Window);
    scroll_->viewport()->setAutoFillBackground(true);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(451, 281);
    client_->setBackgroundRole(QPalette::Window);
    client_->setAutoFillBackground(true);
    scroll_->setWidget(client_);
    setCentralWidget(scroll_);

    // Created in the design's order, which is also the stacking order.
    gpAktualniCas =
        groupBox("gpAktualniCas", QStringLiteral("Aktuální čas"), {144, 16, 161, 57}, client_);
    pnlAktualniCas = panel("pnlAktualniCas", QStringLiteral("Aktuální čas"), {8, 16, 145, 33},
                           "Verdana", kBlue, gpAktualniCas);

    btnExit =
        pushButton("btnExit", QStringLiteral("&Konec programu"), {344, 256, 107, 25}, client_);

    gbVypnout = groupBox("gbVypnout", QStringLiteral("Čas vypnutí"), {280, 96, 153, 89}, client_);
    gbVypnout->setEnabled(false);
    // The classic look draws a disabled box's caption like an enabled one.
    QPalette enabledLook = gbVypnout->palette();
    enabledLook.setColor(QPalette::Disabled, QPalette::WindowText,
                         enabledLook.color(QPalette::Active, QPalette::WindowText));
    gbVypnout->setPalette(enabledLook);

    dtpVyberCas = new TimePicker(scheduler_.timeSettings(), client_);
    dtpVyberCas->setObjectName(QStringLiteral("dtpVyberCas"));
    // Announced by its box's caption, with its time as the value.
    dtpVyberCas->setAccessibleName(QStringLiteral("Čas vypnutí"));
    dtpVyberCas->setGeometry(296, 128, 121, 32);
    dtpVyberCas->setDesignFont(fontOf("Arial", 21, true));
    QPalette pickerPalette = dtpVyberCas->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pickerPalette.setColor(group, QPalette::Base, palette().color(QPalette::Button));
        pickerPalette.setColor(group, QPalette::Text, kRed);
    }
    dtpVyberCas->setPalette(pickerPalette);

    btnMinimalizovat =
        pushButton("btnMinimalizovat", QStringLiteral("&Minimalizovat"), {8, 256, 89, 25}, client_);

    rgZpusobVypnuti = new RadioGroup(
        QStringLiteral("Způsob vypnutí"),
        {QStringLiteral("Vypnout v ..."), QStringLiteral("Vypnout za ... hodin ... minut")},
        {32, 96, 177, 89}, client_);
    rgZpusobVypnuti->setObjectName(QStringLiteral("rgZpusobVypnuti"));
    rgZpusobVypnuti->setFont(windowFont(false));
    rgZpusobVypnuti->setItemIndex(scheduling::itemIndexOf(scheduling::Mode::Countdown));

    btnReset = pushButton("btnReset", QStringLiteral("&Reset"), {360, 200, 75, 25}, client_);
    setTextColour(btnReset, kRed);
    btnStart = pushButton("btnStart", QStringLiteral("&Start"), {280, 200, 75, 25}, client_);
    setTextColour(btnStart, kBlue);

    pnlNahradniCas = panel("pnlNahradniCas", QStringLiteral("Čas vypnutí"), {296, 128, 121, 33},
                           "Arial", kRed, client_);
    pnlNahradniCas->hide();

    setTabOrder(btnExit, dtpVyberCas);
    setTabOrder(dtpVyberCas, btnMinimalizovat);
    setTabOrder(btnMinimalizovat, rgZpusobVypnuti->item(0));
    setTabOrder(rgZpusobVypnuti->item(0), rgZpusobVypnuti->item(1));
    setTabOrder(rgZpusobVypnuti->item(1), btnReset);
    setTabOrder(btnReset, btnStart);
}

void TfrmHlavni::buildTray() {
    ilSeznamObrazku = moonIcons();
    ctiTrayIkona = new TrayIcon(this);
    ctiTrayIkona->setIcon(designIcon());
    ctiTrayIkona->setIconList(&ilSeznamObrazku);
    ctiTrayIkona->setCycleInterval(40);
    ctiTrayIkona->setHint(QString::fromUtf8(kHintNotSet));
    ctiTrayIkona->setIconIndex(0);
    ctiTrayIkona->setIconVisible(true);
    // Through the window's query, which tests may replace later.
    const TrayQuery askTray = [this](std::function<void(bool)> answer) {
        trayQuery_(std::move(answer));
    };
    warning_ = std::make_unique<PowerOffWarning>(
        PowerOffWarning::Window{
            scheduler_, *this, *ctiTrayIkona,
            [this](const std::function<void()>& handler) { runSchedulerHandler(handler); },
            [this] { ctiTrayIkonaClick(); }, [this] { cancelSchedule(); }},
        askTray);
    trayBehaviour_ = std::make_unique<TrayBehaviour>(
        *this, [this] { return aboutBox_; }, askTray);
}

void TfrmHlavni::wireEvents() {
    connect(itemProgram, &QAction::triggered, this,
            [this] { guarded([this] { itemProgramClick(); }); });
    connect(itemOprogramu1, &QAction::triggered, this,
            [this] { guarded([this] { itemOprogramu1Click(); }); });

    auto wire = [this](QPushButton* b, void (TfrmHlavni::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    wire(btnExit, &TfrmHlavni::btnExitClick);
    wire(btnMinimalizovat, &TfrmHlavni::btnMinimalizovatClick);
    connect(btnStart, &QPushButton::clicked, this,
            [this] { runSchedulerHandler([this] { scheduler_.btnStartClick(); }); });
    connect(btnReset, &QPushButton::clicked, this,
            [this] { runSchedulerHandler([this] { scheduler_.btnResetClick(); }); });
    connect(rgZpusobVypnuti, &RadioGroup::OnClick, this,
            [this] { runSchedulerHandler([this] { scheduler_.rgZpusobVypnutiClick(); }); });

    // A click on the warning is a click on the icon: Pauza and Reset at hand.
    for (auto click : {&TrayIcon::OnClick, &TrayIcon::OnMessageClick}) {
        connect(ctiTrayIkona, click, this, [this] { guarded([this] { ctiTrayIkonaClick(); }); });
    }
    scheduler_.setWarning(this);

    keyRouting_ = new KeyRouting(this, btnExit, btnStart, itemOprogramu1, [this] {
        return btnStart->text() == QString::fromUtf8(scheduling::kCaptionContinue);
    });
}

void TfrmHlavni::runSchedulerHandler(const std::function<void()>& handler) {
    focus_->runHandler([&] { guarded(handler); });
}

void TfrmHlavni::FormCreate() {
    scheduler_.FormCreate();
    ctiTrayIkona->setShellBehaviour(1);
}

void TfrmHlavni::btnExitClick() {
    close();
}

void TfrmHlavni::itemProgramClick() {
    close();
}

void TfrmHlavni::itemOprogramu1Click() {
    if (aboutBox_ != nullptr) {
        // Opened from the keyboard menu, the menu bar holds the focus; the
        // control the user left has it back when the box closes.
        const FocusReturn back(focus_->remembered());
        aboutBox_->showModal();
    }
}

void TfrmHlavni::btnMinimalizovatClick() {
    trayBehaviour_->putAway();
    if (scheduler_.armed()) {
        ctiTrayIkona->setCycleIcons(true);
        ctiTrayIkona->setHint(armedHint());
    } else {
        ctiTrayIkona->setHint(QString::fromUtf8(kHintIdle));
    }
}

void TfrmHlavni::ctiTrayIkonaClick() {
    trayBehaviour_->bringBack();
    showIconIdle();
}

void TfrmHlavni::showIconIdle() {
    trayBehaviour_->forgetTaskbar();
    ctiTrayIkona->setCycleIcons(false);
    ctiTrayIkona->setIconIndex(0);
    ctiTrayIkona->setHint(QString::fromUtf8(kHintIdle));
}

void TfrmHlavni::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && trayBehaviour_ != nullptr &&
        trayBehaviour_->restoredFromTaskbar()) {
        guarded([this] { showIconIdle(); });
    }
    QMainWindow::changeEvent(event);
}

void TfrmHlavni::aeObsluhaUdalostiException(const std::exception& error) {
    messageBox_.show(std::string(kErrorPrefix) + error.what() + ".");
}

void TfrmHlavni::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

void TfrmHlavni::scheduleFromOutside(scheduling::Mode mode, scheduling::TDateTime time,
                                     bool allowSleep) {
    runSchedulerHandler([&] {
        rgZpusobVypnuti->setItemIndex(scheduling::itemIndexOf(mode));
        scheduler_.rgZpusobVypnutiClick();
        dtpVyberCas->writeTime(time);
        if (allowSleep) {
            scheduler_.allowSleep();
        }
        scheduler_.btnStartClick();
    });
    // As arming from the keyboard leaves it: with the window, not on a control.
    focus_->leaveWithWindow();
    // Armed while hidden to the tray: the icon says so, as Minimalizovat
    // after arming would have left it.
    if (isHidden()) {
        guarded([this] { btnMinimalizovatClick(); });
    }
}

void TfrmHlavni::applyTimeSettings(const scheduling::TimeSettings& settings) {
    scheduler_.setTimeSettings(settings);
    dtpVyberCas->applyTimeFormat();
}

scheduling::TDateTime TfrmHlavni::pickerTime() const {
    return dtpVyberCas->Time();
}
void TfrmHlavni::setPickerTime(scheduling::TDateTime value) {
    dtpVyberCas->writeTime(value);
}
void TfrmHlavni::setPickerEnabled(bool enabled) {
    dtpVyberCas->setEnabled(enabled);
}
void TfrmHlavni::setPickerVisible(bool visible) {
    dtpVyberCas->setVisible(visible);
}
void TfrmHlavni::setSubstituteCaption(const std::string& caption) {
    pnlNahradniCas->setText(toQt(caption));
}
void TfrmHlavni::setSubstituteVisible(bool visible) {
    pnlNahradniCas->setVisible(visible);
}
std::string TfrmHlavni::clockCaption() const {
    return toStd(pnlAktualniCas->text());
}
void TfrmHlavni::setClockCaption(const std::string& caption) {
    pnlAktualniCas->setText(toQt(caption));
}
void TfrmHlavni::setStartCaption(const std::string& caption) {
    btnStart->setText(toQt(caption));
}
int TfrmHlavni::modeIndex() const {
    return rgZpusobVypnuti->ItemIndex();
}

bool TfrmHlavni::timerEnabled(scheduling::Mode mode) const {
    return (mode == scheduling::Mode::Countdown ? tmrCasovac2 : tmrCasovac3)->Enabled();
}

void TfrmHlavni::setTimerEnabled(scheduling::Mode mode, bool enabled) {
    (mode == scheduling::Mode::Countdown ? tmrCasovac2 : tmrCasovac3)->setEnabled(enabled);
    // Armed, paused, reset or run out: what the warning said holds no more.
    warning_->withdraw();
}

void TfrmHlavni::oneMinuteLeft() {
    warning_->oneMinuteLeft();
}

void TfrmHlavni::cancelSchedule() {
    // As the Reset button; the icon, which may be all the user sees, says so.
    runSchedulerHandler([this] { scheduler_.btnResetClick(); });
    showIconIdle();
}

void TfrmHlavni::letTheMomentGo() {
    runSchedulerHandler([this] { scheduler_.letTheMomentGo(); });
}

void TfrmHlavni::obstacleChanged(const std::string& text) {
    obstacle_ = toQt(text);
    if (ctiTrayIkona->CycleIcons()) {
        ctiTrayIkona->setHint(armedHint());
    }
}

QString TfrmHlavni::armedHint() const {
    QString hint = QString::fromUtf8(kHintArmed);
    if (!obstacle_.isEmpty()) {
        hint += QLatin1Char('\n') + obstacle_;
    }
    return hint;
}

} // namespace ui
