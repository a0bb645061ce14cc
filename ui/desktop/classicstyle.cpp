#include "ui/desktop/classicstyle.h"

#include <QIconEngine>
#include <QMainWindow>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <optional>
#include <utility>

namespace ui {

namespace {

// An icon of the style's, loaded when it is first drawn or measured.
class DeferredIcon : public QIconEngine {
public:
    DeferredIcon(QPointer<QStyle> style, QStyle::StandardPixmap which)
        : style_(std::move(style)), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("zhasnik-deferred"); }
    QIconEngine* clone() const override { return new DeferredIcon(style_, which_); }

private:
    const QIcon& icon() {
        if (!icon_) {
            icon_ = style_ ? style_->standardIcon(which_) : QIcon();
        }
        return *icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    std::optional<QIcon> icon_;
};

} // namespace

ClassicStyle* ClassicStyle::create() {
    QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"));
    return windows != nullptr ? new ClassicStyle(windows) : nullptr;
}

ClassicStyle::ClassicStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ClassicStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                 const QWidget* widget) const {
    // Every menu bar asks for these when it is built, for a button it shows
    // only when its items do not fit, which the fixed window never needs.
    // Loading them makes Qt load and probe every image plugin installed,
    // which was most of what building the window's menu bar cost.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        return QIcon(new DeferredIcon(baseStyle(), icon));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    // A main window's menu bar ends in a dark line, which the style draws
    // with the bar's empty area, clipped to what its items leave. At 150 %
    // and 200 % the items reach into the bar's last row, and the line began
    // only after the last of them: it is drawn under each item too, as the
    // empty area draws it, unclipped by the item.
    if (element == CE_MenuBarItem && widget != nullptr &&
        qobject_cast<const QMainWindow*>(widget->parentWidget()) != nullptr) {
        painter->save();
        painter->setClipping(false);
        painter->setPen(QPen(option->palette.dark().color()));
        const int bottom = widget->rect().bottom();
        painter->drawLine(option->rect.left(), bottom, option->rect.right() + 1, bottom);
        painter->restore();
    }
}

} // namespace ui
