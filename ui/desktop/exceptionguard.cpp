/*
 * Keeps attached handlers as a stack of borrowed pointers and passes a reported exception to the
 * newest; with none attached, the exception is dropped.
 */
#include "ui/desktop/exceptionguard.h"

#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ui {

namespace {

std::vector<const ExceptionHandler*>& handlers() {
    static std::vector<const ExceptionHandler*> attached;
    return attached;
}

} // namespace

void attachExceptionHandler(const ExceptionHandler* handler) {
    handlers().push_back(handler);
}

void detachExceptionHandler(const ExceptionHandler* handler) {
    auto& all = handlers();
    // Removed by address, so handlers may detach in any order; each must do so before it is
    // destroyed, or the list would keep a dangling pointer.
    all.erase(std::remove(all.begin(), all.end(), handler), all.end());
}

void reportException(const std::exception& error) {
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    auto& all = handlers();
    if (all.empty()) {
        return;
    }
    // A copy: the handler may run a nested loop in which others attach.
    const ExceptionHandler handler = *all.back();
    handler(error);
}

void reportUnknownException() {
    reportException(std::runtime_error("Unknown exception"));
}

} // namespace ui
