#pragma once

#include <QString>

namespace ui {

// Opens a web address with the desktop's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& address) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    void open(const QString& address) override;
};

} // namespace ui
