// quillon-bench parse: reading speed of parse_vcard over .vcf files.
// quillon-bench generate: a deterministic synthetic corpus to read.
// quillon-bench resave: the text that saving each card unchanged would send.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QTextStream>

#include <cstdint>
#include <cstdio>

#include "bench/bench.h"
#include "model/contact_record.h"
#include "model/text_util.h"
#include "model/vcard_reader.h"
#include "model/vcard_resave.h"

namespace quillon::bench {

namespace {

// Converts to UTF-8 and writes by length, so the output does not depend on the locale's encoding
// and a NUL inside a card does not end it.
void print_out(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
}

void print_err(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
}

// Compares the whole line without outer blanks or regard to case: "begin:vcard " is a marker,
// "NOTE:BEGIN:VCARD" is not.
bool is_marker(QStringView line, QLatin1String marker) {
    return trim_ws(line.toString()).compare(marker, Qt::CaseInsensitive) == 0;
}

// Cuts a file into cards at BEGIN:VCARD / END:VCARD lines, keeping each card's
// own line ends (CR LF, LF or a lone CR). Text outside cards is ignored; an
// unclosed card runs to the end.
QStringList split_cards(const QString& text) {
    static const QLatin1String begin("BEGIN:VCARD");
    static const QLatin1String end("END:VCARD");
    QStringList cards;
    // -1 means outside a card; otherwise this is the index at which the open card begins.
    qsizetype card_start = -1;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype stop = pos;
        // Stops at either line-end character, or at the end of the text for a last line without
        // one.
        while (stop < n && text.at(stop) != u'\n' && text.at(stop) != u'\r') {
            ++stop;
        }
        // The start of the next line: in "A\r\nB" stop is 1 and line_end becomes 3, after a lone
        // CR it would be 2. Each round moves past at least one character, so the loop ends.
        qsizetype line_end = stop;
        if (line_end < n) {
            line_end +=
                (text.at(line_end) == u'\r' && line_end + 1 < n && text.at(line_end + 1) == u'\n') ? 2 : 1;
        }
        const QStringView line = QStringView(text).mid(pos, stop - pos);
        // Inside a card only the end marker is looked for, so a second BEGIN line before it stays
        // part of the open card.
        if (card_start < 0) {
            if (is_marker(line, begin)) {
                card_start = pos;
            }
        } else if (is_marker(line, end)) {
            // Cuts up to line_end, not stop, so the card keeps the line end after END:VCARD.
            cards.append(text.mid(card_start, line_end - card_start));
            card_start = -1;
        }
        pos = line_end;
    }
    if (card_start >= 0) {
        cards.append(text.mid(card_start));
    }
    return cards;
}

QStringList vcf_files(const QString& path) {
    const QFileInfo info(path);
    // A path that is not a folder is taken as it is, whatever its suffix; the name filter applies
    // only inside folders.
    if (!info.isDir()) {
        return {path};
    }
    QStringList files;
    QDirIterator it(path, {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    // QDirIterator promises no order. Sorting makes the cards, and with them the output of the
    // commands, come in the same order on each run.
    files.sort();
    return files;
}

// One JSON object with the record's fields in their declared order.
QString json_line(const ContactRecord& record) {
    const QVariantMap map = record.to_map();
    QString out = QStringLiteral("{");
    bool first = true;
    // Walks the list of names because a QVariantMap iterates by sorted key and would lose the
    // declared order.
    for (const QString& name : ContactRecord::field_names()) {
        // A one-element array lets QJsonDocument do the quoting and escaping of a single value.
        // ["uid"] becomes "uid" once the first and last byte are cut off below; a field absent
        // from the map comes out as null.
        const QByteArray key = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
        const QByteArray value = QJsonDocument(QJsonArray{QJsonValue::fromVariant(map.value(name))})
                                     .toJson(QJsonDocument::Compact);
        if (!first) {
            out += QLatin1Char(',');
        }
        first = false;
        // Strip the surrounding brackets of the one-element arrays.
        out += QString::fromUtf8(key.mid(1, key.size() - 2)) + QLatin1Char(':') +
               QString::fromUtf8(value.mid(1, value.size() - 2));
    }
    out += QStringLiteral("}\n");
    return out;
}

}  // namespace

// Adds to cards and bytes rather than resetting them, so callers start with an empty list and
// zero. Stops at the first path or file that cannot be read and returns false; what was read
// before that stays in both.
bool read_cards(const QStringList& paths, QStringList& cards, qint64& bytes) {
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) {
            print_err(QStringLiteral("no such file or folder: %1\n").arg(path));
            return false;
        }
        for (const QString& file_name : vcf_files(path)) {
            QFile file(file_name);
            if (!file.open(QIODevice::ReadOnly)) {
                print_err(QStringLiteral("cannot read %1: %2\n").arg(file_name, file.errorString()));
                return false;
            }
            const QByteArray data = file.readAll();
            // Counts the raw file, including text outside cards.
            bytes += data.size();
            // The whole file is decoded first and then cut, so the markers are searched in text
            // and not in bytes of an unknown encoding.
            cards += split_cards(decode_vcard_bytes(data));
        }
    }
    return true;
}

