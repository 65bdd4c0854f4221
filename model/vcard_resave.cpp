/*
 * Writes an edited record back into the text of its stored card, so that lines the edit does not
 * touch keep their content and place. The edited and stored records are first compared into a
 * CardEdit, where entries such as phones point to stored lines by number. Merger then walks the
 * property blocks of the stored card once, keeping, rewriting or dropping each, and puts what the
 * card lacked before END. Both steps count entries through entry_of_block, and the numbers agree
 * only because of that. A stored text without blocks is built anew by the writer instead. The last
 * part prepares the bytes of a card for decoding, joining folds that cut a UTF-8 character in two.
 */
#include "model/vcard_resave.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <optional>

#include "model/address.h"
#include "model/birthday.h"
#include "model/labels.h"
#include "model/photo.h"
#include "model/raw_extract.h"
#include "model/sources.h"
#include "model/text_util.h"
#include "model/vcard_blocks.h"
#include "model/vcard_card.h"
#include "model/vcard_lines.h"
#include "model/vcard_reader.h"
#include "model/vcard_writer.h"

namespace quillon {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// One logical property line taken apart as written.
struct LineParts {
    QString group;
    QString name;        // as written
    QStringList params;  // "NAME=values" or a bare word, as written
    QString value;
};

// Splits at `sep` outside double quotes.
QStringList split_outside_quotes(const QString& text, QChar sep) {
    // The quotes stay in the pieces, so joining them with the separator gives the text back. After
    // an unpaired quote the rest is one piece. There is at least one piece, even for an empty
    // text, which lets parse_parts take the first without a test.
    QStringList out;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        }
        if (c == sep && !quoted) {
            out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    out.append(current);
    return out;
}

// Takes a logical line apart without undoing any escape, so that serialize_parts can put it
// together again. For item1.TEL;TYPE="a:b":123 the colon inside the quotes is passed over, which
// gives group item1, name TEL, the parameter TYPE="a:b" and value 123. A line without such a colon
// is all head and has an empty value.
LineParts parse_parts(const QString& logical) {
    LineParts p;
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < logical.size(); ++i) {
        const QChar c = logical.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    const QString head = colon < 0 ? logical : logical.left(colon);
    p.value = colon < 0 ? QString() : logical.mid(colon + 1);
    QStringList pieces = split_outside_quotes(head, QLatin1Char(';'));
    const QString first = pieces.takeFirst();
    // The dot is looked for in the first piece only, so dots in parameters do not make a group.
    const qsizetype dot = first.indexOf(QLatin1Char('.'));
    p.group = dot < 0 ? QString() : first.left(dot);
    p.name = dot < 0 ? first : first.mid(dot + 1);
    for (const QString& piece : pieces) {
        if (!piece.isEmpty()) {
            p.params.append(piece);
        }
    }
    return p;
}

// An empty result marks a bare word; the callers use it as their test for one.
QString param_name(const QString& token) {
    const qsizetype eq = token.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : trim_ws(token.left(eq)).toUpper();
}

QString param_values(const QString& token) {
    const qsizetype eq = token.indexOf(QLatin1Char('='));
    return eq < 0 ? trim_ws(token) : trim_ws(token.mid(eq + 1));
}

bool is_encoding_word(const QString& word) {
    static const QStringList words = {QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("BASE64"),
                                      QStringLiteral("B"), QStringLiteral("8BIT"), QStringLiteral("7BIT")};
    return words.contains(trim_ws(word).toUpper());
}

// Puts the parts back in the order parse_parts took them and folds the result. The value must
// already be in its escaped form, since nothing is escaped here.
QString serialize_parts(const LineParts& p) {
    QString line;
    if (!p.group.isEmpty()) {
        line += p.group + QLatin1Char('.');
    }
    line += p.name;
    for (const QString& param : p.params) {
        line += QLatin1Char(';') + param;
    }
    return _fold_vcard_line(line + QLatin1Char(':') + p.value);
}

// The text of one escaped piece: \n, \, \; \: \\ undone, other sequences kept.
QString unescape_piece(const QString& piece) {
    // Unlike _unescape_vcard_value this does not trim, so blanks at the ends of a piece survive
    // the way through unescaping and escaping again.
    QString out;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const QChar c = piece.at(i);
        if (c == u'\\' && i + 1 < piece.size()) {
            const QChar next = piece.at(i + 1);
            if (next == u'n' || next == u'N') {
                out.append(QLatin1Char('\n'));
                ++i;
                continue;
            }
            if (next == u'\\' || next == u';' || next == u',' || next == u':') {
                out.append(next);
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool is_structured(const QString& name) {
    const QString n = name.toUpper();
    return n == u"N" || n == u"ADR" || n == u"ORG";
}

// A value in the text form 3.0 writes, by the kind of its property.
QString escape_as_30(const QString& name, const QString& value) {
    // Escapes are undone before the text is escaped again; otherwise a backslash already written
    // would be escaped a second time. Structured values and lists are split first, so their own
    // separators stay bare while one inside a part stays escaped.
    QStringList pieces;
    if (is_structured(name)) {
        for (const QString& part : _split_unescaped(value, QLatin1Char(';'))) {
            pieces.append(escape_vcard_text(unescape_piece(part)));
        }
        return pieces.join(QLatin1Char(';'));
    }
    if (name.toUpper() == u"CATEGORIES") {
        for (const QString& item : _split_unescaped(value, QLatin1Char(','))) {
            pieces.append(escape_vcard_text(unescape_piece(item)));
        }
        return pieces.join(QLatin1Char(','));
    }
    static const QSet<QString> texts = {
        QStringLiteral("FN"),   QStringLiteral("NOTE"),  QStringLiteral("TITLE"),
        QStringLiteral("ROLE"), QStringLiteral("TEL"),   QStringLiteral("EMAIL"),
        QStringLiteral("URL"),  QStringLiteral("LABEL"), QStringLiteral("NICKNAME"),
        QStringLiteral("BDAY"), QStringLiteral("UID"),   QStringLiteral("X-ABLABEL")};
    if (texts.contains(name.toUpper())) {
        return escape_vcard_text(unescape_piece(value));
    }
    // A property of unknown structure: only its line breaks need the 3.0 form.
    QString out = value;
    // CR LF has to go first: replaced singly, its two characters would give two line breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    return out;
}

// Takes the encoding words out of a line's parameters: quoted-printable and CHARSET
// go (the value is decoded), a base64 marker becomes ENCODING=b, bare type words of
// vCard 2.1 become one TYPE parameter when `bare_to_type`. Returns whether the value
// is binary.
bool normalize_params(LineParts& p, bool bare_to_type) {
    // Works in two steps: the loop sorts the parameters into kept ones, bare type words and
    // encoding marks, then the value is decoded or compacted to match. Callers that need to know
    // whether the value was quoted-printable must ask has_qp_or_charset before this call, because
    // the marks are gone afterwards.
    bool qp = false;
    bool binary = false;
    QString charset;
    QStringList kept;
    QStringList bare_types;
    qsizetype type_at = -1;
    for (const QString& token : p.params) {
        const QString name = param_name(token);
        const QString values = param_values(token);
        if (name.isEmpty()) {
            const QString word = trim_ws(token).toUpper();
            if (word == u"QUOTED-PRINTABLE") {
                qp = true;
            } else if (word == u"BASE64" || word == u"B") {
                binary = true;
            } else if (word == u"8BIT" || word == u"7BIT") {
            } else if (bare_to_type) {
                // The first bare word fixes where the joined TYPE parameter goes. With
                // CELL;X=1;VOICE the place is 0 and the result is TYPE=CELL,VOICE;X=1.
                if (type_at < 0) {
                    type_at = kept.size();
                }
                bare_types.append(trim_ws(token));
            } else {
                kept.append(token);
            }
            continue;
        }
        if (name == u"ENCODING") {
            const QString v = values.toUpper();
            if (v == u"QUOTED-PRINTABLE") {
                qp = true;
            } else if (v == u"BASE64" || v == u"B") {
                binary = true;
            }
            continue;  // 8BIT and 7BIT say nothing in 3.0
        }
        if (name == u"CHARSET") {
            charset = values;
            continue;
        }
        kept.append(token);
    }
    if (!bare_types.isEmpty()) {
        kept.insert(type_at, QStringLiteral("TYPE=") + bare_types.join(QLatin1Char(',')));
    }
    if (binary) {
        // This comes after the TYPE insertion, as one more element at the front would shift the
        // place held in type_at.
        kept.prepend(QStringLiteral("ENCODING=b"));
        // Blanks and line breaks inside base64 text carry no data and are left out, so the value
        // can be folded afresh.
        QString compact;
        for (const QChar c : p.value) {
            if (!is_ws(c.unicode())) {
                compact.append(c);
            }
        }
        p.value = compact;
    } else if (qp) {
        try {
            p.value =
                _decode_quoted_printable(p.value, charset.isEmpty() ? QStringLiteral("UTF-8") : charset);
        } catch (const VCardError&) {
            // An undecodable value stays as written, without the marker that would misread it.
        }
    }
    p.params = kept;
    return binary;
}

// CHARSET counts even without quoted-printable, because 3.0 has no such parameter and the line
// must be rewritten to lose it.
bool has_qp_or_charset(const LineParts& p) {
    for (const QString& token : p.params) {
        const QString name = param_name(token);
        if (name == u"CHARSET" ||
            (name == u"ENCODING" && param_values(token).toUpper() == u"QUOTED-PRINTABLE") ||
            (name.isEmpty() && trim_ws(token).toUpper() == u"QUOTED-PRINTABLE")) {
            return true;
        }
    }
    return false;
}

QString block_text(const VCardBlock& block) {
    return block.lines.join(CRLF);
}

// The lines the writer makes of one property (folded, without BEGIN/VERSION/END).
QString writer_lines(VCardProperty property) {
    VCard card;
    card.add(QStringLiteral("VERSION"), QStringLiteral("3.0"));
    card.add(std::move(property));
    // For a property folded over three lines the split gives seven texts; leaving out two at the
    // front and two at the end makes mid(2, 3).
    QStringList lines = card.serialize().split(CRLF);
    // BEGIN, VERSION, the property's lines, END, and the empty text after the last CR LF.
    return lines.mid(2, lines.size() - 4).join(CRLF);
}

// Wraps the line in a minimal card, so the address comes from the same reading and the same
// _address_entry that fill the record. No result means the line was refused or held no ADR;
// entry_block then keeps such a line as it stands.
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

// Whether the shown parts of a stored ADR are empty (the address came from its
// post-office box or extended part).
bool address_from_extra_parts(const QString& line) {
    // Components 2 to 6 are the ones _address_entry shows first; it falls back to 0 and 1 only
    // when those are empty. A refused line gives false, so its first two parts are left alone.
    try {
        const VCard card =
            read_vcard_card(QStringLiteral("BEGIN:VCARD") + CRLF + line + CRLF + QStringLiteral("END:VCARD"));
        if (const VCardProperty* adr = card.first(QStringLiteral("ADR"))) {
            for (int i = 2; i <= 6; ++i) {
                if (!trim_ws(adr->component(i)).isEmpty()) {
                    return false;
                }
            }
            return true;
        }
    } catch (const VCardError&) {
    }
    return false;
}

// The words equal the defaults the reader passes for the same properties. With different words an
// untouched entry without a type would look relabelled to entry_edits.
QString default_label(const QString& name) {
    if (name == u"TEL") {
        return QStringLiteral("Telefon");
    }
    if (name == u"EMAIL") {
        return QStringLiteral("E-Mail");
    }
    if (name == u"URL") {
        return QStringLiteral("Webseite");
    }
    return QStringLiteral("Adresse");
}

QStringList types_for(const QString& name, const QString& label) {
    if (name == u"TEL") {
        return phone_label_to_types(label);
    }
    if (name == u"EMAIL") {
        return email_label_to_types(label);
    }
    if (name == u"URL") {
        return url_label_to_types(label);
    }
    return address_label_to_types(label);
}

// Decides which blocks count as entries, both for _stored_card_entries and for
// Merger::entry_block. A line with an empty value is no entry on either side; a change made for
// one side alone would shift the numbers in EntryEdit::stored and send edits to the wrong lines.
std::optional<LabelValue> entry_of_block(const VCardBlock& b, const QHash<QString, QString>& item_labels) {
    std::optional<LabelValue> entry =
        b.name == u"ADR" ? address_of_line(b.logical)
                         : _raw_entry_of_line(b.logical, b.name, default_label(b.name), item_labels);
    if (entry && entry->value.isEmpty()) {
        return std::nullopt;
    }
    return entry;
}

// Nested cards are left out, so an item label inside one does not reach a property of the outer
// card with the same group name.
QHash<QString, QString> item_labels_of(const QList<VCardBlock>& blocks) {
    QStringList logical;
    for (const VCardBlock& b : blocks) {
        if (!b.nested) {
            logical.append(b.logical);
        }
    }
    return _raw_item_labels(logical);
}

// A kind listed here needs an entry in Merger's edits_, because the pointer found there is used
// without a test. The order is also the order in which new entries are added.
const QStringList& entry_kinds() {
    static const QStringList kinds = {QStringLiteral("TEL"), QStringLiteral("EMAIL"), QStringLiteral("URL"),
                                      QStringLiteral("ADR")};
    return kinds;
}

// The output of the merge, one block at a time.
struct OutBlock {
    // Compared with the names in affected_groups_, which come from the blocks unconverted, so the
    // blocks must carry their groups in upper case.
    QString group;       // upper case
    bool label = false;  // an X-ABLabel line
    QString text;
};

class Merger {
  public:
    // Keeps references to all three arguments, and pointers into the edit, so they must outlive
    // the object. The groups in use are gathered before any output, which lets fresh_group avoid a
    // name that appears only further down the card.
    Merger(const ContactRecord& edited, const QList<VCardBlock>& blocks, const CardEdit& edit)
        : edited_(edited), blocks_(blocks), edit_(edit), item_labels_(item_labels_of(blocks)) {
        for (const VCardBlock& b : blocks_) {
            if (!b.group.isEmpty()) {
                used_groups_.insert(b.group);
            }
            if (b.name == u"VERSION" && trim_ws(parse_parts(b.logical).value) == u"2.1") {
                v21_ = true;
            }
        }
        edits_.insert(QStringLiteral("TEL"), &edit.phones);
        edits_.insert(QStringLiteral("EMAIL"), &edit.emails);
        edits_.insert(QStringLiteral("URL"), &edit.urls);
        edits_.insert(QStringLiteral("ADR"), &edit.addresses);
    }

    // Meant for one call per object: the counters, the seen names and the output would carry over
    // into a second one.
    QString run();

  private:
    void keep(const VCardBlock& b);
    // For blocks that stay at their place in the stored order; add_new collects lines that had no
    // place there.
    void emit_line(const QString& group, const QString& text, bool label = false) {
        out_.append({group.toUpper(), label, text});
    }
    void add_new(const QString& text) { added_.append(text); }
    QString fresh_group();
    void entry_block(const VCardBlock& b);
    void changed_entry(const VCardBlock& b, const EntryEdit& e);
    void new_entry(const QString& name, const EntryEdit& e);
    void names_block(const VCardBlock& b);
    void single_text(const VCardBlock& b, const QString& text, bool drop_when_empty);
    QString new_fn_text() const;
    bool fn_names_the_company(const VCardBlock& fn) const;
    QStringList new_categories() const;
    QString rev_line() const;
    QString photo_line() const;

    const ContactRecord& edited_;
    const QList<VCardBlock>& blocks_;
    const CardEdit& edit_;
    const QHash<QString, QString> item_labels_;
    QHash<QString, const QList<EntryEdit>*> edits_;
    // The number the next entry of a kind will get. After the walk it is the count of stored
    // entries, which run uses to find edits that matched no line.
    QHash<QString, int> ordinal_;
    QSet<QString> used_groups_;
    // Groups that lost a property. Their label lines are dropped at the end if no other property
    // is left in the group.
    QSet<QString> affected_groups_;
    // Gets the name of each block outside nested cards, entries included; after the walk it tells
    // which properties the card lacked.
    QSet<QString> seen_;  // single properties already handled once
    bool v21_ = false;
    int next_item_ = 0;
    QList<OutBlock> out_;
    QStringList added_;  // new lines, before END
};

// With ITEM1 and ITEM2 taken the result is item3. The new name is recorded at once, so a second
// new label in the same run gets a different one.
QString Merger::fresh_group() {
    QString name;
    do {
        name = QStringLiteral("item%1").arg(++next_item_);
    } while (used_groups_.contains(name.toUpper()));
    used_groups_.insert(name.toUpper());
    return name;
}

// Decides between copying a block with its stored folding and rewriting it. A rewrite is needed
// throughout a 2.1 card, because the output then states version 3.0, and in other cards for lines
// marked quoted-printable or CHARSET. For the test only the text up to the first colon is taken
// apart, which spares copying a long value such as a photo.
void Merger::keep(const VCardBlock& b) {
    if (b.nested ||
        (!v21_ && !has_qp_or_charset(parse_parts(b.logical.left(b.logical.indexOf(QLatin1Char(':')) + 1))))) {
        emit_line(b.group, block_text(b), b.name == u"X-ABLABEL");
        return;
    }
    LineParts p = parse_parts(b.logical);
    // Asked before normalize_params, which removes the marks this looks for.
    const bool decoded = has_qp_or_charset(p);
    const bool binary = normalize_params(p, true);
    // A value that was quoted-printable is text now and takes 3.0 escaping; any
    // other value stays as written.
    if (!binary && decoded) {
        p.value = escape_as_30(p.name, p.value);
    }
    emit_line(b.group, serialize_parts(p), b.name == u"X-ABLABEL");
}

// Finds the edit that belongs to a stored line by counting entries of the same kind.
void Merger::entry_block(const VCardBlock& b) {
    const std::optional<LabelValue> entry = entry_of_block(b, item_labels_);
    if (!entry) {
        keep(b);
        return;
    }
    // Only real entries are counted. With three TEL lines of which the second is empty, the first
    // is number 0 and the third is number 1.
    const int index = ordinal_[b.name]++;
    const EntryEdit* found = nullptr;
    for (const EntryEdit& e : *edits_.value(b.name)) {
        if (e.stored == index) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        // An entry missing from the edit counts as deleted, so the edit has to list unchanged
        // entries too.
        affected_groups_.insert(b.group);  // removed
        return;
    }
    if (!found->value_changed && !found->label_changed) {
        keep(b);
        return;
    }
    changed_entry(b, *found);
}

// Rewrites one stored line, touching the value and the label independently, so that other
// parameters of the line stay. A new label may move the line into another group; then its label
// line follows directly after it.
void Merger::changed_entry(const VCardBlock& b, const EntryEdit& e) {
    LineParts p = parse_parts(b.logical);
    const bool decoded = has_qp_or_charset(p);
    normalize_params(p, v21_);
    QString group = p.group;
    QString label_line;
    if (e.value_changed) {
        if (b.name == u"ADR") {
            // The split works on the value after decoding. An ADR has seven parts, and short ones
            // are filled up so that the fixed places below exist.
            QStringList parts = _split_unescaped(p.value, QLatin1Char(';'));
            while (parts.size() < 7) {
                parts.append(QString());
            }
            const AddressParts shown = split_address_text(e.entry.value);
            // The text shown came from the first two parts here. Left in place, they would still
            // hold the old address beside the new one.
            if (address_from_extra_parts(b.logical)) {
                parts[0].clear();
                parts[1].clear();
            }
            const QStringList shown_parts = {shown.street, shown.city, shown.region, shown.code,
                                             shown.country};
            // The five shown parts go to places 2 to 6: street, city, region, code, country.
            for (int i = 0; i < 5; ++i) {
                parts[2 + i] = escape_vcard_text(shown_parts.at(i));
            }
            // Box and extended part keep their text, but decoding may have put real line breaks
            // into them, so they are escaped anew.
            for (int i = 0; i < 2; ++i) {
                parts[i] = escape_vcard_text(unescape_piece(parts.at(i)));
            }
            p.value = parts.join(QLatin1Char(';'));
            // A LABEL parameter would still show the old address.
            p.params.removeIf([](const QString& t) { return param_name(t) == u"LABEL"; });
        } else {
            p.value = escape_vcard_text(trim_ws(e.entry.value));
        }
    } else if (decoded) {
        // Only the label changed, but the decoded value still needs 3.0 escaping.
        p.value = escape_as_30(p.name, p.value);
    }
    // Old type words all go, in TYPE parameters as well as bare, and one TYPE parameter takes the
    // place of the first. TYPE=HOME,PREF keeps only PREF beside the words of the new label.
    if (e.label_changed) {
        qsizetype at = -1;
        bool preferred = false;
        QStringList kept;
        for (const QString& token : p.params) {
            const QString name = param_name(token);
            if (name == u"TYPE" || (name.isEmpty() && !is_encoding_word(token))) {
                for (const QString& value : param_values(token).split(QLatin1Char(','))) {
                    preferred =
                        preferred || trim_ws(value).compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0;
                }
                if (at < 0) {
                    at = kept.size();
                }
                continue;
            }
            kept.append(token);
        }
        QStringList types = types_for(b.name, e.entry.label);
        if (preferred) {
            types.append(QStringLiteral("PREF"));  // the preference is no part of the label
        }
        kept.insert(at < 0 ? 0 : at, QStringLiteral("TYPE=") + types.join(QLatin1Char(',')));
        p.params = kept;
        // An ADR gets its label through TYPE alone, so no label line is made for it.
        const QString item = b.name == u"ADR" ? QString() : _item_label_for(b.name, e.entry.label);
        // The group's label line would still say the old label: a new label gets a group
        // of its own, a TYPE word leaves the labelled group.
        if (!item.isEmpty() || item_labels_.contains(case_fold(b.group))) {
            affected_groups_.insert(b.group);
            group.clear();
        }
        if (!item.isEmpty()) {
            group = fresh_group();
            label_line = _fold_vcard_line(group + QStringLiteral(".X-ABLabel:") + escape_vcard_text(item));
        }
    }
    // The group in the line text and the one handed to emit_line must agree, because the clean-up
    // of label lines in run goes by the latter.
    p.group = group;
    emit_line(group, serialize_parts(p));
    if (!label_line.isEmpty()) {
        emit_line(group, label_line, true);
    }
}

void Merger::new_entry(const QString& name, const EntryEdit& e) {
    // Trimmed for the test and for plain values only. An address is split from its untrimmed text,
    // because an empty line at the front holds the place of an empty street; trimming would move
    // the city into it.
    const QString value = trim_ws(e.entry.value);
    if (value.isEmpty()) {
        return;
    }
    VCardProperty property;
    property.name = name;
    property.params.add(QStringLiteral("TYPE"), types_for(name, e.entry.label));
    if (name == u"ADR") {
        const AddressParts parts = split_address_text(e.entry.value);
        property.value = VCardComponents{QString(),    QString(),  parts.street, parts.city,
                                         parts.region, parts.code, parts.country};
        add_new(writer_lines(property));
        return;
    }
    property.value = value;
    const QString item = _item_label_for(name, e.entry.label);
    if (item.isEmpty()) {
        add_new(writer_lines(property));
        return;
    }
    // Property and label line share this group, which is what ties the label to the property.
    property.group = fresh_group();
    VCardProperty label;
    label.name = QStringLiteral("X-ABLABEL");
    label.group = property.group;
    label.value = item;
    add_new(writer_lines(property));
    add_new(writer_lines(label));
}

QString Merger::new_fn_text() const {
    return trim_ws(edited_.first_name + QLatin1Char(' ') + edited_.last_name);
}

// The given name the first-name field stands for: the field shows given and
// additional names together, so an unchanged additional name stays in its place.
void set_names(QStringList& parts, const QString& first, const QString& last) {
    // For stored Muster;Anna;Maria;; and the new first name "Anne Maria" the ending " Maria" is
    // found, so the given name becomes Anne and Maria stays additional. With just "Anne" the
    // additional name is cleared. The blank in the comparison keeps a name that merely ends in the
    // same letters from being cut.
    while (parts.size() < 5) {
        parts.append(QString());
    }
    const QString additional = trim_ws(unescape_piece(parts.at(2)));
    QString given = first;
    QString keep_additional;
    if (!additional.isEmpty()) {
        if (first.endsWith(QLatin1Char(' ') + additional)) {
            given = trim_ws(first.left(first.size() - additional.size() - 1));
            keep_additional = additional;
        } else if (first == additional) {
            given.clear();
            keep_additional = additional;
        }
    }
    parts[0] = escape_vcard_text(last);
    parts[1] = escape_vcard_text(given);
    parts[2] = escape_vcard_text(keep_additional);
    // Prefix, suffix and further parts are not shown in the record, so their stored text is kept
    // and only its escaping renewed.
    for (int i = 3; i < parts.size(); ++i) {
        parts[i] = escape_vcard_text(unescape_piece(parts.at(i)));
    }
}

// An N may become empty when both names are cleared, whereas an FN without a new text falls back
// to its stored line.
void Merger::names_block(const VCardBlock& b) {
    LineParts p = parse_parts(b.logical);
    normalize_params(p, v21_);
    if (b.name == u"N") {
        QStringList parts = _split_unescaped(p.value, QLatin1Char(';'));
        set_names(parts, edited_.first_name, edited_.last_name);
        p.value = parts.join(QLatin1Char(';'));
    } else {
        const QString fn = new_fn_text();
        if (fn.isEmpty()) {
            keep(b);  // no name given: the stored FN stays
            return;
        }
        p.value = escape_vcard_text(fn);
    }
    emit_line(p.group, serialize_parts(p));
}

// Replaces the value of a line that holds one text and keeps its parameters. The text must come
// escaped for its property, since separators of ORG and CATEGORIES must stay bare. Dropping the
// line marks its group, so a label line belonging to it can go too.
void Merger::single_text(const VCardBlock& b, const QString& text, bool drop_when_empty) {
    if (text.isEmpty() && drop_when_empty) {
        affected_groups_.insert(b.group);
        return;
    }
    LineParts p = parse_parts(b.logical);
    normalize_params(p, v21_);
    p.value = text;
    emit_line(p.group, serialize_parts(p));
}

// Compares FN with the first part of the stored ORG. It reads the stored blocks, not the output,
// so it does not matter which of the two lines comes first in the card. A record with a person's
// name, or with no organisation left, gives false, and FN is then not rewritten.
bool Merger::fn_names_the_company(const VCardBlock& fn) const {
    if (!trim_ws(new_fn_text()).isEmpty() || edited_.organization.isEmpty()) {
        return false;
    }
    for (const VCardBlock& b : blocks_) {
        if (!b.nested && b.name == u"ORG") {
            const QString org =
                trim_ws(unescape_piece(_split_unescaped(parse_parts(b.logical).value, u';').value(0)));
            return trim_ws(unescape_piece(parse_parts(fn.logical).value)) == org;
        }
    }
    return false;
}

// Merges the items of all CATEGORIES lines into one list without duplicates. Stored lines A,B and
// B,C with C removed and D added give A,B,D. The caller writes the list once and drops the further
// lines, which is why they must all be read here.
QStringList Merger::new_categories() const {
    QStringList items;
    for (const VCardBlock& b : blocks_) {
        if (b.nested || b.name != u"CATEGORIES") {
            continue;
        }
        LineParts p = parse_parts(b.logical);
        normalize_params(p, false);
        for (const QString& item : _split_unescaped(p.value, QLatin1Char(','))) {
            const QString text = trim_ws(unescape_piece(item));
            if (!text.isEmpty() && !items.contains(text)) {
                items.append(text);
            }
        }
    }
    for (const QString& removed : edit_.groups_removed) {
        items.removeAll(removed);
    }
    for (const QString& added : edit_.groups_added) {
        if (!added.isEmpty() && !items.contains(added)) {
            items.append(added);
        }
    }
    return items;
}

QString escaped_list(const QStringList& items) {
    QStringList out;
    for (const QString& item : items) {
        // Items are escaped one by one before joining, so a comma inside an item differs from the
        // commas between them.
        out.append(escape_vcard_text(item));
    }
    return out.join(QLatin1Char(','));
}

QString Merger::rev_line() const {
    return QStringLiteral("REV:") + utc_now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// An empty result means there is no picture to write: none set, a link, or text that does not
// decode. With a changed photo, run then drops the stored PHOTO lines without putting one in their
// place.
QString Merger::photo_line() const {
    if (edited_.photo_b64.isEmpty() || _is_photo_link(edited_.photo_b64)) {
        return QString();
    }
    const std::optional<QByteArray> bytes = _lenient_b64decode(edited_.photo_b64);
    if (!bytes) {
        return QString();
    }
    VCardProperty photo;
    photo.name = QStringLiteral("PHOTO");
    photo.params.add(QStringLiteral("ENCODING"), {QStringLiteral("b")});
    photo.params.add(QStringLiteral("TYPE"), {_photo_type_for_bytes(*bytes)});
    photo.value = *bytes;
    return writer_lines(photo);
}

// Walks the stored blocks in order, then adds what was missing, then drops label lines that lost
// their property. The last step has to wait until the whole output is known, because a label line
// may stand before or after the property it names.
QString Merger::run() {
    const bool groups_changed = !edit_.groups_added.isEmpty() || !edit_.groups_removed.isEmpty();
    bool has_fn = false;
    bool has_rev = false;
    bool photo_placed = false;
    const QString new_photo = edit_.photo_changed ? photo_line() : QString();
    for (const VCardBlock& b : blocks_) {
        if (b.nested) {
            keep(b);
            continue;
        }
        const QString& name = b.name;
        // Taken before the name is entered; the other way round no block would count as the first.
        const bool first = !seen_.contains(name);
        seen_.insert(name);
        if (name == u"VERSION") {
            if (first) {
                // Further VERSION lines are dropped, so the card states one version.
                emit_line(QString(), v21_ ? QStringLiteral("VERSION:3.0") : block_text(b));
            }
        } else if (name == u"REV") {
            // The first REV line gets the current time whatever was edited, and later ones are
            // dropped.
            if (!has_rev) {
                emit_line(QString(), rev_line());
                has_rev = true;
            }
        } else if (name == u"PHOTO" && edit_.photo_changed) {
            if (!photo_placed && !new_photo.isEmpty()) {
                emit_line(QString(), new_photo);
            }
            // Set even when nothing was written, so further PHOTO lines are dropped too and the
            // new photo is not added a second time below.
            photo_placed = true;
        } else if (entry_kinds().contains(name)) {
            entry_block(b);
        } else if ((name == u"N" || name == u"FN") && first && edit_.names_changed) {
            has_fn = has_fn || name == u"FN";
            names_block(b);
        } else if (name == u"FN" && first && edit_.organization_changed && fn_names_the_company(b)) {
            // A company's card names the company in FN: it follows the new name.
            has_fn = true;
            // The organisation is known to be filled here, since fn_names_the_company refuses an
            // empty one.
            single_text(b, escape_vcard_text(edited_.organization), false);
        } else if (name == u"ORG" && first && edit_.organization_changed) {
            // Undoes the joining of read_names: "Firma / Einkauf" becomes the two parts
            // Firma;Einkauf.
            QStringList parts;
            for (const QString& part : edited_.organization.split(QStringLiteral(" / "))) {
                parts.append(escape_vcard_text(trim_ws(part)));
            }
            single_text(b, edited_.organization.isEmpty() ? QString() : parts.join(QLatin1Char(';')), true);
        } else if (name == u"NOTE" && first && edit_.notes_changed) {
            single_text(b, escape_vcard_text(edited_.notes), true);
        } else if (name == u"BDAY" && edit_.birthday_changed) {
            // The other forms of the birthday (ALTID alternatives) would still say the old date.
            if (first) {
                single_text(b, escape_vcard_text(birthday_to_storage(edited_.birthday)), true);
            }
        } else if (name == u"CATEGORIES" && groups_changed) {
            if (first) {
                single_text(b, escaped_list(new_categories()), true);
            }
        } else {
            // Also takes the second and later N or FN lines of a card, which stay as stored.
            has_fn = has_fn || name == u"FN";
            keep(b);
        }
    }
    // What the stored card did not have.
    auto add_property = [this](const QString& name, const VCardValue& value) {
        VCardProperty p;
        p.name = name;
        p.value = value;
        add_new(writer_lines(p));
    };
    // The record's uid names the card in the program (group members, the list); a card
    // without one would get a new uid at every reading.
    if (!seen_.contains(QStringLiteral("UID")) && !edited_.uid.isEmpty()) {
        add_property(QStringLiteral("UID"), edited_.uid);
    }
    if (edit_.names_changed && !seen_.contains(QStringLiteral("N"))) {
        add_property(QStringLiteral("N"),
                     VCardComponents{edited_.last_name, edited_.first_name, QString(), QString(), QString()});
    }
    // Version 3.0 requires an FN, so one is added even if no name was edited.
    if (!has_fn) {
        const QString fn = new_fn_text();
        add_property(QStringLiteral("FN"), fn.isEmpty() ? edited_.organization : fn);
    }
    if (edit_.organization_changed && !seen_.contains(QStringLiteral("ORG")) &&
        !edited_.organization.isEmpty()) {
        add_property(QStringLiteral("ORG"), VCardComponents{edited_.organization});
    }
    if (edit_.notes_changed && !seen_.contains(QStringLiteral("NOTE")) && !edited_.notes.isEmpty()) {
        add_property(QStringLiteral("NOTE"), edited_.notes);
    }
    const QString bday = birthday_to_storage(edited_.birthday);
    if (edit_.birthday_changed && !seen_.contains(QStringLiteral("BDAY")) && !bday.isEmpty()) {
        add_property(QStringLiteral("BDAY"), bday);
    }
    if (groups_changed && !seen_.contains(QStringLiteral("CATEGORIES"))) {
        const QStringList categories = new_categories();
        if (!categories.isEmpty()) {
            add_property(QStringLiteral("CATEGORIES"), categories);
        }
    }
    for (const QString& kind : entry_kinds()) {
        for (const EntryEdit& e : *edits_.value(kind)) {
            // A negative number marks a new entry. A number at or above the count names a line
            // this card does not have; the entry is then written as new and not lost.
            if (e.stored < 0 || e.stored >= ordinal_.value(kind)) {
                new_entry(kind, e);
            }
        }
    }
    if (edit_.photo_changed && !photo_placed && !new_photo.isEmpty()) {
        add_new(new_photo);
    }
    if (!has_rev) {
        add_new(rev_line());
    }

    // Label lines of an item group whose properties went elsewhere label nothing now.
    QSet<QString> live_groups;
    // A label line stays if any other property remains in its group, even when one property has
    // left it.
    for (const OutBlock& o : out_) {
        if (!o.label && !o.group.isEmpty()) {
            live_groups.insert(o.group);
        }
    }
    QStringList text{QStringLiteral("BEGIN:VCARD")};
    for (const OutBlock& o : out_) {
        if (o.label && affected_groups_.contains(o.group) && !live_groups.contains(o.group)) {
            continue;
        }
        text.append(o.text);
    }
    text += added_;
    text.append(QStringLiteral("END:VCARD"));
    return text.join(CRLF) + CRLF;
}

// Entries matched by value and label first, then by place.
QList<EntryEdit> entry_edits(const LabelValueList& edited, const LabelValueList& stored, bool address) {
    // Two passes are needed. With stored A, B, C and edited B, C, matching by place alone would
    // call both entries changed; matching by content gives B number 1 and C number 2, and the
    // missing 0 reads as deleted.
    QList<EntryEdit> out;
    QList<bool> used(stored.size(), false);
    QList<int> match(edited.size(), -1);
    for (qsizetype i = 0; i < edited.size(); ++i) {
        const LabelValue& e = edited.at(i);
        // Leading empty lines of an address hold the places of empty parts, so it is compared
        // untrimmed.
        const QString value = address ? e.value : trim_ws(e.value);
        for (qsizetype j = 0; j < stored.size(); ++j) {
            // A stored entry is used once, so two equal phone numbers match two separate lines.
            if (!used.at(j) && stored.at(j).label == e.label && stored.at(j).value == value) {
                used[j] = true;
                match[i] = static_cast<int>(j);
                break;
            }
        }
    }
    for (qsizetype i = 0; i < edited.size(); ++i) {
        EntryEdit edit;
        edit.entry = edited.at(i);
        if (match.at(i) >= 0) {
            // An exact match leaves both change flags as they are, and entry_block then keeps the
            // stored line.
            edit.stored = match.at(i);
        } else if (i < stored.size() && !used.at(i)) {
            // Place decides only if the stored entry there is still free. Stored A, B and edited
            // X, B make X a change of number 0, as B was matched before.
            used[i] = true;
            edit.stored = static_cast<int>(i);
            edit.value_changed =
                stored.at(i).value != (address ? edited.at(i).value : trim_ws(edited.at(i).value));
            edit.label_changed = stored.at(i).label != edited.at(i).label;
        }
        // An emptied entry is left out after its stored line was claimed, so the merge treats that
        // line as deleted.
        if (trim_ws(edit.entry.value).isEmpty()) {
            continue;
        }
        out.append(edit);
    }
    return out;
}

}  // namespace

// The position of an entry in this list is the number that EntryEdit::stored refers to.
LabelValueList _stored_card_entries(const QString& card, const QString& property_name) {
    LabelValueList out;
    const QList<VCardBlock> blocks = _card_property_blocks(card);
    const QHash<QString, QString> labels = item_labels_of(blocks);
    const QString name = property_name.toUpper();
    for (const VCardBlock& b : blocks) {
        if (b.nested || b.name != name) {
            continue;
        }
        if (const std::optional<LabelValue> entry = entry_of_block(b, labels)) {
            out.append(*entry);
        }
    }
    return out;
}

// Three signs are tried in turn: X-ABShowAs, a filled ORG beside an N whose five parts are all
// empty, and an FN equal to the first part of ORG. A card that cannot be read counts as no
// company.
bool _is_company_card(const QString& card) {
    try {
        const VCard parsed = read_vcard_card(card);
        if (const VCardProperty* show_as = parsed.first(QStringLiteral("X-ABSHOWAS"))) {
            if (case_fold(trim_ws(show_as->text())) == QLatin1String("company")) {
                return true;
            }
        }
        const VCardProperty* org = parsed.first(QStringLiteral("ORG"));
        const bool has_org = org && !trim_ws(org->component(0)).isEmpty();
        if (const VCardProperty* n = parsed.first(QStringLiteral("N")); n && has_org) {
            bool empty = true;
            for (qsizetype i = 0; i < 5; ++i) {
                empty = empty && trim_ws(n->component(i)).isEmpty();
            }
            if (empty) {
                return true;
            }
        }
        const VCardProperty* fn = parsed.first(QStringLiteral("FN"));
        if (fn && org) {
            const QString name = trim_ws(fn->text());
            return !name.isEmpty() && name == trim_ws(org->component(0));
        }
    } catch (const VCardError&) {
    }
    return false;
}

// Without stored blocks there is nothing to preserve, so the writer builds the whole card from the
// record.
QString merge_card_edit(const ContactRecord& edited, const QString& stored_card, const CardEdit& edit) {
    const QList<VCardBlock> blocks =
        trim_ws(stored_card).isEmpty() ? QList<VCardBlock>() : _card_property_blocks(stored_card);
    if (blocks.isEmpty()) {
        return build_vcard(edited, edit.photo_changed);
    }
    return Merger(edited, blocks, edit).run();
}

CardEdit _edit_between(const ContactRecord& edited, const ContactRecord& stored, bool photo_changed) {
    CardEdit edit;
    edit.names_changed = edited.first_name != stored.first_name || edited.last_name != stored.last_name;
    edit.organization_changed = edited.organization != stored.organization;
    edit.notes_changed = edited.notes != stored.notes;
    edit.birthday_changed = edited.birthday != stored.birthday;
    edit.photo_changed = photo_changed;
    // Entries are compared with those read again from the stored text, not with the lists in the
    // stored record, because their numbers must point to lines of that text.
    const QString& card = stored.raw_vcard;
    edit.phones = entry_edits(edited.phones, _stored_card_entries(card, QStringLiteral("TEL")), false);
    edit.emails = entry_edits(edited.emails, _stored_card_entries(card, QStringLiteral("EMAIL")), false);
    edit.urls = entry_edits(edited.urls, _stored_card_entries(card, QStringLiteral("URL")), false);
    edit.addresses = entry_edits(edited.addresses, _stored_card_entries(card, QStringLiteral("ADR")), true);
    for (const QString& g : edited.groups) {
        // The name of the address book itself may stand among the groups; it is not written to the
        // card as a category.
        if (!stored.groups.contains(g) && g != edited.addressbook_name) {
            edit.groups_added.append(g);
        }
    }
    for (const QString& g : stored.groups) {
        if (!edited.groups.contains(g)) {
            edit.groups_removed.append(g);
        }
    }
    return edit;
}

QString resave_vcard(const ContactRecord& edited, const ContactRecord& stored, bool photo_changed) {
    return merge_card_edit(edited, stored.raw_vcard, _edit_between(edited, stored, photo_changed));
}

// Holds back a line break that follows a high byte until the next bytes show whether it is a fold
// inside a character. The bytes C3 0D 0A 20 BC come out as C3 BC. The held bytes and last_high_
// live on between calls, so a fold may also be cut by the border of two pieces.
QByteArray Utf8FoldJoiner::feed(QByteArrayView piece) {
    QByteArray out;
    out.reserve(piece.size() + held_.size());
    for (const char c : piece) {
        const auto byte = static_cast<unsigned char>(c);
        if (!held_.isEmpty()) {
            const bool has_blank = held_.endsWith(' ') || held_.endsWith('\t');
            if (held_ == "\r" && c == '\n') {
                held_.append(c);
                continue;
            }
            if (!has_blank && (c == ' ' || c == '\t')) {
                held_.append(c);
                continue;
            }
            if (has_blank && (byte & 0xC0) == 0x80) {
                // A fold between a lead byte and its continuation byte: joined.
                held_.clear();
                out.append(c);
                last_high_ = true;
                continue;
            }
            // No such fold after all: the held bytes go out unchanged. The byte before this one is
            // now a line break or blank, so last_high_ is cleared before the current byte is
            // looked at.
            out.append(held_);
            held_.clear();
            last_high_ = false;
        }
        if (last_high_ && (c == '\r' || c == '\n')) {
            held_.append(c);
            continue;
        }
        out.append(c);
        last_high_ = (byte & 0x80) != 0;
    }
    return out;
}

// Must follow the last piece, or a line break held back at the end of the text would be missing.
// It also resets the state for another text.
QByteArray Utf8FoldJoiner::finish() {
    QByteArray rest = held_;
    held_.clear();
    last_high_ = false;
    return rest;
}

QByteArray _join_folds_inside_utf8(const QByteArray& bytes) {
    Utf8FoldJoiner joiner;
    return joiner.feed(bytes) + joiner.finish();
}

QString decode_vcard_bytes(const QByteArray& bytes, const QString& charset) {
    const QByteArray joined = _join_folds_inside_utf8(bytes);
    if (!charset.isEmpty()) {
        // A charset name that Qt does not know falls through to the UTF-8 attempt below.
        QStringDecoder named(charset.toLatin1().constData());
        if (named.isValid()) {
            return named.decode(joined);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(joined);
    // The Latin-1 text is made from the bytes before joining: there 80 to BF are characters of
    // their own, and joining would have removed a real line break before one. The error state is
    // read only after decoding, which sets it.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace quillon
