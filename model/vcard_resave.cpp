#include "model/vcard_resave.h"

#include <QHash>
#include <QSet>

#include <optional>

#include "model/raw_extract.h"
#include "model/text_util.h"
#include "model/vcard_blocks.h"
#include "model/vcard_card.h"
#include "model/vcard_lines.h"
#include "model/vcard_reader.h"
#include "model/vcard_writer.h"

namespace quillon {

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString block_text(const VCardBlock& block) {
    return block.lines.join(CRLF);
}

// The one logical line of a block, unfolded and with its soft breaks joined.
QString logical_line(const VCardBlock& block) {
    return _join_soft_line_breaks(_unfold_vcard_lines(block_text(block))).value(0);
}

// A stored entry with the lines it came from.
struct StoredEntry {
    LabelValue entry;
    QStringList texts;  // its block, then the X-ABLabel lines of its item group
    bool used = false;
};

QStringList label_texts(const QList<VCardBlock>& blocks, const QString& group) {
    QStringList out;
    if (group.isEmpty()) {
        return out;
    }
    for (const VCardBlock& b : blocks) {
        if (b.group == group && b.name == u"X-ABLABEL") {
            out.append(block_text(b));
        }
    }
    return out;
}

std::optional<LabelValue> address_of_line(const QString& line) {
    try {
        const VCard card =
            read_vcard_card(QStringLiteral("BEGIN:VCARD") + CRLF + line + CRLF + QStringLiteral("END:VCARD"));
        if (const VCardProperty* adr = card.first(QStringLiteral("ADR"))) {
            return _address_entry(*adr);
        }
    } catch (const VCardError&) {
    }
    return std::nullopt;
}

QList<StoredEntry> stored_entries(const QList<VCardBlock>& blocks, const QString& name,
                                  const QString& default_label, const QHash<QString, QString>& item_labels) {
    QList<StoredEntry> out;
    for (const VCardBlock& b : blocks) {
        if (b.nested || b.name != name) {
            continue;
        }
        const QString line = logical_line(b);
        const std::optional<LabelValue> entry =
            name == u"ADR" ? address_of_line(line)
                           : _raw_entry_of_line(line, name, default_label, item_labels);
        if (entry && !entry->value.isEmpty()) {
            out.append({*entry, QStringList{block_text(b)} + label_texts(blocks, b.group), false});
        }
    }
    return out;
}

// The lines of the stored entry the edited entry left as it was, once each.
std::optional<QStringList> take_unchanged(QList<StoredEntry>& stored, const LabelValue& edited,
                                          bool address) {
    const QString value = address ? edited.value : trim_ws(edited.value);
    for (StoredEntry& s : stored) {
        if (!s.used && s.entry.label == edited.label && s.entry.value == value) {
            s.used = true;
            return s.texts;
        }
    }
    return std::nullopt;
}

QStringList first_block(const QList<VCardBlock>& blocks, const QString& name) {
    for (const VCardBlock& b : blocks) {
        if (!b.nested && b.name == name) {
            return {block_text(b)};
        }
    }
    return {};
}

QStringList all_blocks(const QList<VCardBlock>& blocks, const QString& name) {
    QStringList out;
    for (const VCardBlock& b : blocks) {
        if (!b.nested && b.name == name) {
            out.append(block_text(b));
        }
    }
    return out;
}

// The entries the writer made a property of, in its order.
LabelValueList written_entries(const LabelValueList& entries) {
    LabelValueList out;
    for (const LabelValue& e : entries) {
        if (!trim_ws(e.value).isEmpty()) {
            out.append(e);
        }
    }
    return out;
}

}  // namespace

