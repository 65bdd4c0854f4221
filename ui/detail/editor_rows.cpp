/*
 * Builds the titled text field and the two label-and-value rows of a contact form, and tells
 * whether the user has changed them. A row's constructor turns the stored label into the text of a
 * choice, then build() creates the widgets, fills them and takes a snapshot through data(). Later
 * checks compare the trimmed live text with that snapshot, so showing a stored label in another
 * language is not counted as an edit. The base class must hold the strings and the language before
 * a label is translated, because text_of() and the translation read them.
 */
#include "ui/detail/editor_rows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_core/translator.h"
#include "model/labels.h"
#include "model/text_util.h"
#include "ui/common/palette.h"

namespace quillon {

namespace {

// The @names are no Qt style sheet syntax, so both styles have to pass through palette::sheet
// before they reach setStyleSheet.
const char16_t* const TITLE_STYLE = u"color:@text_muted; font-size:13px;";
const char16_t* const REMOVE_STYLE =
    u"QPushButton { background:@control; color:@text; border:1px solid @control_light; border-radius:8px; "
    "padding:4px 0px; font-size:18px; }QPushButton:hover { background:@control_light; }";

// Exact match: "de" gives the German tooltip, while "de_DE" or an empty code falls to the English
// one.
bool is_de(const QString& language) {
    return language == QLatin1String("de");
}

}  // namespace

EditableLine::EditableLine(const QString& title, const QString& value, bool multiline, QWidget* parent)
    : QWidget(parent), multiline_(multiline) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    title_label_ = new QLabel(title, this);
    title_label_->setStyleSheet(palette::sheet(TITLE_STYLE));
    layout->addWidget(title_label_);
    if (multiline_) {
        auto* edit = new QPlainTextEdit(this);
        edit->setPlainText(value);
        edit->setMinimumHeight(280);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Long lines wrap at the width of the field by default, so no sideways scrolling is needed
        // to read them.
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor_ = edit;
    } else {
        editor_ = new QLineEdit(value, this);
    }
    layout->addWidget(editor_);
    // Read back from the widget instead of copied from value: trimming and the editor's own
    // handling of line breaks then affect both sides of changed() alike. With " Anna " as value
    // the snapshot is "Anna", and the untouched field counts as unchanged.
    initial_ = text();
}

QString EditableLine::text() const {
    // multiline_ is set once in the constructor and decides which class editor_ has, so the static
    // casts here and in set_text() depend on the flag and the widget staying in step.
    if (multiline_) {
        return trim_ws(static_cast<QPlainTextEdit*>(editor_)->toPlainText());
    }
    return trim_ws(static_cast<QLineEdit*>(editor_)->text());
}

// Leaves initial_ alone, so a text set here that differs from the first one after trimming makes
// changed() true, just as typing would.
void EditableLine::set_text(const QString& value) {
    if (multiline_) {
        static_cast<QPlainTextEdit*>(editor_)->setPlainText(value);
    } else {
        static_cast<QLineEdit*>(editor_)->setText(value);
    }
}

LabelValueRowBase::LabelValueRowBase(const QHash<QString, QString>& strings, const QString& language,
                                     QWidget* parent)
    : QWidget(parent), strings_(strings), language_(language) {}

// Called once by the constructor of a derived row, since the choices and the translated label
// depend on the kind of row. Until then the widget pointers are null, and data() and the change
// checks must not be used.
void LabelValueRowBase::build(const QStringList& items, const QString& normalized, const QString& value,
                              const QString& placeholder, const QString& remove_tooltip) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    type_combo_ = new QComboBox(this);
    type_combo_->setMinimumWidth(170);
    type_combo_->addItems(items);
    // The combo box is not editable, so a label outside the standard choices needs an entry of its
    // own. Without it findText() would give -1, the first choice would be shown, and the custom
    // label would be lost from data().
    if (!normalized.isEmpty() && !items.contains(normalized)) {
        type_combo_->addItem(normalized);
    }
    // An empty label matches no choice here: -1 becomes 0, and the first item is selected.
    type_combo_->setCurrentIndex(qMax(0, type_combo_->findText(normalized)));
    // Only a focused choice takes the wheel; otherwise the form scrolls on.
    type_combo_->setFocusPolicy(Qt::StrongFocus);
    value_edit_ = new QLineEdit(value, this);
    value_edit_->setPlaceholderText(placeholder);
    remove_btn_ = new QPushButton(QStringLiteral("\u2212"), this);
    remove_btn_->setFixedWidth(34);
    remove_btn_->setToolTip(remove_tooltip);
    remove_btn_->setStyleSheet(palette::sheet(REMOVE_STYLE));
    layout->addWidget(type_combo_, 0);
    layout->addWidget(value_edit_, 1);
    layout->addWidget(remove_btn_, 0);
    // Must come after the fields are filled. The snapshot holds the label as shown, not as stored,
    // so a caller that wants to keep the stored wording has to look at label_changed() first.
    initial_ = data();
}

bool LabelValueRowBase::label_changed() const {
    return trim_ws(type_combo_->currentText()) != initial_.label;
}

bool LabelValueRowBase::value_changed() const {
    return trim_ws(value_edit_->text()) != initial_.value;
}

