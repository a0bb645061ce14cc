#pragma once

// Centres a window on its screen by its outer size, frame included, when it
// first shows. A window manager tells the frame only once the window is up,
// so the first activation centres once more if the frame then turned out
// larger; after that the window stays where the user puts it.

#include <QObject>

class QWidget;

namespace ui {

class FirstShowCentring : public QObject {
public:
    explicit FirstShowCentring(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();

    QWidget* window_;
    bool shown_ = false;
    bool activated_ = false;
};

} // namespace ui
