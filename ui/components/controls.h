#pragma once

// Small stand-ins for the design's panel, radio group and clickable label.

#include <QGroupBox>
#include <QLabel>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace ui {

// A filled rectangle with a one-pixel lowered bevel and a caption centred both ways.
class Panel : public QLabel {
    Q_OBJECT
public:
    explicit Panel(const QString& caption, QWidget* parent = nullptr);
};

// A label that says when the left button is pressed and released on it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

signals:
    void OnClick();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

// A captioned frame with exclusive items in one column; OnClick() comes when
// the selection changes, by mouse or keyboard, and not for the item already
// selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, const QRect& geometry,
               QWidget* parent = nullptr);

    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(buttons_.size()); }

signals:
    void OnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Only the selected item is in the tab cycle, as in a native group.
    void updateTabStops();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    bool setting_ = false;
};

} // namespace ui
