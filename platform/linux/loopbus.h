#pragma once

// A connection of sd-bus's to the session bus, served by the event loop of
// the thread that made it: a message that comes wakes that thread alone,
// and one sent goes out from it at once. QtDBus hands every message over
// to a thread of its own and back, which woke the program four to seven
// times for each picture of the tray icon instead of twice. Nothing here
// waits: what cannot be written at once goes when the socket takes it.

#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;
struct sd_bus;

namespace platform {

class LoopBus : public QObject {
    Q_OBJECT
public:
    // Opens the session bus; `closed` runs through the event loop once the
    // bus is gone (never where it could not be opened: connected() says).
    explicit LoopBus(std::function<void()> closed, QObject* parent = nullptr);
    ~LoopBus() override;
    LoopBus(const LoopBus&) = delete;
    LoopBus& operator=(const LoopBus&) = delete;

    sd_bus* bus() const { return bus_; }
    bool connected() const { return bus_ != nullptr; }
    // After a message was queued: what could not be written yet waits for
    // the socket, and an answer's time is watched.
    void settle();

private:
    void process();
    void close();

    sd_bus* bus_ = nullptr;
    // Closed, to be let go through the event loop.
    sd_bus* gone_ = nullptr;
    std::function<void()> closed_;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
    QTimer due_;
    // sd-bus is not to be entered again from one of its own callbacks.
    bool processing_ = false;
};

} // namespace platform
