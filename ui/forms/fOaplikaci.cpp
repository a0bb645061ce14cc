#include "ui/forms/fOaplikaci.h"

#include "ui/components/controls.h"
#include "ui/desktop/centring.h"
#include "ui/desktop/designfonts.h"
#include "ui/desktop/exceptionguard.h"
#include "ui/desktop/urlopener.h"
#include "ui/desktop/wmguard.h"
#include "zhasnik_config.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <qdrawutil.h>

#include <algorithm>
#include <functional>

namespace ui {

namespace {

// Lowered outer and raised inner bevel, one pixel each.
class BevelPanel : public QWidget {
public:
    explicit BevelPanel(QWidget* parent) : QWidget(parent) { setContentsMargins(2, 2, 2, 2); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        qDrawShadePanel(&p, rect(), palette(), true, 1);
        qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

// Runs `shown` when the watched widget is shown.
class ShowWatch : public QObject {
public:
    ShowWatch(QWidget* watched, std::function<void()> shown)
        : watched_(watched), shown_(std::move(shown)) {
        watched_->installEventFilter(this);
    }
    ~ShowWatch() override { watched_->removeEventFilter(this); }
    ShowWatch(const ShowWatch&) = delete;
    ShowWatch& operator=(const ShowWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watched_ && event->type() == QEvent::Show) {
            shown_();
        }
        return false;
    }

private:
    QWidget* watched_;
    std::function<void()> shown_;
};

// A label sized to its text, placed about the middle of the panel at this top.
QLabel* centredLabel(QLabel* label, int top, bool bold) {
    label->setFont(windowFont(bold));
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    const int width = label->parentWidget()->width();
    label->move(std::max(0, (width - label->width()) / 2), top);
    return label;
}

} // namespace

namespace {

// A tool window where that is a small frame and nothing more (Windows); a
// dialog elsewhere: X11 managers take a tool window for a utility, which
// KWin hides whenever its program is not the active one, and the box would
// seem lost.
Qt::WindowFlags aboutBoxFlags() {
    const Qt::WindowType type =
        QGuiApplication::platformName() == QLatin1String("windows") ? Qt::Tool : Qt::Dialog;
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
}

} // namespace

TfrmAboutBox::TfrmAboutBox(UrlOpener& opener, QWidget* parent)
    : QDialog(parent, aboutBoxFlags()), opener_(opener) {
    setObjectName(QStringLiteral("frmAboutBox"));
    setWindowTitle(QStringLiteral("O aplikaci"));
    setFont(windowFont(false));
    setFixedSize(kClientWidth, kClientHeight);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 153);
    Panel1->setFocusPolicy(Qt::NoFocus);

    ProductName = new QLabel(QStringLiteral("Zhasník systému"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    centredLabel(ProductName, 10, true);
    Version = new QLabel(QStringLiteral("Verze ") + QStringLiteral(ZHASNIK_VERSION), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    centredLabel(Version, 26, false);
    Licence = new QLabel(QStringLiteral("Licence MIT"), Panel1);
    Licence->setObjectName(QStringLiteral("Licence"));
    centredLabel(Licence, 42, false);

    Comments =
        new QLabel(QStringLiteral("Program je stále ve vývoji. Omluvte případné chyby."), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setFont(windowFont(false));
    Comments->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Comments->setWordWrap(true);
    Comments->setGeometry(16, 130, 245, 13);
    Comments->setFixedWidth(245);
    Comments->setFixedHeight(Comments->heightForWidth(245));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 172, 75, 25);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* clickable = new ClickLabel(QStringLiteral(ZHASNIK_HOMEPAGE_URL), Panel1);
    connect(clickable, &ClickLabel::OnClick, this, [this] { guarded([this] { Label1Click(); }); });
    Label1 = clickable;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleDescription(QStringLiteral("Odkaz na web projektu"));
    centredLabel(Label1, 106, true);
    QPalette link = Label1->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1->setPalette(link);
    Label1->setCursor(Qt::PointingHandCursor);

    Label2 = new QLabel(QStringLiteral("Chyby a náměty: na webu projektu"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    centredLabel(Label2, 82, true);
    Label3 = new QLabel(QStringLiteral("Vývojáři projektu Zhasník systému"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    centredLabel(Label3, 66, true);

    // Centred on the screen once; later showings keep where the box was.
    new FirstShowCentring(this);
    new WindowManagerGuard(this, WindowManagerGuard::Undo::Minimise, [this] {
        remapped_ = true;
        hide();
    });

    // OK is the only control that takes focus.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w != OKButton) {
            w->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void TfrmAboutBox::Label1Click() {
    opener_.open(Label1->text());
}

void TfrmAboutBox::showModal() {
    // Modal to the main window, which it keeps disabled, and not to the
    // whole program: a tray host that docks the icon as a window of the
    // program (XEmbed) still hands it its click.
    setWindowModality(parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    for (;;) {
        hiddenWithWindow_ = false;
        remapped_ = false;
        exec();
        if (remapped_) {
            continue; // minimised where nothing can bring it back: shown anew
        }
        if (!hiddenWithWindow_ || owner == nullptr) {
            return; // OK
        }
        // Hiding ends the box's loop; it opens again once its window is back.
        QEventLoop away;
        ShowWatch back(owner, [&away] { away.quit(); });
        if (!owner->isVisible()) {
            away.exec();
        }
        if (!owner->isVisible()) {
            return; // the program is ending
        }
    }
}

void TfrmAboutBox::hideWithWindow() {
    if (isVisible()) {
        hiddenWithWindow_ = true;
        hide();
    }
}

void TfrmAboutBox::showEvent(QShowEvent* event) {
    OKButton->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
    // A tool window is shown without being activated on Windows; the box
    // takes the keyboard once it is on screen, as a dialog does.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) {
            activateWindow();
            OKButton->setFocus(Qt::OtherFocusReason);
        }
    });
}

void TfrmAboutBox::closeEvent(QCloseEvent* event) {
    event->ignore();
}

} // namespace ui
