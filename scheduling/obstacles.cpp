#include "scheduling/obstacles.h"

#include <cstddef>

namespace scheduling {

namespace {

// A name or reason another program chose: one line, and short enough for a
// tray hint.
constexpr std::size_t kNameLimit = 60;

std::string oneShortLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool control = byte < 0x20 || byte == 0x7f;
        if (control || c == ' ') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    if (line.size() > kNameLimit) {
        std::size_t cut = kNameLimit;
        // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        line = line.substr(0, cut) + "…";
    }
    return line;
}

std::optional<std::string> reason(PowerOffObstacle obstacle, const std::string& blocker,
                                  const std::string& blockerWhy) {
    switch (obstacle) {
    case PowerOffObstacle::None:
    case PowerOffObstacle::Unknown:
        return std::nullopt;
    case PowerOffObstacle::NeedsPassword:
        return "vypnutí vyžaduje heslo správce";
    case PowerOffObstacle::NotPermitted:
        return "tento uživatel nemá právo počítač vypnout";
    case PowerOffObstacle::NotSupported:
        return "tento systém vypnutí nepodporuje";
    case PowerOffObstacle::ServiceMissing:
        return "služba systému, která počítač vypíná, není k dispozici";
    case PowerOffObstacle::Inhibited: {
        const std::string who = oneShortLine(blocker);
        const std::string why = oneShortLine(blockerWhy);
        std::string text = "vypnutí nyní blokuje " + (who.empty() ? "jiný program" : who);
        if (!why.empty()) {
            text += " (" + why + ")";
        }
        return text;
    }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> obstacleText(const PowerOffReadiness& readiness) {
    const std::optional<std::string> why =
        reason(readiness.obstacle, readiness.blocker, readiness.blockerWhy);
    if (!why) {
        return std::nullopt;
    }
    return kWillNotPowerOff + *why + ".";
}

std::string refusalText(const PowerOffOutcome& outcome) {
    const std::optional<std::string> why = reason(outcome.cause, {}, {});
    return std::string(kPowerOffFailed) + (why ? ": " + *why : std::string()) + ".\n" +
           kShutdownFailedPrefix + outcome.failure;
}

} // namespace scheduling
