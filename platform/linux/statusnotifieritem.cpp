#include "platform/linux/statusnotifieritem.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <systemd/sd-bus.h>

#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItem = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";

// Messages the bus makes up where no answer came.
bool unanswered(const sd_bus_error* error) {
    return sd_bus_error_has_names(error, SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT) != 0;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(std::string id, std::string title,
                                       std::function<void()> activated,
                                       std::function<void()> hostChanged)
    : bus_([this] { busClosed(); }), id_(std::move(id)), title_(std::move(title)),
      activated_(std::move(activated)), hostChanged_(std::move(hostChanged)) {
    if (!bus_.connected()) {
        host_ = Host::None;
        return;
    }
    service_ =
        "org.kde.StatusNotifierItem-" + std::to_string(QCoreApplication::applicationPid()) + "-1";
    askAgain_.setSingleShot(true);
    askAgain_.setInterval(kAskAgainMs);
    connect(&askAgain_, &QTimer::timeout, this, &StatusNotifierItem::askHost);
    registerAgain_.setSingleShot(true);
    connect(&registerAgain_, &QTimer::timeout, this, [this] {
        if (named_) {
            registerWithWatcher();
        }
    });
    sd_bus* bus = bus_.bus();
    // Who has the watcher's name, and each change of it, from the bus
    // itself; the watcher's signals from any sender, so that nothing asks
    // whose the name is: only the watcher's own connection is heard. The
    // matches go before the question, so nothing falls between.
    const std::string owners = std::string("type='signal',sender='") + kBus + "',path='" +
                               kBusPath + "',interface='" + kBus +
                               "',member='NameOwnerChanged',arg0='" + kWatcher + "'";
    const std::string watchers =
        std::string("type='signal',path='") + kWatcherPath + "',interface='" + kWatcher + "'";
    sd_bus_add_match_async(bus, &ownerMatch_, owners.c_str(), &ownerSignal, nullptr, this);
    sd_bus_add_match_async(bus, &watcherMatch_, watchers.c_str(), &watcherSignal, nullptr, this);
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, kBus, kBusPath, kBus, "GetNameOwner") >= 0 &&
        sd_bus_message_append(call, "s", kWatcher) >= 0) {
        sd_bus_call_async(bus, &ownerCall_, call, &ownerAnswer, this,
                          static_cast<std::uint64_t>(kAnswerWithinMs) * 1000U);
    }
    sd_bus_message_unref(call);
    bus_.settle();
}

StatusNotifierItem::~StatusNotifierItem() {
    for (sd_bus_slot* slot :
         {object_, nameCall_, registerCall_, hostCall_, watcherMatch_, ownerCall_, ownerMatch_}) {
        sd_bus_slot_unref(slot);
    }
}

int StatusNotifierItem::ownerSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    const char* name = nullptr;
    const char* before = nullptr;
    const char* after = nullptr;
    const char* sender = sd_bus_message_get_sender(m);
    if (sender != nullptr && std::strcmp(sender, kBus) == 0 &&
        sd_bus_message_read(m, "sss", &name, &before, &after) >= 0) {
        self->ownerKnown_ = true;
        self->ownerChanged(after);
    }
    return 0;
}

int StatusNotifierItem::ownerAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    self->ownerCall_ = sd_bus_slot_unref(self->ownerCall_);
    const char* owner = "";
    if (sd_bus_message_is_method_error(m, nullptr) != 0 ||
        sd_bus_message_read(m, "s", &owner) < 0) {
        owner = "";
    }
    // A change the bus reported before this answer is older than it.
    if (!self->ownerKnown_ || owner != self->watcherOwner_) {
        self->ownerKnown_ = true;
        self->ownerChanged(owner);
    }
    return 0;
}

void StatusNotifierItem::ownerChanged(const std::string& owner) {
    watcherOwner_ = owner;
    askAgain_.stop();
    // A new watcher, or none: what the last one did with the item is past,
    // and so is any question to it still on its way.
    hostCall_ = sd_bus_slot_unref(hostCall_);
    registerCall_ = sd_bus_slot_unref(registerCall_);
    registerAgain_.stop();
    dropped_ = 0;
    if (std::exchange(refused_, false) && hostChanged_) {
        hostChanged_();
    }
    if (owner.empty()) {
        setHost(Host::None);
        answered();
        return;
    }
    // A watcher that came, or came back, knows nothing of the item yet.
    if (named_) {
        registerWithWatcher();
    }
    askHost();
}