QString _keep_unchanged_stored_properties(const QString& built_card, const ContactRecord& edited,
                                          const ContactRecord& stored) {
    if (trim_ws(stored.raw_vcard).isEmpty()) {
        return built_card;
    }
    const QList<VCardBlock> old_blocks = _card_property_blocks(stored.raw_vcard);
    const QList<VCardBlock> built = _card_property_blocks(built_card);

    QStringList old_lines;
    for (const VCardBlock& b : old_blocks) {
        if (!b.nested) {
            old_lines.append(logical_line(b));
        }
    }
    const QHash<QString, QString> item_labels = _raw_item_labels(old_lines);

    struct Kind {
        QString name;
        LabelValueList entries;
        QList<StoredEntry> stored;
        qsizetype next = 0;
    };
    QList<Kind> kinds = {
        {QStringLiteral("TEL"), written_entries(edited.phones),
         stored_entries(old_blocks, QStringLiteral("TEL"), QStringLiteral("Telefon"), item_labels)},
        {QStringLiteral("EMAIL"), written_entries(edited.emails),
         stored_entries(old_blocks, QStringLiteral("EMAIL"), QStringLiteral("E-Mail"), item_labels)},
        {QStringLiteral("URL"), written_entries(edited.urls),
         stored_entries(old_blocks, QStringLiteral("URL"), QStringLiteral("Webseite"), item_labels)},
        {QStringLiteral("ADR"), written_entries(edited.addresses),
         stored_entries(old_blocks, QStringLiteral("ADR"), QStringLiteral("Adresse"), item_labels)},
    };

    // Single fields: the stored lines while the fields shown for them are unchanged.
    QHash<QString, QStringList> single;
    auto keep_single = [&](const QString& name, bool unchanged, bool every) {
        const QStringList texts = every ? all_blocks(old_blocks, name) : first_block(old_blocks, name);
        if (unchanged && (!texts.isEmpty() || every)) {
            single.insert(name, texts);
        }
    };
    keep_single(QStringLiteral("FN"), edited.display_name == stored.display_name, false);
    keep_single(QStringLiteral("N"),
                edited.first_name == stored.first_name && edited.last_name == stored.last_name, false);
    keep_single(QStringLiteral("ORG"), edited.organization == stored.organization, false);
    keep_single(QStringLiteral("BDAY"), edited.birthday == stored.birthday, false);
    // A 2.1 note's CR LF would come back as LF; an unchanged note keeps its line too.
    keep_single(QStringLiteral("NOTE"), edited.notes == stored.notes, false);
    keep_single(QStringLiteral("CATEGORIES"),
                edited.groups == stored.groups && edited.addressbook_name == stored.addressbook_name, true);

    QSet<QString> used_groups;
    for (const VCardBlock& b : old_blocks) {
        if (!b.group.isEmpty()) {
            used_groups.insert(b.group);
        }
    }

    QStringList out{QStringLiteral("BEGIN:VCARD")};
    int next_item = 0;
    for (const VCardBlock& b : built) {
        if (b.name == u"X-ABLABEL") {
            continue;  // placed with its property below
        }
        if (single.contains(b.name)) {
            out += single.take(b.name);
            continue;
        }
        QStringList texts{block_text(b)};
        bool kept = false;
        for (Kind& kind : kinds) {
            if (kind.name != b.name || kind.next >= kind.entries.size()) {
                continue;
            }
            const LabelValue& entry = kind.entries.at(kind.next++);
            if (const std::optional<QStringList> stored_texts =
                    take_unchanged(kind.stored, entry, kind.name == u"ADR")) {
                texts = *stored_texts;
                kept = true;
            }
            break;
        }
        if (!kept && !b.group.isEmpty()) {
            texts += label_texts(built, b.group);
            // A new item group must not share its name with a stored group the carry-over brings.
            QString name;
            do {
                name = QStringLiteral("ITEM%1").arg(++next_item);
            } while (used_groups.contains(name));
            used_groups.insert(name);
            const qsizetype cut = b.group.size();
            for (QString& text : texts) {
                text = QStringLiteral("item%1").arg(next_item) + text.mid(cut);
            }
        }
        out += texts;
    }
    // Stored categories while the groups are unchanged, where the writer had none.
    for (auto it = single.cbegin(); it != single.cend(); ++it) {
        out += it.value();
    }
    out.append(QStringLiteral("END:VCARD"));
    return out.join(CRLF) + CRLF;
}

QString resave_vcard(const ContactRecord& edited, const ContactRecord& stored, bool photo_changed) {
    QString text = build_vcard(edited, photo_changed);
    text = _keep_unchanged_stored_properties(text, edited, stored);
    text = _carry_over_unmodelled_properties(text, stored.raw_vcard);
    if (!photo_changed) {
        text = _insert_vcard_property_blocks(
            text, _extract_vcard_property_blocks(stored.raw_vcard, QStringLiteral("PHOTO")));
    }
    return text;
}

}  // namespace quillon