// Prints the cards one after another with nothing in between. Returns 2 for wrong usage and 1 for
// unreadable input, as parse_command does.
int resave_command(const QStringList& args) {
    if (args.isEmpty()) {
        print_err(QStringLiteral("usage: quillon-bench resave PATH...\n"));
        return 2;
    }
    QStringList cards;
    qint64 bytes = 0;
    if (!read_cards(args, cards, bytes)) {
        return 1;
    }
    for (const QString& text : cards) {
        // The editor's save of a contact opened and left unchanged.
        const ContactRecord stored = parse_vcard(text);
        // The same record stands for both the stored and the edited contact, which makes this a
        // save without changes.
        print_out(resave_vcard(stored, stored, false));
    }
    return 0;
}

int parse_command(const QStringList& args) {
    bool dump = false;
    QStringList paths;
    for (const QString& a : args) {
        // Accepted at any position among the paths.
        if (a == QLatin1String("--dump")) {
            dump = true;
        } else {
            paths.append(a);
        }
    }
    if (paths.isEmpty()) {
        print_err(QStringLiteral("usage: quillon-bench parse [--dump] PATH...\n"));
        return 2;
    }

    QStringList cards;
    qint64 bytes = 0;
    if (!read_cards(paths, cards, bytes)) {
        return 1;
    }

    QList<ContactRecord> records;
    if (dump) {
        // Room is made before the clock starts, so growing the list does not count as parsing
        // time.
        records.reserve(cards.size());
    }
    QElapsedTimer timer;
    timer.start();
    // Uses something from each parsed record, so that the compiler cannot drop the parsing as work
    // without effect.
    qsizetype checksum = 0;
    for (const QString& text : cards) {
        ContactRecord r = parse_vcard(text);
        checksum += r.display_name.size();
        if (dump) {
            // The record is moved away here, so the checksum must read it first.
            records.append(std::move(r));
        }
    }
    // Taken before any record is printed; the files were read and cut before the clock started.
    // The time therefore covers parsing and, with --dump, moving records into the list.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    // Without --dump this list is empty and only the summary line is printed.
    for (const ContactRecord& r : records) {
        print_out(json_line(r));
    }
    // Guards against a clock that shows no time passed. 200 cards in 0.05 seconds give 4000.
    const double rate = seconds > 0 ? static_cast<double>(cards.size()) / seconds : 0.0;
    print_out(QStringLiteral("cards=%1 bytes=%2 seconds=%3 cards_per_second=%4\n")
                  .arg(cards.size())
                  .arg(bytes)
                  .arg(seconds, 0, 'f', 3)
                  .arg(rate, 0, 'f', 0));
    // A sum of sizes is not negative, so this returns 0; the comparison is what keeps the checksum
    // in use.
    return checksum >= 0 ? 0 : 1;
}

