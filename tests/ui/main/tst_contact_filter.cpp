// The contact filter: group test, ranked buckets, folded code-point order, and the
// search index that must give the same result as the filter built from scratch.
#include <QtTest>

#include "model/contact_record.h"
#include "ui/main/contact_filter.h"

using namespace quillon;

namespace {

// Puts the same group and term through filter_contacts, which starts from scratch, and through a
// ContactSearchIndex, which keeps work between calls, and expects the same uids in the same order
// from both. The rows of filter_data hold the matching and ordering rules, and filter() runs once
// per row. The other tests cover the all-contacts label, the sharing of records between input and
// result, and an index that lives on while its contacts change. Each test builds its own fixture,
// so a record changed in place does not reach the next test.
const QString ALL = QStringLiteral("All Contacts");

// The hook is a plain function pointer, so only lambdas without captures fit, and they have to
// build their strings themselves. It runs on the local record before make_contact, so it can set
// what the first three parameters leave empty.
ContactPtr contact(const QString& uid, const QString& display, const QStringList& groups,
                   void (*extra)(ContactRecord&) = nullptr) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = display;
    r.groups = groups;
    if (extra) {
        extra(r);
    }
    return make_contact(r);
}

// s({}) gives an empty list, the expected value of rows where nothing may match.
QStringList s(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

// Deliberately unsorted, so every sort shows.
ContactList fixture() {
    const QString rank = QStringLiteral("Rank");
    // "Rank" holds one contact per kind of hit for "zoe": Zoe has it as the whole title, Zoey as
    // its start, Anna in the organisation and Carl in the notes.
    return {
        contact(QStringLiteral("zoey"), QStringLiteral("Zoey"), {rank},
                [](ContactRecord& r) { r.notes = QStringLiteral("zoe zoe"); }),
        contact(QStringLiteral("carl"), QStringLiteral("Carl"), {rank},
                [](ContactRecord& r) { r.notes = QStringLiteral("Zoe's friend"); }),
        contact(QStringLiteral("zoe"), QStringLiteral("Zoe"), {rank}),
        contact(QStringLiteral("anna"), QStringLiteral("Anna"), {rank},
                [](ContactRecord& r) { r.organization = QStringLiteral("Zoe Imports"); }),
        // Organisation only: the display title is the organisation.
        contact(QStringLiteral("acme"), QString(), {QStringLiteral("Org")},
                [](ContactRecord& r) { r.organization = QStringLiteral("ACME"); }),
        contact(QStringLiteral("aaron"), QStringLiteral("Aaron"), {QStringLiteral("Org")},
                [](ContactRecord& r) {
                    // Aaron sorts before ACME by title but has "acme" only in the organisation. A
                    // result of acme, aaron therefore shows that title hits outrank the sort key.
                    r.organization = QStringLiteral("ACME");
                    // Together with the organisation this puts "acme 0171" across two values of
                    // one contact. The contact acme has no phone and must drop out for that term.
                    r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("0171 555 01 00")}};
                }),
        contact(QStringLiteral("nameless"), QString(), {QStringLiteral("Org")}),
        contact(QStringLiteral("strasse"), QString::fromUtf8("Straße Meier"), {QStringLiteral("Text")}),
        contact(QStringLiteral("cafe"), QString::fromUtf8("Café"), {QStringLiteral("Solo")}),
        contact(QStringLiteral("paul"), QStringLiteral("Paul"), {QStringLiteral("Phone")},
                [](ContactRecord& r) {
                    r.phones = {{QStringLiteral("Arbeit"), QStringLiteral("+49 171 123 45 67")}};
                }),
        contact(QStringLiteral("gina"), QStringLiteral("Gina"),
                {QStringLiteral("Join"), QStringLiteral("Family"), QStringLiteral("Work")}),
        contact(QStringLiteral("hank"), QStringLiteral("Hank"), {QStringLiteral("family")}),
        contact(QStringLiteral("ivy"), QStringLiteral("Ivy"), {},
                [](ContactRecord& r) { r.addressbook_name = QStringLiteral("Work"); }),
        contact(QStringLiteral("only-token"), QStringLiteral("Jack"), {QStringLiteral("Unsearched")},
                [](ContactRecord& r) {
                    // These fields feed the "unsearched" rows: name parts, address, birthday, book
                    // name and the labels of phone and mail. The display name is Jack, so a hit
                    // for "johann" could not come from the title.
                    r.first_name = QStringLiteral("Johann");
                    r.last_name = QStringLiteral("Kowalski");
                    r.addresses = {{QStringLiteral("Privat"), QStringLiteral("Musterweg 5\n12345 Berlin")}};
                    r.birthday = QStringLiteral("1980-01-01");
                    r.addressbook_name = QStringLiteral("Privatbuch");
                    r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("030 1")}};
                    r.emails = {{QStringLiteral("Arbeit"), QStringLiteral("j@example.org")}};
                }),
        contact(QStringLiteral("umlaut"), QString::fromUtf8("Äda"), {QStringLiteral("Cp")}),
        contact(QStringLiteral("zed"), QStringLiteral("Zed"), {QStringLiteral("Cp")}),
        contact(QStringLiteral("twin-b"), QStringLiteral("Twin"), {QStringLiteral("Twin")}),
        contact(QStringLiteral("twin-a"), QStringLiteral("TWIN"), {QStringLiteral("Twin")}),
    };
}

