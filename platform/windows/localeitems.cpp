/*
 * Supplies the time settings' raw texts from Windows: each item asked for is mapped to a locale
 * constant, fetched and handed back as UTF-8, or as nothing when the fetch fails.
 */
#include "platform/windows/localeitems.h"

#include "platform/windows/utf.h"

#include <windows.h>

#include <optional>
#include <string>

namespace platform {

namespace {

// The item in the ANSI code page, converted to UTF-8 as the core keeps texts.
std::optional<std::string> readItem(LCTYPE type) {
    // The thread's locale, not the user's default: reloadTimeSettings resets it before reading, or
    // changed settings could be missed.
    const LCID locale = ::GetThreadLocale();
    const int size = ::GetLocaleInfoA(locale, type, nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::string ansi(static_cast<std::size_t>(size), '\0');
    if (::GetLocaleInfoA(locale, type, ansi.data(), size) <= 0) {
        return std::nullopt;
    }
    // The size counts the terminating null, so ":" reports 2 and is cut to 1 character.
    ansi.resize(static_cast<std::size_t>(size - 1));
    // An item set to empty text is still a value, distinct from the nullopt of a failed read.
    if (ansi.empty()) {
        return ansi;
    }
    return narrow(widen(ansi, CP_ACP));
}

LCTYPE typeOf(scheduling::LocaleItem item) {
    using scheduling::LocaleItem;
    switch (item) {
    case LocaleItem::TimeSeparator:
        return LOCALE_STIME;
    case LocaleItem::DecimalSeparator:
        return LOCALE_SDECIMAL;
    case LocaleItem::AmDesignator:
        return LOCALE_S1159;
    case LocaleItem::PmDesignator:
        return LOCALE_S2359;
    case LocaleItem::HourLeadingZero:
        return LOCALE_ITLZERO;
    case LocaleItem::ClockType:
        return LOCALE_ITIME;
    case LocaleItem::MarkerPosition:
        return LOCALE_ITIMEMARKPOSN;
    }
    return 0;
}

} // namespace

scheduling::TimeSettings readLocaleTimeSettings() {
    return scheduling::readTimeSettings(
        [](scheduling::LocaleItem item) { return readItem(typeOf(item)); });
}

} // namespace platform
