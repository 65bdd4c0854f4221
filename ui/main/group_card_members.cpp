/*
 * Adds or drops a contact's member line on the group cards of an address book, so that those cards
 * follow the groups ticked in the editor. update_group_card_memberships compares the record's old
 * groups with the wanted ones, matches the differences against the cards by name and passes the
 * affected cards to change_group_card. That step fetches the card afresh, lets with_group_member
 * edit its text and stores the result under an ETag. The editing works on logical lines that keep
 * their physical lines, which is how untouched text survives byte for byte.
 */
#include "ui/main/group_card_members.h"

#include <exception>
#include <stdexcept>

#include "carddav/carddav_client.h"
#include "model/text_util.h"
#include "model/vcard_reader.h"

namespace quillon {

namespace {

const QLatin1String MEMBER_PROPERTY("X-ADDRESSBOOKSERVER-MEMBER");
const QLatin1String UUID_PREFIX("urn:uuid:");

// One logical line: its physical lines (each with its line end) and the unfolded text.
struct LogicalLine {
    QStringList physical;
    QString unfolded;
};

// Joining the physical lines of the whole result gives the card back unchanged; with_group_member
// relies on that. "A:1\r\n 2\r\n" becomes one entry with two physical lines and the unfolded text
// "A:12". A first line that starts with a blank has nothing to continue and stands on its own.
QList<LogicalLine> logical_lines(const QString& card) {
    QList<LogicalLine> lines;
    qsizetype start = 0;
    while (start < card.size()) {
        qsizetype end = card.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? card.size() : end + 1;
        const QString physical = card.mid(start, end - start);
        start = end;
        QString content = physical;
        while (content.endsWith(QLatin1Char('\n')) || content.endsWith(QLatin1Char('\r'))) {
            content.chop(1);
        }
        const bool continuation = !lines.isEmpty() && (content.startsWith(QLatin1Char(' ')) ||
                                                       content.startsWith(QLatin1Char('\t')));
        if (continuation) {
            lines.last().physical.append(physical);
            // Exactly one blank is the fold marker; further blanks belong to the value.
            lines.last().unfolded += content.mid(1);
        } else {
            lines.append({{physical}, content});
        }
    }
    return lines;
}

// The property name without an item group, and the value after the first ':' outside quotes.
bool split_property(const QString& line, QString& name, QString& value) {
    bool quoted = false;
    qsizetype name_end = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A ':' or ';' inside quotes is plain text: in item1.TEL;P="a:b":v the name ends at the
        // first ';', the quoted colon is skipped and the value is v.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(':'))) {
            if (name_end < 0) {
                name_end = i;
            }
            if (c == QLatin1Char(':')) {
                name = line.left(name_end);
                name = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
                value = line.mid(i + 1);
                return true;
            }
        }
    }
    return false;
}

// The property name and the prefix match in any case, but the uid has to match exactly. An entry
// without the prefix counts too, so a bare uid is recognised.
bool lists_member(const LogicalLine& line, const QString& uid) {
    QString name;
    QString value;
    if (!split_property(line.unfolded, name, value) ||
        name.compare(MEMBER_PROPERTY, Qt::CaseInsensitive) != 0) {
        return false;
    }
    value = trim_ws(value);
    if (value.startsWith(UUID_PREFIX, Qt::CaseInsensitive)) {
        value = trim_ws(value.mid(UUID_PREFIX.size()));
    }
    return value == uid;
}

bool is_end(const LogicalLine& line) {
    return trim_ws(line.unfolded).compare(QLatin1String("END:VCARD"), Qt::CaseInsensitive) == 0;
}

QString line_end_of(const QString& physical) {
    if (physical.endsWith(QLatin1String("\r\n"))) {
        return QStringLiteral("\r\n");
    }
    return physical.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QString();
}

QString group_name_of(const ContactRecord& card) {
    return card.display_name.isEmpty() ? card.display_title() : card.display_name;
}

QString error_text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Reads the group card again (its bytes as served and its current ETag) and writes it back
// with the member line added or removed.
void change_group_card(CardDAVClient& client, const ContactRecord& listed, const QString& uid, bool member) {
    // The listed card may be stale by now, so the edit starts from a fresh copy. A throw from the
    // fetch, the edit or the write becomes a failure entry in the caller's loop.
    const ContactPtr stored = client.fetch_contact_by_href(listed.href);
    const QString text = with_group_member(stored->raw_vcard, uid, member);
    if (text == stored->raw_vcard) {
        return;
    }
    ContactRecord put;
    put.href = listed.href;
    // A reply without an ETag falls back to the one from the listing.
    put.etag = stored->etag.isEmpty() ? listed.etag : stored->etag;
    put.raw_vcard = text;
    client.update_contact(put);
}

}  // namespace

