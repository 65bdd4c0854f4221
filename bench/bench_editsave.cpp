// quillon-bench editsave: the card that saving from the real edit form would send
// after one edit made as a user would make it.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <functional>

#include "app_core/translator.h"
#include "bench/bench.h"
#include "model/contact_record.h"
#include "model/text_util.h"
#include "model/vcard_reader.h"
#include "ui/detail/birthday_field.h"
#include "ui/detail/contact_edit_form.h"
#include "ui/detail/editor_rows.h"

namespace quillon::bench {

namespace {

const QString BOOK = QStringLiteral("Kontakte");

// Writes by byte count, not as a C string, so a NUL inside a card would not cut the output short.
void print_text(FILE* stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
}

// Gives null when the editor of the field is not a QLineEdit. The operations use the result
// unchecked, so pass only single-line fields; the notes field is cast to QPlainTextEdit instead.
QLineEdit* line_of(const EditableLine* field) {
    return qobject_cast<QLineEdit*>(field->editor());
}

// The first row that shows a value, else null.
template <typename Row>
Row* first_filled(const QList<QPointer<Row>>& rows) {
    // A row deleted in the meantime leaves a null QPointer behind, which is skipped like a row
    // with an empty value.
    for (const QPointer<Row>& row : rows) {
        if (row && !row->data().value.isEmpty()) {
            return row;
        }
    }
    return nullptr;
}

using Op = std::function<void(ContactEditForm&, const QString& language)>;

// Maps each OP word to an edit made through the form's widgets, so the form's own signal handlers
// run as they would for a user. A word added here must also go into the usage text of
// editsave_command, which checks OP against these keys.
QHash<QString, Op> operations() {
    QHash<QString, Op> ops;
    ops.insert(QStringLiteral("none"), [](ContactEditForm&, const QString&) {});
    ops.insert(QStringLiteral("phone-change"), [](ContactEditForm& form, const QString&) {
        // Without a filled phone row the form stays untouched, and the card comes out as it would
        // for "none".
        if (PhoneEditRow* row = first_filled(form.widgets().phone_rows)) {
            row->value_edit()->setText(row->value_edit()->text() + QStringLiteral("9"));
        }
    });
    ops.insert(QStringLiteral("phone-add"), [](ContactEditForm& form, const QString&) {
        // click() runs directly connected slots before it returns. The next line relies on that:
        // it takes the new row to be the last one in the list.
        form.widgets().add_phone_btn->click();
        form.widgets().phone_rows.last()->value_edit()->setText(QStringLiteral("+49 30 5550000"));
    });
    ops.insert(QStringLiteral("phone-label"), [](ContactEditForm& form, const QString&) {
        if (PhoneEditRow* row = first_filled(form.widgets().phone_rows)) {
            QComboBox* combo = row->type_combo();
            // "Arbeit" / "Work", or "Privat" / "Home" when that is the label already.
            combo->setCurrentIndex(combo->currentIndex() == 2 ? 1 : 2);
        }
    });
    ops.insert(QStringLiteral("email-remove"), [](ContactEditForm& form, const QString&) {
        if (LabeledValueEditRow* row = first_filled(form.widgets().email_rows)) {
            row->remove_btn()->click();
        }
    });
    ops.insert(QStringLiteral("first-name"), [](ContactEditForm& form, const QString&) {
        QLineEdit* edit = line_of(form.widgets().edit_first_name);
        // Picks the other name when the field already holds the first, so the text differs from
        // the stored one on every card.
        edit->setText(edit->text() == u"Zora" ? QStringLiteral("Zoe") : QStringLiteral("Zora"));
    });
    ops.insert(QStringLiteral("birthday"), [](ContactEditForm& form, const QString& language) {
        QLineEdit* edit = form.widgets().edit_birthday->text_edit();
        const bool de = language == u"de";
        // The date is typed in the order of the form's language: both strings mean 5 March 1990. A
        // card that already shows this date gets 6 March instead, so the field still changes.
        const QString date = de ? QStringLiteral("05.03.1990") : QStringLiteral("03/05/1990");
        edit->setText(
            edit->text() == date ? (de ? QStringLiteral("06.03.1990") : QStringLiteral("03/06/1990")) : date);
    });
    ops.insert(QStringLiteral("note"), [](ContactEditForm& form, const QString&) {
        auto* edit = qobject_cast<QPlainTextEdit*>(form.widgets().edit_notes->editor());
        edit->setPlainText(edit->toPlainText().isEmpty()
                               ? QStringLiteral("Neue Notiz")
                               : edit->toPlainText() + QStringLiteral(" (ge\u00e4ndert)"));
    });
    ops.insert(QStringLiteral("street"), [](ContactEditForm& form, const QString&) {
        line_of(form.widgets().edit_street)->setText(QStringLiteral("Neue Stra\u00dfe 5"));
    });
    return ops;
}

// The record as the program holds a card of the book "Kontakte".
ContactRecord as_stored(const QString& card, int index) {
    // The href and etag are made up from the card's position, counted from 1, so they differ
    // between cards: the third card gets card-3.vcf and an etag of "etag-3" with the quotes as
    // part of the value.
    ContactRecord record = parse_vcard(card);
    record.href = QStringLiteral("/dav/kontakte/card-%1.vcf").arg(index);
    record.etag = QStringLiteral("\"etag-%1\"").arg(index);
    record.addressbook_name = BOOK;
    // Puts the book's name first among the groups, unless the card already lists it.
    if (!record.groups.contains(BOOK)) {
        record.groups.prepend(BOOK);
    }
    return record;
}

}  // namespace

int editsave_command(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Drops the program name and the subcommand.
    QStringList args = app.arguments().mid(2);
    QString language = QStringLiteral("de");
    // The option counts only in first place and with a value after it; anywhere else it would be
    // read as OP or as a file.
    if (args.size() >= 2 && args.first() == u"--lang") {
        args.removeFirst();
        language = args.takeFirst();
    }
    const QHash<QString, Op> ops = operations();
    const QString usage = QStringLiteral(
        "usage: quillon-bench editsave [--lang de|en] OP FILE...\n"
        "  OP: none phone-change phone-add phone-label email-remove "
        "first-name birthday note street\n");
    // Checked after --lang is taken off, so two arguments are the least that works: OP and one
    // file.
    if ((language != u"de" && language != u"en") || args.size() < 2 || !ops.contains(args.first())) {
        print_text(stderr, usage);
        return 2;
    }
    const Op op = ops.value(args.takeFirst());
    QStringList cards;
    qint64 bytes = 0;
    if (!read_cards(args, cards, bytes)) {
        return 1;
    }
    const QHash<QString, QString> strings = LANGS().value(language);
    QList<ContactRecord> records;
    for (int i = 0; i < cards.size(); ++i) {
        records.append(as_stored(cards.at(i), i + 1));
    }
    // Group cards among them give their members the group, as a synchronisation does.
    for (const ContactRecord& group : records) {
        // Memberships are filled in for the whole list before the first form opens, so a group
        // card may stand after its members. Only the members' group lists grow, not the record
        // list, so the references of both loops stay valid.
        if (!group.is_group) {
            continue;
        }
        for (ContactRecord& member : records) {
            if (group.member_uids.contains(member.uid) && !member.groups.contains(group.display_name)) {
                member.groups.append(group.display_name);
            }
        }
    }
    for (int i = 0; i < records.size(); ++i) {
        const ContactRecord& stored = records.at(i);
        // The groups handed to the form leave out the book's own name, which as_stored put into
        // the record.
        QStringList offered;
        for (const QString& group : stored.groups) {
            if (group != BOOK) {
                offered.append(group);
            }
        }
        // A card that throws ends the run with its number counted from 1; cards printed before it
        // stay in the output.
        try {
            // A new form for each card keeps one card's edit out of the next. The operation must
            // run between construction and get_edited_contact, which gets the same stored record
            // the form was opened with.
            ContactEditForm form(strings, language, stored, offered);
            op(form, language);
            const ContactRecord edited = form.get_edited_contact(stored, std::nullopt);
            print_text(stdout, edited.raw_vcard);
        } catch (const std::exception& e) {
            print_text(stderr, QStringLiteral("card %1: %2\n").arg(i + 1).arg(QString::fromUtf8(e.what())));
            return 1;
        }
    }
    return 0;
}

}  // namespace quillon::bench
