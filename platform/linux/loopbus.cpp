#include "platform/linux/loopbus.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <systemd/sd-bus.h>

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <utility>

namespace platform {

LoopBus::LoopBus(std::function<void()> closed, QObject* parent)
    : QObject(parent), closed_(std::move(closed)) {
    // The address in DBUS_SESSION_BUS_ADDRESS, else the user's bus; the
    // handshake goes on in the background.
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    const int fd = sd_bus_get_fd(bus_);
    if (fd < 0) {
        sd_bus_close_unref(bus_);
        bus_ = nullptr;
        return;
    }
    read_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    write_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(read_, &QSocketNotifier::activated, this, &LoopBus::process);
    connect(write_, &QSocketNotifier::activated, this, &LoopBus::process);
    due_.setSingleShot(true);
    connect(&due_, &QTimer::timeout, this, &LoopBus::process);
    settle();
}

LoopBus::~LoopBus() {
    // Not flushed: the bus forgets the connection's names and matches with
    // it, and a bus that does not read must not hold the exit up.
    for (sd_bus* bus : {bus_, gone_}) {
        if (bus != nullptr) {
            sd_bus_close_unref(bus);
        }
    }
}

void LoopBus::process() {
    if (bus_ == nullptr || processing_) {
        return;
    }
    processing_ = true;
    // One step a wake-up, as sd-bus's own event loop takes it: a message it
    // has read already makes the next step due at once (settle), one still
    // in the socket wakes the loop again. Stepping on until nothing is left
    // cost a read that found nothing at every picture of the tray icon, and
    // a peer flooding the bus held the window's thread in here. A closing
    // connection hands out what it still owes (an error for each call on
    // its way) at once: there is nothing left to wait for.
    int r = sd_bus_process(bus_, nullptr);
    while (r > 0 && bus_ != nullptr && sd_bus_is_open(bus_) <= 0) {
        r = sd_bus_process(bus_, nullptr);
    }
    processing_ = false;
    if (r < 0 || bus_ == nullptr || sd_bus_is_open(bus_) <= 0) {
        close();
        return;
    }
    settle();
}

void LoopBus::settle() {
    if (bus_ == nullptr || processing_) {
        return; // the loop in process() settles once it is through
    }
    const int events = sd_bus_get_events(bus_);
    if (events < 0) {
        close();
        return;
    }
    write_->setEnabled((events & POLLOUT) != 0);
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus_, &until) <= 0 || until == UINT64_MAX) {
        due_.stop();
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
    // Rounded up: woken before its time, sd-bus would only ask again.
    const std::uint64_t ms = until > nowUs ? (until - nowUs + 999U) / 1000U : 0U;
    due_.start(static_cast<int>(ms > 3600000U ? 3600000U : ms));
}

void LoopBus::close() {
    if (bus_ == nullptr) {
        return;
    }
    read_->setEnabled(false);
    write_->setEnabled(false);
    due_.stop();
    // Unreferenced only from the event loop: a callback of its own may be
    // what found it closed.
    gone_ = std::exchange(bus_, nullptr);
    QMetaObject::invokeMethod(
        this,
        [this] {
            sd_bus_close_unref(std::exchange(gone_, nullptr));
            if (closed_) {
                closed_();
            }
        },
        Qt::QueuedConnection);
}

} // namespace platform