// Uids keep contacts apart whose folded titles are equal, such as Twin and TWIN, so a comparison
// also shows their order.
QStringList uids(const ContactList& contacts) {
    QStringList out;
    for (const ContactPtr& c : contacts) {
        out.append(c->uid);
    }
    return out;
}

}  // namespace

// Qt Test pairs filter_data with filter by name, so the two have to be renamed together.
class TstContactFilter : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void filter_data();
    void filter();
    void all_contacts_keeps_everyone();
    void result_shares_records();
    void index_follows_changes();
};

// The expected column lists uids in result order, so a row checks ranking and sorting as well as
// membership.
void TstContactFilter::filter_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QStringList>("expected");

    const QString rank = QStringLiteral("Rank");
    QTest::newRow("no term: group sorted by key") << rank << QString() << s({"anna", "carl", "zoe", "zoey"});
    QTest::newRow("blank term is no term")
        << rank << QStringLiteral("  \t ") << s({"anna", "carl", "zoe", "zoey"});
    // Title matches first whatever the keys; zoey also has it in its notes but is listed once.
    QTest::newRow("buckets before sort key")
        << rank << QStringLiteral("zoe") << s({"zoe", "zoey", "anna", "carl"});
    // The term ends in a no-break space, so trimming has to cover more than ASCII blanks.
    QTest::newRow("term trimmed and folded")
        << rank << QStringLiteral("  ZOE\u00A0") << s({"zoe", "zoey", "anna", "carl"});
    QTest::newRow("organisation-only title")
        << QStringLiteral("Org") << QStringLiteral("acme") << s({"acme", "aaron"});
    QTest::newRow("inner space spans joined values")
        << QStringLiteral("Org") << QStringLiteral("acme 0171") << s({"aaron"});
    QTest::newRow("no-name contact has no title")
        << QStringLiteral("Org") << QStringLiteral("no name") << s({});
    // Full case folding turns ß into ss, which changes the length of the text. A one-to-one
    // lower-casing would leave "straße" and miss both this term and the next.
    QTest::newRow("full folding strasse")
        << QStringLiteral("Text") << QStringLiteral("strasse") << s({"strasse"});
    QTest::newRow("full folding STRASSE")
        << QStringLiteral("Text") << QStringLiteral("STRASSE") << s({"strasse"});
    // Group names are searched too, so the group is called "Solo", which has no "e" that could
    // match by accident. The uid "cafe" does have one and must not count.
    QTest::newRow("no accent folding") << QStringLiteral("Solo") << QStringLiteral("e") << s({});
    QTest::newRow("accent matches itself") << QStringLiteral("Solo") << QString::fromUtf8("É") << s({"cafe"});
    QTest::newRow("phone as stored") << QStringLiteral("Phone") << QStringLiteral("171 123") << s({"paul"});
    // The stored number is "+49 171 123 45 67". Blanks are compared as they stand, so "171123"
    // finds nothing, and neither does "0171", since no 0 precedes the 171.
    QTest::newRow("phone without blank") << QStringLiteral("Phone") << QStringLiteral("171123") << s({});
    QTest::newRow("phone national form") << QStringLiteral("Phone") << QStringLiteral("0171") << s({});
    // Gina's groups are Join, Family, Work in that order, so the joined text contains "family,
    // work" across two entries.
    QTest::newRow("groups joined with comma")
        << QStringLiteral("Join") << QStringLiteral("family, work") << s({"gina"});
    QTest::newRow("group name exact") << QStringLiteral("Family") << QString() << s({"gina"});
    QTest::newRow("group name case counts") << QStringLiteral("family") << QString() << s({"hank"});
    // Gina has Work as a group, while Ivy has no groups at all and gets in through the name of her
    // address book.
    QTest::newRow("book name and group together")
        << QStringLiteral("Work") << QString() << s({"gina", "ivy"});
    // Each term occurs in the record, but in a field that must not be searched. The last one is
    // its uid.
    for (const char* term : {"musterweg", "berlin", "1980", "privatbuch", "mobiltelefon", "arbeit", "johann",
                             "kowalski", "only-token"}) {
        QTest::newRow(qPrintable(QStringLiteral("unsearched %1").arg(QLatin1String(term))))
            << QStringLiteral("Unsearched") << QString::fromLatin1(term) << s({});
    }
    QTest::newRow("values are searched")
        << QStringLiteral("Unsearched") << QStringLiteral("example.org") << s({"only-token"});
    // Both titles fold to "twin", so only a stable sort keeps twin-b first, as in the fixture.
    // Using the uid to break the tie would swap them.
    QTest::newRow("equal keys keep list order")
        << QStringLiteral("Twin") << QString() << s({"twin-b", "twin-a"});
    QTest::newRow("equal keys keep list order with term")
        << QStringLiteral("Twin") << QStringLiteral("twin") << s({"twin-b", "twin-a"});
    // Code points, no collation: "zed" before "äda" (U+00E4).
    QTest::newRow("code-point order") << QStringLiteral("Cp") << QString() << s({"zed", "umlaut"});
    // An unknown group gives an empty result, with no fallback to the full list.
    QTest::newRow("unknown group") << QStringLiteral("Nobody") << QString() << s({});
}