namespace {

// Commas, and line breaks in the notes, are already escaped the vCard way here, because these
// strings go into the card text as they are. An unescaped entry would be read as several values.
const char* const kCompanies[] = {"Beispiel GmbH",   "Müller & Söhne KG", "Acme\\, Inc.",
                                  "Bäckerei Krüger", "Stadtwerke Köln",   "Grün & Partner"};
const char* const kUnits[] = {"Vertrieb", "Einkauf", "Entwicklung", "Geschäftsführung"};
const char* const kStreets[] = {"Hauptstraße", "Lindenallee", "Schloßweg", "Gartenstraße", "Am Mühlbach"};
const char* const kCities[] = {"Berlin", "München", "Köln", "Düsseldorf", "Zürich", "Wien", "Görlitz"};
// Labels in the _$!<...>!$_ form are Apple's built-in ones; the last two are plain text, as a
// label typed by a user would be.
const char* const kAppleLabels[] = {"_$!<Mobile>!$_", "_$!<Home>!$_",   "_$!<Work>!$_", "_$!<Main>!$_",
                                    "_$!<Other>!$_",  "_$!<iPhone>!$_", "Ferienhaus",   "Büro Zürich"};
const char* const kTypes[] = {"CELL", "HOME", "WORK", "HOME,FAX", "VOICE"};
const char* const kCategories[] = {"Familie", "Freunde", "Arbeit", "Verein", "Nachbarn"};
const char* const kNotes[] = {"Kennt sich mit Fahrrädern aus.",
                              "Geburtstagsgeschenk: Bücher\\nLieblingsfarbe grün",
                              "Treffen am Dienstag\\, 10 Uhr", "Schlüssel für die Wohnung"};

// Folds one logical line at 75 octets of UTF-8 without cutting a character.
void append_folded(QByteArray& out, const QString& line) {
    // Folding counts octets, so the line is cut as UTF-8 and not as QString, where "ü" would count
    // as one.
    const QByteArray utf8 = line.toUtf8();
    qsizetype pos = 0;
    int limit = 75;
    while (utf8.size() - pos > limit) {
        qsizetype cut = pos + limit;
        // Bytes of the form 10xxxxxx continue a character. If the cut falls on the second byte of
        // "ü" (C3 BC), it moves back one, and both bytes go to the next line.
        while (cut > pos && (static_cast<unsigned char>(utf8.at(cut)) & 0xC0) == 0x80) {
            --cut;
        }
        out += utf8.mid(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        // The blank that opens a continuation line takes one of the 75 octets. An ASCII line of
        // 200 octets is split into 75, 74 and 51.
        limit = 74;
    }
    out += utf8.mid(pos);
    out += "\r\n";
}

// Encodes byte by byte: "ü" becomes =C3=BC and "=" becomes =3D. Semicolons and backslashes pass
// unchanged, so a value may be joined from its parts first. No line breaks are added; qp_card sets
// its soft break itself.
QByteArray quoted_printable(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 33 && u <= 126 && u != '=') {
            out += c;
        } else if (u == ' ') {
            out += ' ';
        } else {
            out += '=';
            // Padding to two digits matters for bytes below 16: 10 has to be written =0A, not =A.
            out += QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        }
    }
    return out;
}

