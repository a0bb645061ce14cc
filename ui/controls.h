#pragma once

// Small stand-ins for the design's panel and radio group.

#include <QGroupBox>
#include <QLabel>

#include <functional>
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

// A captioned frame with exclusive items in one column; onClick runs when the
// selection changes, by mouse or keyboard, and not for the item already selected.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, const QRect& geometry,
               QWidget* parent = nullptr);

    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(buttons_.size()); }

    std::function<void()> onClick;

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
