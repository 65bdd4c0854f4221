// Producers' cards through the real edit form (quillon-bench editsave): each edit
// changes the one property it touches, and python3-vobject reads every line of the result.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "model/vcard_blocks.h"
#include "model/vcard_card.h"
#include "model/vcard_reader.h"
#include "model/vcard_resave.h"
#include "tests/support/model_test_util.h"

using namespace quillon;

namespace {

// Checks what an edit form run does to real vCard files by comparing each card before and after as
// a list of comparable strings. The test hands every producer file to the bench program in one
// call, splits its output back into cards and pairs them with the input cards by position. Each
// card becomes Property keys, and the multiset differences between the two key lists show what the
// edit removed and added. The names in those differences must be among the ones the data row
// allows, and each operation then has its own rule for counts and values. Last, the whole output
// goes to a Python child process whose line counts must match the program's own block count.
QString producers_dir() {
    return test::data_dir() + QStringLiteral("/producers");
}

QStringList producer_files() {
    QStringList out;
    const QDir dir(producers_dir());
    for (const QString& name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
        out.append(dir.filePath(name));
    }
    return out;
}

// The cards of a text, each from its BEGIN:VCARD to its END:VCARD line.
QStringList split_cards(const QString& text) {
    // Depth counts open cards, so a card embedded in another stays part of it: BEGIN, BEGIN, END,
    // END runs 1, 2, 1, 0 and gives one entry. Lines outside a card are dropped, and so is a card
    // whose END is missing.
    QStringList cards;
    QStringList current;
    int depth = 0;
    for (const QString& line : _physical_vcard_lines(text)) {
        const QString upper = line.trimmed().toUpper();
        if (upper == u"BEGIN:VCARD") {
            ++depth;
        }
        if (depth > 0) {
            current.append(line);
        }
        // The depth test comes before the decrement, so a stray END line outside a card cannot
        // push the counter below zero and swallow the next BEGIN.
        if (upper == u"END:VCARD" && depth > 0 && --depth == 0) {
            cards.append(current.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            current.clear();
        }
    }
    return cards;
}

// One property in a form that can be compared as text. Two properties count as equal when all four
// fields match, whatever spelling the file used for them.
struct Property {
    QString name;
    QString label;  // the X-ABLabel of its item group
    QString params;
    QString value;
    // name_of and value_of take this string apart again, so the order of the fields must stay. The
    // value comes last because it may hold a bar itself; a bar in one of the first three fields
    // would shift the split.
    QString key() const { return name + u'|' + label + u'|' + params + u'|' + value; }
};

// Every property of a card as the reader understands it: quoted-printable and
// character sets decoded, bare type words and TYPE= alike, item groups as their
// labels. The lines every save rewrites (VERSION, REV) are left out.
QList<Property> properties(const QString& card) {
    const QList<VCardBlock> blocks = _card_property_blocks(card);
    // The labels are collected in a pass of their own, since a label line may stand after the
    // property it belongs to. With item1.TEL and item1.X-ABLabel:Oma, the TEL gets the label Oma;
    // the group name itself stays out of the key, so renumbered groups are no difference.
    QHash<QString, QString> labels;
    for (const VCardBlock& b : blocks) {
        if (b.name == u"X-ABLABEL") {
            labels.insert(b.group, b.logical.mid(b.logical.indexOf(u':') + 1));
        }
    }
    QList<Property> out;
    for (const VCardBlock& b : blocks) {
        if (b.nested || b.name == u"X-ABLABEL" || b.name == u"VERSION" || b.name == u"REV") {
            continue;
        }
        // The block is read alone inside a small 3.0 card, so the result belongs to this block and
        // needs no matching against a longer list. Index 1 below relies on VERSION being entry 0.
        const VCard one = read_vcard_card(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + b.logical +
                                          QStringLiteral("\r\nEND:VCARD\r\n"));
        const VCardProperty& p = one.properties.at(1);
        QStringList params;
        for (const ParamMap::Entry& e : _type_params(p)) {
            // These two describe how the value was written down. The value is compared decoded, so
            // a rewrite from quoted-printable to plain text must not show up as a change.
            if (e.first == u"ENCODING" || e.first == u"CHARSET") {
                continue;
            }
            QStringList values;
            for (const QString& v : e.second) {
                // Type words are compared without regard to case; other parameter values keep
                // theirs, because a change of case there counts as a change.
                values.append(e.first == u"TYPE" ? v.toUpper() : v);
            }
            // Sorting the values here and the parameters below takes their order out of the
            // comparison: home,CELL and CELL,HOME both end as TYPE=CELL,HOME.
            values.sort();
            params.append(e.first + u'=' + values.join(u','));
        }
        params.sort();
        QString value;
        if (p.is_bytes()) {
            // Binary data is encoded afresh, so the line folding of the stored base64 has no
            // influence while a single changed byte does.
            value = QString::fromLatin1(p.bytes().toBase64());
        } else if (p.is_list()) {
            value = p.list().join(u',');
        } else if (p.is_components()) {
            QStringList parts;
            for (const VCardComponent& c : p.components()) {
                parts.append(component_text(c));
            }
            value = parts.join(u';');
        } else {
            value = p.text();
        }
        // A 2.1 value's CR LF is a plain line break in 3.0.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.append({p.name, labels.value(b.group), params.join(u';'), value});
    }
    return out;
}

// Repeated properties give repeated keys, and the list keeps them, because minus counts
// occurrences.
QStringList keys(const QList<Property>& props) {
    QStringList out;
    for (const Property& p : props) {
        out.append(p.key());
    }
    return out;
}

// What b has that a has not, counting repeats.
QStringList minus(QStringList a, const QStringList& b) {
    for (const QString& k : b) {
        // Takes out one match at a time, so {A, A, B} less {A} leaves {A, B}: the result is the
        // part of the first list that the second does not cover. A key missing from the first list
        // has no effect.
        a.removeOne(k);
    }
    return a;
}

QString name_of(const QString& key) {
    return key.section(u'|', 0, 0);
}

QString value_of(const QString& key) {
    // Section 3 runs to the end of the key, so a value such as a|b comes back whole.
    return key.section(u'|', 3);
}

// The reader the server side uses, run over the saved cards: the number of content
// lines it reads from each card, one number a line.
QStringList vobject_counts(const QString& path) {
    // Opening with newline='' keeps the CR LF line ends as saved. With ignoreUnreadable=False a
    // line that cannot be parsed raises an exception, and serialize() is called for its checks,
    // its text being thrown away; either failure ends the script with a non-zero exit code.
    static const char* const script = R"PY(
import sys, vobject
text = open(sys.argv[1], encoding='utf-8', newline='').read()
def count(component):
    n = 0
    for key, lines in component.contents.items():
        for line in lines:
            n += 1
    return n
for card in vobject.readComponents(text, ignoreUnreadable=False):
    if card.name == 'VCARD':
        card.serialize()
    print(count(card))
)PY";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // waitForFinished is also false when Python cannot be started or runs longer than 60 seconds.
    // The error text is returned as the single list entry, so it fails the caller's comparison of
    // the list sizes or, with one card, that of the counts.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        return {QStringLiteral("vobject failed: ") + QString::fromUtf8(python.readAllStandardError())};
    }
    // The output ends in a line break, which would otherwise add an empty last entry and spoil the
    // count of cards.
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

class TstEditSaveProducers : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void only_the_touched_property_changes_data();
    void only_the_touched_property_changes();
};