LabelValue LabelValueRowBase::data() const {
    return {trim_ws(type_combo_->currentText()), trim_ws(value_edit_->text())};
}

PhoneEditRow::PhoneEditRow(const QHash<QString, QString>& strings, const QString& language,
                           const QString& label, const QString& value, QWidget* parent)
    : LabelValueRowBase(strings, language, parent) {
    QStringList items;
    // The order is that of the drop-down list, and the first key is also what build() falls back
    // to. A key missing from strings appears as the key itself.
    for (const char* key :
         {"field_mobile", "field_private", "field_work", "field_main", "field_fax", "field_other"}) {
        items << text_of(QLatin1String(key));
    }
    // A new row has no label and starts as mobile. A label of blanks only is not empty here, but
    // _phone_choice() trims it to nothing and build() then selects index 0, which is mobile too.
    const QString normalized =
        _phone_choice(label.isEmpty() ? text_of(QStringLiteral("field_mobile")) : label);
    build(items, normalized, value, text_of(QStringLiteral("field_phone")),
          is_de(language) ? QStringLiteral("Nummer entfernen") : QStringLiteral("Remove number"));
}

QString PhoneEditRow::_phone_choice(const QString& label) const {
    // A plain standard label selects its choice; anything more (a custom label, a pager,
    // "Arbeit, Fax") is shown as it is, so that nothing the card says is hidden.
    static const QStringList plain = {
        QStringLiteral("mobiltelefon"), QStringLiteral("mobile"),      QStringLiteral("mobil"),
        QStringLiteral("cell"),         QStringLiteral("iphone"),      QStringLiteral("privat"),
        QStringLiteral("home"),         QStringLiteral("arbeit"),      QStringLiteral("work"),
        QStringLiteral("fax"),          QStringLiteral("hauptnummer"), QStringLiteral("main"),
        QStringLiteral("telefon"),      QStringLiteral("phone"),       QStringLiteral("voice")};
    // Gives the UI text of one standard word, or an empty string as the sign that the word is not
    // standard. The comparison is on the trimmed, folded word as a whole, so "Work" passes while
    // "Work 2" does not.
    const auto standard = [this](const QString& word) -> QString {
        const QString folded = case_fold(trim_ws(word));
        // Handled apart from the list so that the result is the very text the constructor put
        // among the choices.
        if (folded == u"sonstiges" || folded == u"other") {
            return text_of(QStringLiteral("field_other"));
        }
        return plain.contains(folded) ? translate_phone_label(trim_ws(word), language()) : QString();
    };
    const QString single = standard(label);
    if (!single.isEmpty()) {
        return single;
    }
    // "Arbeit, Fax": standard words only, each shown in the UI language; the row still
    // counts as unchanged while that text stays, so the stored line is kept.
    const QStringList words = trim_ws(label).split(QLatin1Char(','));
    QStringList shown;
    // One word that is not standard stops the translation of the whole label: "Arbeit, Pager"
    // comes back as written, not half translated. The same holds for "Arbeit,", as the split
    // leaves an empty second part.
    for (const QString& word : words) {
        const QString translated = standard(word);
        if (translated.isEmpty()) {
            return trim_ws(label);
        }
        shown << translated;
    }
    return words.size() > 1 ? shown.join(QStringLiteral(", ")) : trim_ws(label);
}

LabeledValueEditRow::LabeledValueEditRow(const QHash<QString, QString>& strings, const QString& language,
                                         const QString& field_key, const QString& label, const QString& value,
                                         const QString& remove_tooltip, QWidget* parent)
    : LabelValueRowBase(strings, language, parent), field_key_(field_key) {
    const QStringList items{text_of(QStringLiteral("field_private")), text_of(QStringLiteral("field_work")),
                            text_of(QStringLiteral("field_other"))};
    // _translate_label() reads field_key_, which the initialiser list has already set at this
    // point.
    const QString normalized =
        _translate_label(label.isEmpty() ? text_of(QStringLiteral("field_private")) : label);
    build(items, normalized, value, text_of(field_key), remove_tooltip);
}

QString LabeledValueEditRow::_translate_label(const QString& label) const {
    const QString folded = case_fold(label);
    // The card reader's default label of the field ("E-Mail", "Webseite") in the UI language.
    for (const QString& code : {QStringLiteral("de"), QStringLiteral("en")}) {
        // The result is the field's own name, which is not among the three items of the
        // constructor, so build() normally adds it as a further choice.
        if (folded == case_fold(builtin_text(code, field_key_)))
            return text_of(field_key_);
    }
    const auto has = [&folded](const char* a, const char* b) {
        // Looks for a part of the label, unlike the phone row, which compares whole words. A label
        // such as "Arbeit (Büro)" therefore selects the work choice.
        return folded.contains(QLatin1String(a)) || folded.contains(QLatin1String(b));
    };
    // The order of the tests settles labels that hold several of the words: "privat/arbeit"
    // becomes work because this test runs first.
    if (has("arbeit", "work")) {
        return text_of(QStringLiteral("field_work"));
    }
    if (has("privat", "home")) {
        return text_of(QStringLiteral("field_private"));
    }
    if (has("sonstig", "other")) {
        return text_of(QStringLiteral("field_other"));
    }
    // Returned unfolded, so build() offers the label in its stored spelling.
    return label;
}

}  // namespace quillon
