/*
 * Builds a bevelled caption, a clickable label and a radio group from Qt widgets. In the group,
 * mouse, arrow keys and setItemIndex all end in a button being checked; the button group's
 * idToggled signal then refreshes the tab stops and emits OnClick, unless the program itself made
 * the selection.
 */
#include "ui/components/controls.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>

namespace ui {

Panel::Panel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

void ClickLabel::mousePressEvent(QMouseEvent* e) {
    // A press of another button clears the flag, so left down, right down, left up is no click.
    pressed_ = e->button() == Qt::LeftButton;
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    const bool click =
        pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click) {
        emit OnClick();
    }
}

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, const QRect& geometry,
                       QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    group_->setExclusive(true);
    // Items share the room below the caption evenly, as the native group does.
    const int top = 14;
    const int room = geometry.height() - top - 4;
    // With a height of 78 and three items, room is 60 and step 20, so the buttons start at 15, 35
    // and 55. An empty list must not reach the division.
    const int step = items.isEmpty() ? 0 : room / static_cast<int>(items.size());
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        button->setGeometry(8, top + i * step + (step - 17) / 2, geometry.width() - 16, 17);
        group_->addButton(button, i);
        button->installEventFilter(this);
        buttons_.push_back(button);
    }
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A change of selection toggles two buttons, the old one off and the new one on; only the
        // second counts, so OnClick comes once.
        if (!checked) {
            return;
        }
        updateTabStops();
        if (!setting_) {
            emit OnClick();
        }
    });
    updateTabStops();
}

void RadioGroup::updateTabStops() {
    for (QRadioButton* b : buttons_) {
        b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Arrow keys move the selection, and the focus with it, to the next item.
bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QGroupBox::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right) {
        step = 1;
    } else if (key == Qt::Key_Up || key == Qt::Key_Left) {
        step = -1;
    } else {
        return QGroupBox::eventFilter(watched, event);
    }
    const auto it = std::find(buttons_.begin(), buttons_.end(), watched);
    if (it == buttons_.end()) {
        return false;
    }
    const int n = count();
    // Adding n keeps the remainder from going negative: with three items, Up on item 0 gives (0 -
    // 1 + 3) % 3 = 2, the last one.
    const int next = (static_cast<int>(it - buttons_.begin()) + step + n) % n;
    QRadioButton* target = buttons_.at(static_cast<std::size_t>(next));
    target->setFocus(Qt::TabFocusReason);
    target->setChecked(true);
    // Consumes the key, so the radio button's own arrow handling does not move the selection a
    // second time.
    return true;
}

int RadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    setting_ = true;
    // An index out of range, -1 included, leaves the selection as it is.
    if (index >= 0 && index < count()) {
        buttons_.at(static_cast<std::size_t>(index))->setChecked(true);
    }
    setting_ = false;
}

} // namespace ui
