#pragma once

// The classic control look the program asks for, as the toolkit's "Windows"
// style draws it.

#include <QProxyStyle>

namespace ui {

class ClassicStyle : public QProxyStyle {
public:
    // Null where the toolkit has no such style.
    static ClassicStyle* create();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    explicit ClassicStyle(QStyle* base);
};

} // namespace ui
