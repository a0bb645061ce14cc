#include "ui/components/simplemessagebox.h"

#include "ui/desktop/centring.h"
#include "ui/desktop/focus.h"
#include "ui/desktop/wmguard.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

SimpleMessageBox::SimpleMessageBox(const QString& text)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      label_(new QLabel(text, this)), ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("SimpleMessageBox"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The desktop's own font, as a system message box has, not the program's.
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    const int maxWidth = area.width() / 2;
    const QRect needed =
        label_->fontMetrics().boundingRect(QRect(0, 0, maxWidth, 100'000), Qt::TextWordWrap, text);
    // Wide enough for the caption too, beside the icon and the buttons a
    // window manager draws on the caption bar (three, and an icon, of about
    // 24 px each), in a bold font of about this size.
    QFont captionFont = font();
    captionFont.setBold(true);
    const int captionRoom = QFontMetrics(captionFont).horizontalAdvance(windowTitle()) * 5 / 4 + 96;
    const int margins = 16 + 16;
    label_->setFixedWidth(std::min(maxWidth, std::max(needed.width() + 2, captionRoom - margins)));

    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(14);
    layout->addWidget(label_);
    layout->addWidget(ok_, 0, Qt::AlignHCenter);
    ok_->setMinimumWidth(75);

    adjustSize();
    new FirstShowCentring(this);
    new WindowManagerGuard(this, WindowManagerGuard::Undo::Minimise, [this] {
        remapped_ = true;
        hide();
    });
}

QString SimpleMessageBox::text() const {
    return label_->text();
}

void SimpleMessageBox::showText(const QString& text) {
    // The focus goes back where it was, also when that was the window itself:
    // reactivated without a focused control, the window would hand it to the
    // first one in tab order, "Konec programu", and the Enter that dismisses
    // what the user takes for the box still open would end the program.
    const FocusReturn back;
    SimpleMessageBox box(text);
    do {
        // Minimised where nothing can bring it back, it is shown anew.
        box.remapped_ = false;
        box.exec();
    } while (box.remapped_);
}

void QtMessageBox::show(const std::string& text) {
    SimpleMessageBox::showText(QString::fromStdString(text));
}

void QtMessageBox::withdraw(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<SimpleMessageBox*>(w);
        if (box != nullptr && box->isVisible() && box->text() == shown) {
            box->reject(); // its loop ends: shown no more
        }
    }
}

} // namespace ui