QString with_group_member(const QString& card, const QString& uid, bool member) {
    const QList<LogicalLine> lines = logical_lines(card);
    QString out;
    bool listed = false;
    qsizetype end_index = -1;
    // Dropping skips each line that lists the uid, so duplicates go together. The first END:VCARD
    // is the insertion point.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lists_member(lines[i], uid)) {
            listed = true;
            if (!member) {
                continue;
            }
        }
        if (end_index < 0 && is_end(lines[i])) {
            end_index = i;
        }
        out += lines[i].physical.join(QString());
    }
    // Checked before either way out, so a truncated card is refused for a removal too and not
    // written back.
    if (end_index < 0) {
        throw std::runtime_error("END:VCARD fehlt in der Gruppenkarte.");
    }
    if (!member || listed) {
        return member ? card : out;
    }
    // Before END:VCARD, ended like the line before it (else like END itself, else CRLF).
    QString eol = end_index > 0 ? line_end_of(lines[end_index - 1].physical.last()) : QString();
    if (eol.isEmpty()) {
        eol = line_end_of(lines[end_index].physical.last());
    }
    if (eol.isEmpty()) {
        eol = QStringLiteral("\r\n");
    }
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == end_index) {
            result += MEMBER_PROPERTY + QLatin1Char(':') + UUID_PREFIX + uid + eol;
        }
        result += lines[i].physical.join(QString());
    }
    return result;
}

QStringList BookGroupCards::names() const {
    QStringList out;
    for (const ContactPtr& card : cards) {
        const QString name = group_name_of(*card);
        if (!out.contains(name)) {
            out.append(name);
        }
    }
    return out;
}

// A missing book is reported like a failed fetch, because its throw sits inside the try. The read
// flag is set after the fetch, so a fetch that throws leaves it false.
BookGroupCards read_book_group_cards(CardDAVClient& client, const AddressBookRecord* book) {
    BookGroupCards read;
    try {
        if (!book) {
            throw std::runtime_error("Kein Adressbuch vorhanden.");
        }
        read.cards = client.fetch_group_cards(*book);
        read.read = true;
    } catch (const std::exception& e) {
        read.error = error_text(e);
    }
    return read;
}

GroupCardUpdate update_group_card_memberships(CardDAVClient& client, const AddressBookRecord* book,
                                              const ContactRecord& before, const QStringList& wanted,
                                              const BookGroupCards* known) {
    // If the card cannot be parsed, own stays empty and the groups other than the book name are
    // all taken as coming from group cards.
    QStringList own;
    try {
        own = parse_vcard(before.raw_vcard).groups;
    } catch (const std::exception&) {
    }
    GroupCardUpdate update;
    // With book Work, before.groups Work, Family, Friends and own Friends, member_of becomes
    // Family. If wanted is Friends, Club, the loops below give removed Family and added Club.
    for (const QString& group : before.groups) {
        if (group != before.addressbook_name && !own.contains(group) && !update.member_of.contains(group)) {
            update.member_of.append(group);
        }
    }
    QStringList removed;
    for (const QString& group : update.member_of) {
        if (!wanted.contains(group)) {
            removed.append(group);
        }
    }
    QStringList added;
    for (const QString& group : wanted) {
        if (group != before.addressbook_name && !before.groups.contains(group)) {
            added.append(group);
        }
    }
    // Nothing to change, or no uid to write into a card: leave without a request to the server.
    if ((removed.isEmpty() && added.isEmpty()) || before.uid.isEmpty()) {
        return update;
    }
    const BookGroupCards read = known ? *known : read_book_group_cards(client, book);
    if (!read.read) {
        for (const QString& group : removed) {
            update.failures.append(group + QStringLiteral(": ") + read.error);
        }
        return update;  // ticked groups may be plain categories: only a removal is known to fail
    }
    const ContactList& cards = read.cards;
    QStringList still_listed;
    for (const ContactPtr& card : cards) {
        const QString name = group_name_of(*card);
        const bool listed = card->member_uids.contains(before.uid);
        // leave and join cannot both be true, since one needs listed and the other its opposite.
        // That is why join alone can serve as the member flag further down.
        const bool leave = removed.contains(name) && listed;
        const bool join = added.contains(name) && !listed;
        // The card lists the contact already although the record did not say so; it counts as a
        // membership without a write.
        if (added.contains(name) && listed && !update.member_of.contains(name)) {
            update.member_of.append(name);
        }
        if (!leave && !join) {
            if (removed.contains(name) && listed) {
                still_listed.append(name);
            }
            continue;
        }
        try {
            change_group_card(client, *card, before.uid, join);
            if (join && !update.member_of.contains(name)) {
                update.member_of.append(name);
            }
        } catch (const std::exception& e) {
            // One failing card does not stop the others. Cards can share a name, so a group stays
            // in member_of as long as one of them could not drop the contact.
            update.failures.append(name + QStringLiteral(": ") + error_text(e));
            if (leave) {
                still_listed.append(name);
            }
        }
    }
    // A removed group that no group card lists the contact in any more is gone.
    update.member_of.removeIf(
        [&](const QString& group) { return removed.contains(group) && !still_listed.contains(group); });
    return update;
}

}  // namespace quillon