void StatusNotifierItem::busClosed() {
    // Nothing more comes: no watcher, and no host of this kind.
    watcherOwner_.clear();
    askAgain_.stop();
    registerAgain_.stop();
    registered_ = named_ = false;
    setHost(Host::None);
    answered();
}

void StatusNotifierItem::answered() {
    for (const auto& then : std::exchange(rechecks_, {})) {
        then();
    }
}

void StatusNotifierItem::recheck(std::function<void()> then) {
    if (watcherOwner_.empty()) {
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
        return;
    }
    rechecks_.push_back(std::move(then));
    askHost();
}

bool StatusNotifierItem::callWatcher(sd_bus_slot** slot, const char* interface, const char* member,
                                     int (*callback)(sd_bus_message*, void*, sd_bus_error*),
                                     const std::function<int(sd_bus_message*)>& write) {
    *slot = sd_bus_slot_unref(*slot);
    sd_bus* bus = bus_.bus();
    if (bus == nullptr || watcherOwner_.empty()) {
        return false;
    }
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, watcherOwner_.c_str(), kWatcherPath,
                                           interface, member);
    if (r >= 0) {
        r = sd_bus_message_set_auto_start(call, 0);
    }
    if (r >= 0) {
        r = write(call);
    }
    if (r >= 0) {
        r = sd_bus_call_async(bus, slot, call, callback, this,
                              static_cast<std::uint64_t>(kAnswerWithinMs) * 1000U);
    }
    sd_bus_message_unref(call);
    bus_.settle();
    return r >= 0;
}

void StatusNotifierItem::askHost() {
    const bool asked = callWatcher(&hostCall_, "org.freedesktop.DBus.Properties", "Get",
                                   &hostAnswer, [](sd_bus_message* call) {
                                       return sd_bus_message_append(
                                           call, "ss", kWatcher, "IsStatusNotifierHostRegistered");
                                   });
    if (!asked) {
        answered();
    }
}

int StatusNotifierItem::hostAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    self->hostCall_ = sd_bus_slot_unref(self->hostCall_);
    const sd_bus_error* error = sd_bus_message_get_error(m);
    int shown = 0;
    if (error != nullptr) {
        if (unanswered(error)) {
            self->setHost(Host::Unresponsive);
            self->askAgain_.start();
        } else {
            self->setHost(Host::None); // a watcher that says nothing of hosts
        }
    } else if (sd_bus_message_read(m, "v", "b", &shown) >= 0) {
        self->setHost(shown != 0 ? Host::Showing : Host::None);
    } else {
        self->setHost(Host::None);
    }
    self->answered();
    return 0;
}

int StatusNotifierItem::watcherSignal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    const char* sender = sd_bus_message_get_sender(m);
    if (self->watcherOwner_.empty() || sender == nullptr || self->watcherOwner_ != sender) {
        return 0;
    }
    if (sd_bus_message_is_signal(m, kWatcher, "StatusNotifierHostRegistered") > 0) {
        // What the watcher says now holds over an answer on its way.
        self->hostCall_ = sd_bus_slot_unref(self->hostCall_);
        self->askAgain_.stop();
        self->setHost(Host::Showing);
        self->answered();
    } else if (sd_bus_message_is_signal(m, kWatcher, "StatusNotifierHostUnregistered") > 0) {
        self->askHost(); // another host may still be there
    } else if (sd_bus_message_is_signal(m, kWatcher, "StatusNotifierItemUnregistered") > 0) {
        const char* named = nullptr;
        if (!self->named_ || sd_bus_message_read(m, "s", &named) < 0) {
            return 0;
        }
        // Named by its bus name or the connection's, alone or with the path.
        const std::string name = std::string(named).substr(0, std::strcspn(named, "/"));
        const char* unique = nullptr;
        if (name == self->service_ ||
            (sd_bus_get_unique_name(sd_bus_message_get_bus(m), &unique) >= 0 && name == unique)) {
            self->dropped(); // still ours, yet no longer the watcher's
        }
    }
    return 0;
}

void StatusNotifierItem::dropped() {
    if (++dropped_ <= kRegisterAgainTimes) {
        registerAgain_.start(kRegisterAgainMs * dropped_);
        return;
    }
    if (!std::exchange(refused_, true) && hostChanged_) {
        hostChanged_();
    }
}

void StatusNotifierItem::setHost(Host host) {
    if (host == host_) {
        return;
    }
    host_ = host;
    if (hostChanged_) {
        hostChanged_();
    }
}

