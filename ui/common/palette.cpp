/*
 * Fills style sheet templates with palette colours in one pass from left to right. Text is copied
 * up to the next `@`, the token characters after it are looked up in a fixed table, and the
 * colour, its channels or the original text is appended. Inserted text is not scanned again. The
 * table pairs names with the addresses of the header's constants, so a new colour needs an entry
 * there before a template can name it.
 */
#include "ui/common/palette.h"

#include <QStringView>

namespace quillon::palette {

namespace {

struct Token {
    QStringView name;
    const QColor* colour;
};

const QColor* find_colour(QStringView name) {
    static const Token tokens[] = {
        {u"window", &WINDOW},
        {u"list", &LIST},
        {u"bar", &BAR},
        {u"card", &CARD},
        {u"field", &FIELD},
        {u"control", &CONTROL},
        {u"control_light", &CONTROL_LIGHT},
        {u"separator", &SEPARATOR},
        {u"placeholder", &PLACEHOLDER},
        {u"bar_edge", &BAR_EDGE},
        {u"tool_edge", &TOOL_EDGE},
        {u"tool_edge_disabled", &TOOL_EDGE_DISABLED},
        {u"action", &ACTION},
        {u"action_hover", &ACTION_HOVER},
        {u"action_disabled", &ACTION_DISABLED},
        {u"action_edge_disabled", &ACTION_EDGE_DISABLED},
        {u"splitter_hover", &SPLITTER_HOVER},
        {u"scroll_handle_hover", &SCROLL_HANDLE_HOVER},
        {u"text", &TEXT},
        {u"text_muted", &TEXT_MUTED},
        {u"text_disabled", &TEXT_DISABLED},
        {u"calendar_disabled", &CALENDAR_DISABLED},
        {u"white", &WHITE},
        {u"accent", &ACCENT},
        {u"accent_hover", &ACCENT_HOVER},
        {u"accent_edge", &ACCENT_EDGE},
        {u"option_edge", &OPTION_EDGE},
        {u"option_hover", &OPTION_HOVER},
        {u"option_checked_edge", &OPTION_CHECKED_EDGE},
        {u"danger", &DANGER},
        {u"danger_edge", &DANGER_EDGE},
        {u"danger_text", &DANGER_TEXT},
        {u"danger_hover", &DANGER_HOVER},
        {u"danger_hover_edge", &DANGER_HOVER_EDGE},
        {u"danger_hover_text", &DANGER_HOVER_TEXT},
        {u"danger_link", &DANGER_LINK},
        {u"danger_link_hover", &DANGER_LINK_HOVER},
        {u"tick_checked", &TICK_CHECKED},
        {u"tick_checked_edge", &TICK_CHECKED_EDGE},
        {u"tick_mark", &TICK_MARK},
        {u"tick_mark_edge", &TICK_MARK_EDGE},
        {u"tick_edge", &TICK_EDGE},
        {u"tick_edge_hover", &TICK_EDGE_HOVER},
        {u"filter_edge", &FILTER_EDGE},
        {u"filter_edge_notice", &FILTER_EDGE_NOTICE},
        {u"clear", &CLEAR},
        {u"clear_edge", &CLEAR_EDGE},
        {u"clear_hover", &CLEAR_HOVER},
        {u"clear_pulse_hover", &CLEAR_PULSE_HOVER},
        {u"clear_pulse_hover_edge", &CLEAR_PULSE_HOVER_EDGE},
        {u"call_idle_edge", &CALL_IDLE_EDGE},
        {u"call_ring", &CALL_RING},
    };
    // The comparison is exact and case-sensitive; an empty name matches no entry.
    for (const Token& token : tokens) {
        if (token.name == name) {
            return token.colour;
        }
    }
    return nullptr;
}

bool is_token_char(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

const QStringView CHANNELS = u".rgb";

// Whether `.rgb`, and no longer word, stands at pos.
bool channels_follow(QStringView templ, qsizetype pos) {
    const qsizetype after = pos + CHANNELS.size();
    // `@window.rgb` passes, `@window.rgba` does not: there the token becomes a hex colour and
    // `.rgba` stays behind as plain text.
    return templ.mid(pos).startsWith(CHANNELS) && !(after < templ.size() && is_token_char(templ[after]));
}

}  // namespace

QString sheet(QStringView templ) {
    QString out;
    out.reserve(templ.size());
    qsizetype i = 0;
    while (i < templ.size()) {
        const qsizetype at = templ.indexOf(u'@', i);
        if (at < 0) {
            out += templ.mid(i);
            break;
        }
        out += templ.mid(i, at - i);
        qsizetype end = at + 1;
        // Takes the longest run, so `@text_muted` is not read as `@text` followed by `_muted`.
        while (end < templ.size() && is_token_char(templ[end])) {
            ++end;
        }
        const QColor* colour = find_colour(templ.mid(at + 1, end - at - 1));
        if (colour != nullptr && channels_follow(templ, end)) {
            // `@bar.rgb` gives `21, 21, 24`; the caller's template supplies the `rgba(` around it
            // and the alpha.
            out += QStringLiteral("%1, %2, %3").arg(colour->red()).arg(colour->green()).arg(colour->blue());
            end += CHANNELS.size();
        } else if (colour != nullptr) {
            // name() writes lower-case hex digits; upper-cased, `@accent` gives `#0A84FF`.
            out += colour->name(QColor::HexRgb).toUpper();
        } else {
            // A lone `@` also ends here, with an empty name, and is copied through.
            out += templ.mid(at, end - at);
        }
        // end is at least one past the `@`, so the loop moves on even when nothing was replaced.
        i = end;
    }
    return out;
}

}  // namespace quillon::palette