void TstContactFilter::filter() {
    QFETCH(QString, group);
    QFETCH(QString, term);
    QFETCH(QStringList, expected);
    const ContactList contacts = fixture();
    QCOMPARE(uids(filter_contacts(contacts, term, group, ALL)), expected);
    // A new index per row makes the first call start with nothing kept from another row.
    ContactSearchIndex index;
    QCOMPARE(uids(index.filter(contacts, term, group, ALL)), expected);
    // A second call runs on what the first one kept.
    QCOMPARE(uids(index.filter(contacts, term, group, ALL)), expected);
    // Nothing changed between the two calls, so the second may not fold a single record again.
    QCOMPARE(index.last_refolded(), 0);
}

// Passing ALL both as the chosen group and as the label switches the group test off. Equal sizes
// then prove that contacts without a group, such as Ivy, are kept too.
void TstContactFilter::all_contacts_keeps_everyone() {
    const ContactList contacts = fixture();
    ContactSearchIndex index;
    QCOMPARE(index.filter(contacts, QString(), ALL, ALL).size(), contacts.size());
    QCOMPARE(filter_contacts(contacts, QString(), ALL, ALL).size(), contacts.size());
    const QStringList order = uids(index.filter(contacts, QString(), ALL, ALL));
    QCOMPARE(order, uids(filter_contacts(contacts, QString(), ALL, ALL)));
    QCOMPARE(order.first(), QStringLiteral("nameless"));  // the empty key first
    // "straße meier" sorts as "strasse meier": after "paul", before "twin".
    QVERIFY(order.indexOf(QStringLiteral("paul")) < order.indexOf(QStringLiteral("strasse")));
    QVERIFY(order.indexOf(QStringLiteral("strasse")) < order.indexOf(QStringLiteral("twin-b")));
}

void TstContactFilter::result_shares_records() {
    const ContactList contacts = fixture();
    ContactSearchIndex index;
    const ContactList result = index.filter(contacts, QStringLiteral("zoe"), QStringLiteral("Rank"), ALL);
    // Without this check an empty result would pass the loop below untested.
    QVERIFY(!result.isEmpty());
    for (const ContactPtr& c : result) {
        // The handles are compared, not the fields, so a result made of copied records would fail
        // here.
        QVERIFY(contacts.contains(c));
    }
    QCOMPARE(uids(contacts).first(), QStringLiteral("zoey"));  // the input keeps its order
}

// One index serves the whole test, and each step builds on the changes before it, so the steps
// cannot be reordered.
void TstContactFilter::index_follows_changes() {
    ContactList contacts = fixture();
    ContactSearchIndex index;
    const QString rank = QStringLiteral("Rank");
    QCOMPARE(uids(index.filter(contacts, QStringLiteral("imports"), rank, ALL)), s({"anna"}));

    // A field changed in place on a shared record (as a synchronisation adds groups).
    contacts[1]->notes = QStringLiteral("imports everything");
    QCOMPARE(uids(index.filter(contacts, QStringLiteral("imports"), rank, ALL)), s({"anna", "carl"}));
    QCOMPARE(index.last_refolded(), 1);
    // Zoe stays in Rank, because the new group is appended, and now matches through the group
    // name.
    contacts[2]->groups.append(QStringLiteral("Imports Club"));
    QCOMPARE(uids(index.filter(contacts, QStringLiteral("imports"), rank, ALL)), s({"anna", "carl", "zoe"}));

    // A renamed record moves in the sort order.
    contacts[0]->display_name = QStringLiteral("Aaa");
    QCOMPARE(uids(index.filter(contacts, QString(), rank, ALL)), s({"zoey", "anna", "carl", "zoe"}));

    // A replaced record, a new one at the front, a removed one.
    ContactRecord copy = *contacts[3];
    // Anna matched "imports" only through "Zoe Imports", so the replacement, which has the same
    // uid but is another object, must drop out.
    copy.organization = QStringLiteral("Other");
    contacts[3] = make_contact(copy);
    contacts.prepend(contact(QStringLiteral("new"), QStringLiteral("Imports New"), {rank}));
    // The prepend moved carl from position 1 to 2.
    contacts.removeAt(2);  // carl
    QCOMPARE(uids(index.filter(contacts, QStringLiteral("imports"), rank, ALL)), s({"new", "zoe"}));
    // The replaced Anna and the new contact are folded; removing carl costs nothing.
    QCOMPARE(index.last_refolded(), 2);
    QCOMPARE(uids(index.filter(contacts, QStringLiteral("imports"), rank, ALL)),
             uids(filter_contacts(contacts, QStringLiteral("imports"), rank, ALL)));

    contacts.clear();
    QVERIFY(index.filter(contacts, QString(), ALL, ALL).isEmpty());
}

// No widget is used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstContactFilter)
#include "tst_contact_filter.moc"
