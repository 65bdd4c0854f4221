/*
 * Builds one line of a contact card and prepares the texts shown in it. Two free functions turn
 * stored data into display text, with no widget involved: one shortens dates without a real year,
 * the other translates the title of a value. The widget itself takes finished strings, lays them
 * out once in its constructor and keeps no pointers to its parts, so a changed value needs a new
 * row.
 */
#include "ui/detail/detail_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>

#include "model/birthday.h"
#include "model/text_util.h"
#include "ui/common/palette.h"
#include "ui/detail/copyable_value_label.h"

namespace quillon {

QString card_birthday_text(const QString& stored, const QString& language) {
    // Both ends are anchored, so a longer text that merely starts with such a date goes to the
    // normal formatting. "1604-03-09" becomes "09.03." for "de" and "03/09" for any other
    // language.
    static const QRegularExpression no_year(QStringLiteral("^1604-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = no_year.match(trim_ws(stored));
    if (m.hasMatch()) {
        const QString month = m.captured(1);
        const QString day = m.captured(2);
        return language == QLatin1String("de") ? day + QLatin1Char('.') + month + QLatin1Char('.')
                                               : month + QLatin1Char('/') + day;
    }
    return format_birthday_display(stored, language);
}

QString card_value_label(const QString& label, const QHash<QString, QString>& strings,
                         const QString& default_key) {
    const auto text = [&strings](const char* key) {
        // A key without an entry in the table is shown as the key itself.
        const QString k = QString::fromLatin1(key);
        return strings.value(k, k);
    };
    const QString folded = case_fold(label);
    // The reader's defaults for a value without a type, in either language.
    static const QStringList defaults = {QStringLiteral("e-mail"), QStringLiteral("email"),
                                         QStringLiteral("webseite"), QStringLiteral("website")};
    // A default must match as a whole word, while the tests below accept a part of the label:
    // "Work 2" gives the text of field_work. The first hit wins.
    if (trim_ws(label).isEmpty() || defaults.contains(folded)) {
        return strings.value(default_key, default_key);
    }
    // The same word tests as the editor's label choice, so card and editor agree.
    if (folded.contains(QLatin1String("arbeit")) || folded.contains(QLatin1String("work")))
        return text("field_work");
    if (folded.contains(QLatin1String("privat")) || folded.contains(QLatin1String("home")))
        return text("field_private");
    if (folded.contains(QLatin1String("sonstig")) || folded.contains(QLatin1String("other")))
        return text("field_other");
    return label;
}

DetailRow::DetailRow(const QString& icon_text, const QString& title, const QString& value)
    : QWidget(nullptr) {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 10, 0, 10);
    root->setSpacing(14);

    auto* icon = new QLabel(icon_text);
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(palette::sheet(QStringLiteral(
        "background:@accent; color:white; border-radius:19px; font-size:18px; font-weight:700;")));

    auto* text_wrap = new QVBoxLayout();
    text_wrap->setContentsMargins(0, 0, 0, 0);
    text_wrap->setSpacing(3);
    auto* title_label = new QLabel(title);
    // The title can be a custom label from a card; plain text keeps QLabel from reading it as
    // markup.
    title_label->setTextFormat(Qt::PlainText);
    title_label->setStyleSheet(palette::sheet(QStringLiteral("color:@text_muted; font-size:13px;")));
    auto* value_label = new CopyableValueLabel(value);
    value_label->setWordWrap(true);
    value_label->setStyleSheet(palette::sheet(QStringLiteral("color:@text; font-size:16px;")));
    text_wrap->addWidget(title_label);
    text_wrap->addWidget(value_label);

    // Top alignment keeps the glyph level with the title when the value wraps.
    root->addWidget(icon, 0, Qt::AlignTop);
    root->addLayout(text_wrap, 1);
}

}  // namespace quillon