void StatusNotifierItem::registerWithWatcher() {
    // Nothing waits for the answer: a stuck watcher takes it once it goes
    // on; a refusal is tried again.
    callWatcher(&registerCall_, kWatcher, "RegisterStatusNotifierItem", &registerAnswer,
                [this](sd_bus_message* call) {
                    return sd_bus_message_append(call, "s", service_.c_str());
                });
}

int StatusNotifierItem::registerAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    self->registerCall_ = sd_bus_slot_unref(self->registerCall_);
    const sd_bus_error* error = sd_bus_message_get_error(m);
    if (error != nullptr && self->named_ && !unanswered(error)) {
        self->dropped();
    }
    return 0;
}

void StatusNotifierItem::setVisible(bool visible) {
    visible_ = visible;
    sd_bus* bus = bus_.bus();
    if (bus == nullptr || visible == registered_) {
        return;
    }
    if (visible) {
        registered_ =
            sd_bus_add_object_vtable(bus, &object_, kItemPath, kItem, table(), this) >= 0 &&
            sd_bus_request_name_async(bus, &nameCall_, service_.c_str(), 0, &nameAnswer, this) >= 0;
        if (!registered_) {
            object_ = sd_bus_slot_unref(object_);
        }
        bus_.settle();
        return;
    }
    // The watcher drops the item with its name.
    registerAgain_.stop();
    nameCall_ = sd_bus_slot_unref(nameCall_);
    registerCall_ = sd_bus_slot_unref(registerCall_);
    if (named_) {
        sd_bus_release_name_async(bus, nullptr, service_.c_str(), nullptr, nullptr);
    }
    object_ = sd_bus_slot_unref(object_);
    registered_ = named_ = false;
    bus_.settle();
}

int StatusNotifierItem::nameAnswer(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    self->nameCall_ = sd_bus_slot_unref(self->nameCall_);
    if (sd_bus_message_is_method_error(m, nullptr) != 0) {
        // Another connection holds it (this PID's item of a program before):
        // no item, as where the bus refused the object.
        self->object_ = sd_bus_slot_unref(self->object_);
        self->registered_ = false;
        return 0;
    }
    self->named_ = true;
    self->registerWithWatcher();
    return 0;
}

void StatusNotifierItem::setPictures(std::vector<TrayPicture> pictures) {
    pictures_ = std::move(pictures);
    if (shown_ >= pictures_.size()) {
        shown_ = 0;
    }
    emitSignal("NewIcon");
}

void StatusNotifierItem::showPicture(std::size_t index) {
    if (index == shown_ || index >= pictures_.size()) {
        return;
    }
    shown_ = index;
    emitSignal("NewIcon");
}

void StatusNotifierItem::setHint(const std::string& hint) {
    if (hint == hint_) {
        return;
    }
    hint_ = hint;
    emitSignal("NewToolTip");
    emitSignal("NewIcon"); // its description is the hint too
}

void StatusNotifierItem::emitSignal(const char* name) {
    // Only where a watcher is there to pass the item on: under an XEmbed
    // tray each step would still cost the bus a signal nobody reads. A
    // watcher that comes later reads the item whole.
    if (named_ && !watcherOwner_.empty() && bus_.connected()) {
        sd_bus_emit_signal(bus_.bus(), kItemPath, kItem, name, nullptr);
        bus_.settle();
    }
}

