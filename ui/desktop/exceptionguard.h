#pragma once

// Exceptions must not unwind through Qt's frames: every handler runs inside
// guarded(), which hands an escaping exception to the one application-wide
// exception handler.

#include <exception>
#include <functional>

namespace ui {

using ExceptionHandler = std::function<void(const std::exception&)>;

// The handler attached last gets the exceptions (as application events do).
void attachExceptionHandler(const ExceptionHandler* handler);
void detachExceptionHandler(const ExceptionHandler* handler);

// Cancels any mouse capture and hands the exception on.
void reportException(const std::exception& error);
// The same for an exception of unknown type.
void reportUnknownException();

template <typename F> void guarded(F&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        reportException(error);
    } catch (...) {
        reportUnknownException();
    }
}

} // namespace ui
