#include "scheduling/obstacles.h"

#include <cstddef>
#include <utility>

namespace scheduling {

namespace {

// A name or reason another program chose: one line, and short enough for a
// tray hint.
constexpr std::size_t kNameLimit = 60;

// The code point that starts at `at` and how many bytes it takes; a byte
// that starts no valid sequence is one unknown code point.
std::pair<char32_t, std::size_t> codePoint(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    const std::size_t length = first < 0x80           ? 1
                               : (first >> 5) == 0x6  ? 2
                               : (first >> 4) == 0xE  ? 3
                               : (first >> 3) == 0x1E ? 4
                                                      : 0;
    if (length == 0 || at + length > text.size()) {
        return {0xFFFD, 1};
    }
    char32_t value = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length};
}

// What ends a line or breaks one: controls, the next-line and the line and
// paragraph separators.
bool breaksTheLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// What would turn the direction of the sentence around it, or shows as
// nothing or as a box: bidirectional marks, embeddings, overrides and
// isolates, and what stands for a broken sequence.
bool dropped(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFFFD || c == 0xFEFF;
}

// A name or reason another program chose: printable text on one line, that
// cannot reverse or break the program's own sentence, short enough for a
// tray hint, cut at a word where it is too long.
std::string oneShortLine(const std::string& text) {
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = codePoint(text, at);
        if (breaksTheLine(c) || c == ' ') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else if (!dropped(c)) {
            line += text.substr(at, length);
        }
        at += length;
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
        // At a word, where one ends in the latter half.
        const std::size_t space = line.rfind(' ', cut);
        if (space != std::string::npos && space >= kNameLimit / 2) {
            cut = space;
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
    case PowerOffObstacle::Inhibited:
        return "vypnutí nyní blokuje " +
               blockerText({PowerOffObstacle::Inhibited, blocker, blockerWhy});
    }
    return std::nullopt;
}

} // namespace

std::string blockerText(const PowerOffReadiness& readiness) {
    const std::string who = oneShortLine(readiness.blocker);
    const std::string why = oneShortLine(readiness.blockerWhy);
    std::string text = who.empty() ? "jiný program" : who;
    if (!why.empty()) {
        text += " (" + why + ")";
    }
    return text;
}

std::optional<std::string> obstacleText(const PowerOffReadiness& readiness) {
    const std::optional<std::string> why =
        reason(readiness.obstacle, readiness.blocker, readiness.blockerWhy);
    if (!why) {
        return std::nullopt;
    }
    return kWillNotPowerOff + *why + ".";
}

std::string refusalText(const PowerOffOutcome& outcome, const PowerOffReadiness& found) {
    const bool named = found.obstacle == PowerOffObstacle::Inhibited;
    const std::optional<std::string> why =
        named ? reason(found.obstacle, found.blocker, found.blockerWhy)
              : reason(outcome.cause, {}, {});
    return std::string(kPowerOffFailed) + (why ? ": " + *why : std::string()) + ".\n" +
           kShutdownFailedPrefix + outcome.failure;
}

} // namespace scheduling