int StatusNotifierItem::property(sd_bus*, const char*, const char*, const char* property,
                                 sd_bus_message* reply, void* userdata, sd_bus_error*) {
    const auto* self = static_cast<const StatusNotifierItem*>(userdata);
    const TrayPicture* shown =
        self->shown_ < self->pictures_.size() ? &self->pictures_[self->shown_] : nullptr;
    const auto pixmaps = [reply](const TrayPicture* picture) {
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        if (r >= 0 && picture != nullptr && !picture->argb.empty()) {
            r = sd_bus_message_open_container(reply, 'r', "iiay");
            if (r >= 0) {
                r = sd_bus_message_append(reply, "ii", picture->width, picture->height);
            }
            if (r >= 0) {
                r = sd_bus_message_append_array(reply, 'y', picture->argb.data(),
                                                picture->argb.size());
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(reply);
            }
        }
        return r >= 0 ? sd_bus_message_close_container(reply) : r;
    };
    const auto is = [property](const char* name) { return std::strcmp(property, name) == 0; };
    if (is("Category")) {
        return sd_bus_message_append(reply, "s", "ApplicationStatus");
    }
    if (is("Id")) {
        return sd_bus_message_append(reply, "s", self->id_.c_str());
    }
    if (is("Title")) {
        return sd_bus_message_append(reply, "s", self->title_.c_str());
    }
    if (is("Status")) {
        return sd_bus_message_append(reply, "s", "Active");
    }
    if (is("WindowId")) {
        return sd_bus_message_append(reply, "i", 0);
    }
    if (is("IconName")) {
        // By name where the picture is installed: the host loads it at the
        // size it draws, sharp at every panel size. No IconThemePath: the
        // desktop's own theme has it, and a path of the item's own makes
        // some hosts (XFCE's panel) build a theme anew for each picture.
        return sd_bus_message_append(reply, "s", shown != nullptr ? shown->name.c_str() : "");
    }
    if (is("IconPixmap")) {
        // Beside the name, for a host that does not load it.
        return pixmaps(shown);
    }
    if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) {
        return pixmaps(nullptr);
    }
    if (is("ToolTip")) {
        // The hint goes where the toolkit's own item put it: the tooltip's title.
        int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (r >= 0) {
            r = sd_bus_message_append(reply, "s", "");
        }
        if (r >= 0) {
            r = pixmaps(nullptr);
        }
        if (r >= 0) {
            r = sd_bus_message_append(reply, "ss", self->hint_.c_str(), "");
        }
        return r >= 0 ? sd_bus_message_close_container(reply) : r;
    }
    if (is("ItemIsMenu")) {
        return sd_bus_message_append(reply, "b", 0);
    }
    if (is("Menu")) {
        return sd_bus_message_append(reply, "o", "/NO_DBUSMENU");
    }
    if (is("IconAccessibleDesc")) {
        // What a screen reader says of the icon: the hint, as the tooltip.
        return sd_bus_message_append(
            reply, "s", self->hint_.empty() ? self->title_.c_str() : self->hint_.c_str());
    }
    return sd_bus_message_append(reply, "s", ""); // the other names, none
}

int StatusNotifierItem::activate(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<StatusNotifierItem*>(userdata);
    // Answered first; the click is the event loop's, not sd-bus's.
    const int r = sd_bus_reply_method_return(m, "");
    QMetaObject::invokeMethod(
        self,
        [self] {
            if (self->activated_) {
                self->activated_();
            }
        },
        Qt::QueuedConnection);
    return r;
}

int StatusNotifierItem::ignore(sd_bus_message* m, void*, sd_bus_error*) {
    // Right and middle clicks and the wheel open nothing. The activation
    // token a host hands before a click is taken and not used: the toolkit
    // cannot give the compositor one it did not make itself.
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable* StatusNotifierItem::table() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", &property, 0, 0),
        SD_BUS_PROPERTY("Id", "s", &property, 0, 0),
        SD_BUS_PROPERTY("Title", "s", &property, 0, 0),
        SD_BUS_PROPERTY("Status", "s", &property, 0, 0),
        SD_BUS_PROPERTY("WindowId", "i", &property, 0, 0),
        SD_BUS_PROPERTY("IconThemePath", "s", &property, 0, 0),
        SD_BUS_PROPERTY("IconName", "s", &property, 0, 0),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", &property, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", &property, 0, 0),
        SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", &property, 0, 0),
        SD_BUS_PROPERTY("AttentionIconName", "s", &property, 0, 0),
        SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", &property, 0, 0),
        SD_BUS_PROPERTY("AttentionMovieName", "s", &property, 0, 0),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", &property, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", &property, 0, 0),
        SD_BUS_PROPERTY("Menu", "o", &property, 0, 0),
        // Ayatana's, which GNOME's AppIndicator extension reads again at
        // every NewIcon: unknown, each step logged an error in the shell.
        SD_BUS_PROPERTY("IconAccessibleDesc", "s", &property, 0, 0),
        SD_BUS_PROPERTY("AttentionAccessibleDesc", "s", &property, 0, 0),
        SD_BUS_METHOD("ContextMenu", "ii", "", &ignore, 0),
        SD_BUS_METHOD("Activate", "ii", "", &activate, 0),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", &ignore, 0),
        SD_BUS_METHOD("Scroll", "is", "", &ignore, 0),
        SD_BUS_METHOD("ProvideXdgActivationToken", "s", "", &ignore, 0),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
        SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
}

std::unique_ptr<TrayItem> makeTrayItem(const std::string& id, const std::string& title,
                                       std::function<void()> activated,
                                       std::function<void()> hostChanged) {
    return std::make_unique<StatusNotifierItem>(id, title, std::move(activated),
                                                std::move(hostChanged));
}

} // namespace platform