// Depends on nothing but the index, so a group card can name members whose cards are not yet
// written.
QString uid_for(int index) {
    // Each block is padded to a fixed width. Index 1 gives 9E3779B1-0001-4001-8007-0000000F4243.
    // The product in the first block wraps at 32 bits; its factor is odd, so different indexes
    // still give different blocks.
    return QStringLiteral("%1-%2-4%3-8%4-%5")
        .arg(static_cast<uint>(index * 2654435761u), 8, 16, QLatin1Char('0'))
        .arg(index % 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(index % 0xFFF, 3, 16, QLatin1Char('0'))
        .arg((index * 7) % 0xFFF, 3, 16, QLatin1Char('0'))
        .arg(static_cast<qulonglong>(index) * 1000003ULL, 12, 16, QLatin1Char('0'))
        .toUpper();
}

QString phone_number(Rng& rng) {
    static const char* const prefixes[] = {"+49 171 ", "+49 30 ", "+49 89 ", "0221 ", "+41 44 ", "+43 1 "};
    QString n = QString::fromUtf8(rng.pick(prefixes));
    for (int i = 0; i < 7; ++i) {
        n += QChar(u'0' + rng.below(10));
    }
    return n;
}

// Turns a name into the letters a to z for a mail address: "Krüger" becomes krueger and "René"
// becomes rene.
QString ascii_name(const QString& s) {
    QString out = s.toLower();
    // Has to come after toLower(), as only small letters are listed, and before the decomposition
    // below, which would turn "ü" into a plain u. "ø" is listed because it does not decompose.
    out.replace(QString::fromUtf8("ü"), QStringLiteral("ue"))
        .replace(QString::fromUtf8("ö"), QStringLiteral("oe"))
        .replace(QString::fromUtf8("ä"), QStringLiteral("ae"))
        .replace(QString::fromUtf8("ß"), QStringLiteral("ss"))
        .replace(QString::fromUtf8("ø"), QStringLiteral("o"));
    // é -> e + accent, then only the ASCII letters stay.
    out = out.normalized(QString::NormalizationForm_D);
    QString kept;
    for (const QChar c : out) {
        // Also drops blanks, hyphens and the accents split off above.
        if (c.unicode() < 128 && c.isLetter()) {
            kept += c;
        }
    }
    return kept;
}

QByteArray jpeg_like_base64(Rng& rng) {
    // Between 20480 and 51199 bytes before base64.
    const int size = 20 * 1024 + rng.below(30 * 1024);
    QByteArray bytes;
    bytes.reserve(size);
    bytes += QByteArray::fromHex("FFD8FFE000104A46494600010101004800480000");
    // Leaves room for the two closing bytes, so the result has exactly the chosen size.
    while (bytes.size() < size - 2) {
        const uint64_t v = rng.next();
        // Each draw supplies eight bytes, lowest first; the second condition stops in the middle
        // of a draw once the size is reached.
        for (int i = 0; i < 8 && bytes.size() < size - 2; ++i) {
            bytes += static_cast<char>((v >> (i * 8)) & 0xFF);
        }
    }
    bytes += QByteArray::fromHex("FFD9");
    return bytes.toBase64();
}

// Builds one vCard 3.0 entry from random parts. The order of the draws decides what each card
// holds, so a property moved or added here changes the rest of the corpus, not just this card.
QByteArray apple_card(Rng& rng, int index) {
    const QString given = QString::fromUtf8(rng.pick(GIVEN_NAMES));
    const QString family = QString::fromUtf8(rng.pick(FAMILY_NAMES));
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iOS 17.2//EN\r\n";
    append_folded(out, QStringLiteral("N:%1;%2;;;").arg(family, given));
    append_folded(out, QStringLiteral("FN:%1 %2").arg(given, family));
    if (rng.chance(50)) {
        // One draw per statement: argument evaluation order is unspecified.
        const QString company = QString::fromUtf8(rng.pick(kCompanies));
        const QString unit = QString::fromUtf8(rng.pick(kUnits));
        append_folded(out, QStringLiteral("ORG:%1;%2").arg(company, unit));
    }
    // The itemN prefix ties a property to its X-ABLabel line. The number goes up only after both
    // are written, and it runs on through phones, mail and web address, so no two pairs in a card
    // share one.
    int item = 1;
    const int phones = 1 + rng.below(3);
    for (int i = 0; i < phones; ++i) {
        if (rng.chance(60)) {
            append_folded(out, QStringLiteral("item%1.TEL;type=pref:%2").arg(item).arg(phone_number(rng)));
            append_folded(out, QStringLiteral("item%1.X-ABLabel:%2")
                                   .arg(item)
                                   .arg(QString::fromUtf8(rng.pick(kAppleLabels))));
            ++item;
        } else {
            const QString type = QString::fromUtf8(rng.pick(kTypes));
            const QString number = phone_number(rng);
            append_folded(out, QStringLiteral("TEL;type=%1;type=VOICE:%2").arg(type, number));
        }
    }
    const QString mail = ascii_name(given) + QLatin1Char('.') + ascii_name(family);
    if (rng.chance(50)) {
        append_folded(out, QStringLiteral("item%1.EMAIL;type=INTERNET:%2@example.org").arg(item).arg(mail));
        append_folded(
            out,
            QStringLiteral("item%1.X-ABLabel:%2").arg(item).arg(QString::fromUtf8(rng.pick(kAppleLabels))));
        ++item;
    }
    // Written without a chance, so each of these cards has at least one mail address.
    append_folded(out, QStringLiteral("EMAIL;type=INTERNET;type=WORK:%1@firma.example.com").arg(mail));
    if (rng.chance(40)) {
        append_folded(out,
                      QStringLiteral("item%1.URL;type=pref:https://www.example.de/%2").arg(item).arg(mail));
        append_folded(out, QStringLiteral("item%1.X-ABLabel:_$!<HomePage>!$_").arg(item));
        ++item;
    }
    if (rng.chance(70)) {
        const bool region = rng.chance(30);
        // The two empty parts in front are post box and address extension, then come street, city,
        // region, postal code and country. Without a region its part stays empty but keeps its
        // semicolon, so the later ones do not shift.
        append_folded(out, QStringLiteral("ADR;type=HOME;type=pref:;;%1 %2;%3;%4;%5;Deutschland")
                               .arg(QString::fromUtf8(rng.pick(kStreets)))
                               .arg(1 + rng.below(120))
                               .arg(QString::fromUtf8(rng.pick(kCities)))
                               .arg(region ? QStringLiteral("Bayern") : QString())
                               .arg(10000 + rng.below(89999)));
    }
    if (rng.chance(50)) {
        // Days stop at 28, so that each month is valid with any day drawn; the years run from 1950
        // to 2009.
        append_folded(out, QStringLiteral("BDAY;value=date:%1-%2-%3")
                               .arg(1950 + rng.below(60))
                               .arg(1 + rng.below(12), 2, 10, QLatin1Char('0'))
                               .arg(1 + rng.below(28), 2, 10, QLatin1Char('0')));
    }
    if (rng.chance(40)) {
        const QString first = QString::fromUtf8(rng.pick(kNotes));
        const QString second = QString::fromUtf8(rng.pick(kNotes));
        // Both draws may give the same note. Two of the longer ones pass 75 octets and so make a
        // folded line.
        append_folded(out, QStringLiteral("NOTE:%1 %2").arg(first, second));
    }
    if (rng.chance(40)) {
        const QString first = QString::fromUtf8(rng.pick(kCategories));
        const QString second = QString::fromUtf8(rng.pick(kCategories));
        append_folded(out, QStringLiteral("CATEGORIES:%1,%2").arg(first, second));
    }
    // The link is considered only when no embedded picture was chosen, so a card holds one PHOTO
    // at most. The base64 text is a single logical line, which append_folded breaks up.
    if (rng.chance(3)) {
        append_folded(
            out, QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + QString::fromLatin1(jpeg_like_base64(rng)));
    } else if (rng.chance(3)) {
        append_folded(out, QStringLiteral("PHOTO;VALUE=uri:https://p%1-contacts.icloud.com/photo/%2.jpg")
                               .arg(rng.below(100))
                               .arg(index));
    }
    append_folded(out, QStringLiteral("REV:2024-%1-%2T10:%3:00Z")
                           .arg(1 + rng.below(12), 2, 10, QLatin1Char('0'))
                           .arg(1 + rng.below(28), 2, 10, QLatin1Char('0'))
                           .arg(rng.below(60), 2, 10, QLatin1Char('0')));
    append_folded(out, QStringLiteral("UID:") + uid_for(index));
    out += "END:VCARD\r\n";
    return out;
}

// vCard 2.1 as older phones export it: quoted-printable values; a long note is
// continued with soft line breaks, which sends the card to the fallback reader.
QByteArray qp_card(Rng& rng, int index) {
    const QString given = QString::fromUtf8(rng.pick(GIVEN_NAMES));
    const QString family = QString::fromUtf8(rng.pick(FAMILY_NAMES));
    QByteArray out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    // Family and given name are encoded together with their separator; the three semicolons after
    // them complete the five parts of N. Lines here are not folded, since append_folded is not
    // used for this format.
    out +=
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + quoted_printable(family + QLatin1Char(';') + given) +
        ";;;\r\n";
    out +=
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + quoted_printable(given + QLatin1Char(' ') + family) +
        "\r\n";
    out += "TEL;CELL:" + phone_number(rng).toUtf8() + "\r\n";
    if (rng.chance(50)) {
        out += "TEL;WORK;VOICE:" + phone_number(rng).toUtf8() + "\r\n";
    }
    out += "EMAIL;INTERNET:" + ascii_name(given).toUtf8() + "@example.net\r\n";
    const QString note_text = QString::fromUtf8(rng.pick(kNotes));
    const QString city = QString::fromUtf8(rng.pick(kCities));
    const QByteArray note = quoted_printable(note_text + QStringLiteral(" Grüße aus ") + city);
    // A soft line break: cut outside an =XX escape, before a character that is no blank.
    qsizetype cut = qMin<qsizetype>(30, note.size() - 1);
    // Moves the cut back until it splits no escape and the next line does not open with a blank.
    // With an "=" at position 28, the cut goes from 30 to 28, just before the escape.
    while (cut > 2 && (note.at(cut) == ' ' || note.at(cut - 1) == '=' || note.at(cut - 2) == '=')) {
        --cut;
    }
    // The chance comes first, so a draw is taken whatever the length of the note. The "=" at the
    // end of the first part marks the soft break.
    if (rng.chance(30) && cut > 2) {
        out += "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + note.left(cut) + "=\r\n" + note.mid(cut) +
               "\r\n";
    } else {
        out += "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + note + "\r\n";
    }
    out += "UID:" + uid_for(index).toUtf8() + "\r\n";
    out += "END:VCARD\r\n";
    return out;
}

// A group in the form of Apple's address book: a card with a kind line and one line per member.
QByteArray group_card(Rng& rng, int index, int total) {
    static const char* const names[] = {"Laufgruppe", "Familie Müller", "Kollegen", "Chor", "Elternbeirat"};
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//AddressBook 14.0//EN\r\n";
    // The index makes group names distinct although there are only five to pick from.
    const QString name = QString::fromUtf8(rng.pick(names)) + QStringLiteral(" %1").arg(index);
    append_folded(out, QStringLiteral("N:") + name);
    append_folded(out, QStringLiteral("FN:") + name);
    out += "X-ADDRESSBOOKSERVER-KIND:group\r\n";
    const int members = 2 + rng.below(12);
    for (int i = 0; i < members; ++i) {
        // Two to thirteen members, each the UID of some card of the corpus. The draws are
        // independent, so a member may occur twice, be another group or be this group itself.
        // total has to be above 0, which holds because the caller's loop runs only then.
        append_folded(out,
                      QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:") + uid_for(rng.below(total)));
    }
    append_folded(out, QStringLiteral("UID:") + uid_for(index));
    out += "END:VCARD\r\n";
    return out;
}

}  // namespace

int generate_command(const QStringList& args) {
    bool ok = false;
    const int count = args.value(0).toInt(&ok);
    if (args.size() != 2 || !ok || count < 0) {
        print_err(QStringLiteral("usage: quillon-bench generate N DIR\n"));
        return 2;
    }
    const QString dir = args.at(1);
    if (!QDir().mkpath(dir)) {
        print_err(QStringLiteral("cannot create %1\n").arg(dir));
        return 1;
    }
    // With the fixed seed the same N gives the same cards. A larger N does not simply extend a
    // smaller corpus, because group members are drawn from the total.
    Rng rng(0x5155494C4C4F4EULL);
    constexpr int per_file = 100;
    qint64 bytes = 0;
    // 250 cards make three files with 100, 100 and 50 cards. For N = 0 no file is written and the
    // summary reports zero cards.
    for (int first = 0, file_no = 0; first < count; first += per_file, ++file_no) {
        QByteArray data;
        for (int i = first; i < qMin(count, first + per_file); ++i) {
            // One draw from 0 to 99 sets the mix: below 5 a group, 5 to 19 a quoted-printable
            // card, the remaining 80 values an Apple card.
            const int kind = rng.below(100);
            if (kind < 5) {
                data += group_card(rng, i, count);
            } else if (kind < 20) {
                data += qp_card(rng, i);
            } else {
                data += apple_card(rng, i);
            }
        }
        // Four padded digits make the sorting by name in vcf_files agree with the order of
        // generation.
        QSaveFile file(QStringLiteral("%1/cards_%2.vcf").arg(dir).arg(file_no, 4, 10, QLatin1Char('0')));
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed write does not leave half a file under the final name. Files finished earlier
        // stay.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            print_err(QStringLiteral("cannot write %1: %2\n").arg(file.fileName(), file.errorString()));
            return 1;
        }
        bytes += data.size();
    }
    print_out(QStringLiteral("cards=%1 bytes=%2 dir=%3\n").arg(count).arg(bytes).arg(dir));
    return 0;
}

}  // namespace quillon::bench