void TstEditSaveProducers::only_the_touched_property_changes_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("touched");  // the properties the edit may change
    // Nine operations in two languages give 18 rows. The operation name is passed to the bench as
    // it stands and also selects the checks below. An empty list means that nothing may change;
    // first-name lists FN too, because the displayed name may follow the edited one.
    const QList<QPair<QString, QStringList>> ops = {
        {QStringLiteral("none"), {}},
        {QStringLiteral("phone-change"), {QStringLiteral("TEL")}},
        {QStringLiteral("phone-add"), {QStringLiteral("TEL")}},
        {QStringLiteral("phone-label"), {QStringLiteral("TEL")}},
        {QStringLiteral("email-remove"), {QStringLiteral("EMAIL")}},
        {QStringLiteral("first-name"), {QStringLiteral("N"), QStringLiteral("FN")}},
        {QStringLiteral("birthday"), {QStringLiteral("BDAY")}},
        {QStringLiteral("note"), {QStringLiteral("NOTE")}},
        {QStringLiteral("street"), {QStringLiteral("ADR")}},
    };
    for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
        for (const auto& op : ops) {
            QTest::newRow(qPrintable(language + u' ' + op.first)) << language << op.first << op.second;
        }
    }
}

void TstEditSaveProducers::only_the_touched_property_changes() {
    QFETCH(QString, language);
    QFETCH(QString, op);
    QFETCH(QStringList, touched);
    const QStringList files = producer_files();
    // Without a lower limit an empty or wrong folder would leave nothing to compare, and the test
    // could pass without looking at a card.
    QVERIFY(files.size() >= 17);

    QProcess bench;
    // All files go into one run, and the cards are expected back in the order of the arguments.
    // The pairing by index further down depends on that.
    bench.start(QStringLiteral(QUILLON_BENCH_PATH),
                QStringList{QStringLiteral("editsave"), QStringLiteral("--lang"), language, op} + files);
    QVERIFY(bench.waitForFinished(120000));
    QVERIFY2(bench.exitCode() == 0, bench.readAllStandardError().constData());
    const QString output = QString::fromUtf8(bench.readAllStandardOutput());
    // fromUtf8 puts this character in place of bytes that are not valid UTF-8, so finding it means
    // text was damaged in the output or before it.
    QVERIFY(!output.contains(QChar(0xFFFD)));

    QStringList inputs;
    QStringList card_files;
    for (const QString& file : files) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QString& card : split_cards(decode_vcard_bytes(f.readAll()))) {
            inputs.append(card);
            // A file may hold several cards, so its name is stored once per card to keep this list
            // parallel to the inputs.
            card_files.append(QFileInfo(file).fileName());
        }
    }
    const QStringList outputs = split_cards(output);
    // This has to hold before the loop, which uses one index for both lists; a failed QCOMPARE
    // leaves the test function here.
    QCOMPARE(outputs.size(), inputs.size());

    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QString where = card_files.at(i) + QStringLiteral(":\n") + outputs.at(i);
        const QStringList before = keys(properties(inputs.at(i)));
        QStringList after = keys(properties(outputs.at(i)));
        // A card without a UID gets the one the program knows it by; one without FN the
        // FN a 3.0 card must have.
        for (const QString& name : {QStringLiteral("UID"), QStringLiteral("FN")}) {
            // The added property is forgiven just when the stored card had none. A card that came
            // with its own UID or FN is still compared on it.
            if (!std::any_of(before.cbegin(), before.cend(),
                             [&name](const QString& k) { return name_of(k) == name; })) {
                after.removeIf([&name](const QString& k) { return name_of(k) == name; });
            }
        }
        // A changed property appears in both lists, its old key under removed and its new one
        // under added. An untouched one appears in neither, even if the save moved it to another
        // place in the card.
        const QStringList removed = minus(before, after);
        const QStringList added = minus(after, before);
        for (const QString& k : removed + added) {
            QVERIFY2(touched.contains(name_of(k)), qPrintable(k + QStringLiteral("\n") + where));
        }
        const auto count_of = [&before](const QString& name) {
            return std::count_if(before.cbegin(), before.cend(),
                                 [&name](const QString& k) { return name_of(k) == name; });
        };
        if (op == u"phone-change" || op == u"phone-label") {
            QCOMPARE(removed.size(), added.size());
            // A card with phones must have exactly one of them changed; a card without phones must
            // come back with nothing changed.
            QVERIFY2(removed.size() == (count_of(QStringLiteral("TEL")) > 0 ? 1 : 0), qPrintable(where));
            if (!removed.isEmpty() && op == u"phone-change") {
                // The edit appends a 9 to the number, so a stored 030 1 must come back as 030 19.
                QCOMPARE(value_of(added.first()), value_of(removed.first()) + QStringLiteral("9"));
                // The value alone changed: name, label and parameters are the stored ones.
                QCOMPARE(added.first().section(u'|', 0, 2), removed.first().section(u'|', 0, 2));
            }
            if (!removed.isEmpty() && op == u"phone-label") {
                // Label and parameters may differ here, since they carry the label; the number
                // must not.
                QCOMPARE(value_of(added.first()), value_of(removed.first()));
            }
        } else if (op == u"phone-add") {
            QVERIFY(removed.isEmpty());
            // Unlike a change, adding works on a card without phones too, so exactly one new entry
            // is expected from every card.
            QCOMPARE(added.size(), 1);
            QCOMPARE(value_of(added.first()), QStringLiteral("+49 30 5550000"));
        } else if (op == u"email-remove") {
            QVERIFY(added.isEmpty());
            QVERIFY2(removed.size() == (count_of(QStringLiteral("EMAIL")) > 0 ? 1 : 0), qPrintable(where));
        } else if (op == u"none") {
            // Saving without an edit is the strictest row: both differences must be empty apart
            // from the UID and FN forgiven above.
            QVERIFY2(removed.isEmpty() && added.isEmpty(), qPrintable(removed.join(u'\n') + where));
        } else if (op != u"first-name" || !parse_vcard(inputs.at(i)).is_group) {
            // Covers birthday, note and street on all cards and first-name on cards that are not
            // groups. It shows that the edit arrived; without it, a bench that ignored the
            // operation would pass the check on touched names.
            QVERIFY2(!added.isEmpty(), qPrintable(where));
        }
    }

    // The server's reader takes every line of every saved card.
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.vcf"));
    QFile out(saved);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(output.toUtf8());
    // Closing writes out buffered data before the Python process opens the same file.
    out.close();
    const QStringList counts = vobject_counts(saved);
    QCOMPARE(counts.size(), outputs.size());
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        // Our own block reading of the same card: its properties, BEGIN and END.
        const qsizetype lines = _card_property_blocks(outputs.at(i)).size();
        QVERIFY2(counts.at(i) == QString::number(lines),
                 qPrintable(counts.at(i) + QStringLiteral(" != ") + QString::number(lines) + u'\n' +
                            card_files.at(i) + u'\n' + outputs.at(i)));
    }
}

// No application object is needed: there are no widgets in this process, and QProcess is waited
// for with blocking calls instead of an event loop.
QTEST_APPLESS_MAIN(TstEditSaveProducers)
#include "tst_edit_save_producers.moc"
