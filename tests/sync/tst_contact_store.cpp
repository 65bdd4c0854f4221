/*
 * Builds small address books in memory and checks that ContactStore keeps two views in step: a
 * flat list of contacts and the separate list of each book. The tests fill a store through
 * set_addressbooks(), make one or more changes and compare the views with the very ContactPtr
 * values put in. The expected results fix where a contact lands: loading and replacing sort the
 * flat list, while a replaced contact keeps its place in its book. The last test counts the
 * changed() signal and reads the store from inside it.
 */
#include <QSignalSpy>
#include <QtTest>

#include "sync/contact_store.h"

using namespace quillon;

namespace {
// The last name doubles as the display name, so the expected order is the same whichever of the
// two is compared. The default book name matches the "Karten" book most tests create; a contact
// with another name would not be found under that book.
ContactPtr person(const QString& uid, const QString& last, const QString& book = QStringLiteral("Karten")) {
    ContactRecord r;
    r.uid = uid;
    r.last_name = last;
    r.display_name = last;
    r.addressbook_name = book;
    return make_contact(r);
}
}  // namespace

class TstContactStore : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void books_give_a_stably_sorted_flat_list();
    void replace_matches_by_old_uid_and_resorts();
    void replace_takes_the_edited_copy_of_a_shared_uid();
    void replace_with_unknown_uid_adds_nothing();
    void new_and_removed_contacts();
    void replace_by_uid_stays_in_the_old_book();
    void every_change_is_announced_once_data();
    void every_change_is_announced_once();
};

void TstContactStore::books_give_a_stably_sorted_flat_list() {
    // Z is U+005A and Ä is U+00C4, so a locale-aware sort, which files Ä near A, would fail here.
    // The two Zeta contacts tie, and the one from the first book has to stay ahead.
    const ContactPtr zeta = person(QStringLiteral("1"), QStringLiteral("Zeta"));
    const ContactPtr umlaut = person(QStringLiteral("2"), QStringLiteral("\u00c4rger"));
    const ContactPtr first = person(QStringLiteral("3"), QStringLiteral("Zeta"), QStringLiteral("Work"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Karten"), QStringLiteral("h1"), {zeta, umlaut}),
                            AddressBookRecord(QStringLiteral("Work"), QStringLiteral("h2"), {first})});
    // Code-point order puts Z before Ä; equal keys keep book order.
    QCOMPARE(store.all_contacts(), (ContactList{zeta, first, umlaut}));
    QCOMPARE(store.addressbooks().size(), 2);
    QVERIFY(store.addressbooks()[0].contacts[0] == zeta);
}

void TstContactStore::replace_matches_by_old_uid_and_resorts() {
    const ContactPtr a = person(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ContactPtr b = person(QStringLiteral("b"), QStringLiteral("Beta"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Karten"), QStringLiteral("h"), {a, b})});
    // Both the uid and the book name differ from those of the old record, so the position can only
    // be found through a. Zulu sorts after Beta: the contact moves from index 0 to 1 in the flat
    // list but stays at index 0 in the book.
    const ContactPtr renamed = person(QStringLiteral("other-uid"), QStringLiteral("Zulu"), QString());
    store.replace_contact_in_memory(a, renamed);
    QCOMPARE(store.all_contacts(), (ContactList{b, renamed}));
    // The book keeps its order; the old record's book name is used when the new one has none.
    QCOMPARE(store.addressbooks()[0].contacts, (ContactList{renamed, b}));
}

void TstContactStore::replace_takes_the_edited_copy_of_a_shared_uid() {
    // The two copies agree in uid and name and differ only in their book. A search by uid alone
    // would stop at home, the first in the flat list, and overwrite the wrong copy.
    const ContactPtr home = person(QStringLiteral("same"), QStringLiteral("Anna"), QStringLiteral("Privat"));
    const ContactPtr work = person(QStringLiteral("same"), QStringLiteral("Anna"), QStringLiteral("Work"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Privat"), QStringLiteral("h1"), {home}),
                            AddressBookRecord(QStringLiteral("Work"), QStringLiteral("h2"), {work})});
    const ContactPtr saved =
        person(QStringLiteral("same"), QStringLiteral("Anna Neu"), QStringLiteral("Work"));
    store.replace_contact_in_memory(work, saved);
    // "Anna" is a prefix of "Anna Neu" and so sorts before it, which leaves home in front after
    // the new sort.
    QCOMPARE(store.all_contacts(), (ContactList{home, saved}));
    QCOMPARE(store.addressbooks()[0].contacts, ContactList{home});
    QCOMPARE(store.addressbooks()[1].contacts, ContactList{saved});
}

void TstContactStore::replace_with_unknown_uid_adds_nothing() {
    const ContactPtr a = person(QStringLiteral("a"), QStringLiteral("Alpha"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Karten"), QStringLiteral("h"), {a})});
    // Neither uid is in the store. A replacement that finds no target must not turn into an
    // insertion, so both views still hold just a.
    store.replace_contact_in_memory(person(QStringLiteral("x"), QStringLiteral("X")),
                                    person(QStringLiteral("y"), QStringLiteral("Y")));
    QCOMPARE(store.all_contacts(), (ContactList{a}));
    QCOMPARE(store.addressbooks()[0].contacts, (ContactList{a}));
}

void TstContactStore::new_and_removed_contacts() {
    const ContactPtr a = person(QStringLiteral("a"), QStringLiteral("Alpha"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Karten"), QStringLiteral("h"), {a})});
    // The uid is empty, yet the contact can be inserted and later removed. Zulu would sort after
    // Alpha, but the expected list starts with it: an insertion goes to the front and does not
    // sort the flat list again.
    const ContactPtr fresh = person(QString(), QStringLiteral("Zulu"));
    store.insert_new_contact(fresh);
    QCOMPARE(store.all_contacts(), (ContactList{fresh, a}));
    // A new contact of a named book goes to the front of that book as well.
    QCOMPARE(store.addressbooks()[0].contacts, (ContactList{fresh, a}));
    store.remove_contact(a);
    QCOMPARE(store.all_contacts(), (ContactList{fresh}));
    QCOMPARE(store.addressbooks()[0].contacts, (ContactList{fresh}));
    // Removing the last contact empties the book but keeps the book itself, which the next checks
    // still reach at index 0.
    store.remove_contact(fresh);
    QVERIFY(store.addressbooks()[0].contacts.isEmpty());
    // With no book name there is no book to put the contact in, so only the flat list receives it.
    const ContactPtr bookless = person(QStringLiteral("n"), QStringLiteral("Neu"), QString());
    store.insert_new_contact(bookless);
    QCOMPARE(store.all_contacts(), (ContactList{bookless}));
    QVERIFY(store.addressbooks()[0].contacts.isEmpty());
    store.clear();
    QVERIFY(store.all_contacts().isEmpty() && store.addressbooks().isEmpty());
}

// The edited record itself is gone (a synchronisation replaced it): its uid is looked for
// only in its own book, although another book's copy comes first in the flat list.
void TstContactStore::replace_by_uid_stays_in_the_old_book() {
    const ContactPtr home = person(QStringLiteral("same"), QStringLiteral("Anna"), QStringLiteral("Privat"));
    const ContactPtr work = person(QStringLiteral("same"), QStringLiteral("Anna"), QStringLiteral("Work"));
    // Shares the empty uid of the last replacement below, and also its book. If empty uids were
    // compared like others, this contact would be overwritten there.
    const ContactPtr no_uid = person(QString(), QStringLiteral("Nobody"), QStringLiteral("Work"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Privat"), QStringLiteral("h1"), {home}),
                            AddressBookRecord(QStringLiteral("Work"), QStringLiteral("h2"), {work, no_uid})});
    // Makes sure the trap is set: a uid search over the flat list would meet home before work.
    QCOMPARE(store.all_contacts().front(), home);
    const ContactPtr saved =
        person(QStringLiteral("same"), QStringLiteral("Anna Neu"), QStringLiteral("Work"));
    // The copy has the fields of work but is not the object in the store, so the match has to come
    // from uid "same" together with book "Work".
    store.replace_contact_in_memory(deep_copy(work), saved);
    QCOMPARE(store.all_contacts(), (ContactList{home, saved, no_uid}));
    QCOMPARE(store.addressbooks()[0].contacts, ContactList{home});
    QCOMPARE(store.addressbooks()[1].contacts, (ContactList{saved, no_uid}));
    // An empty uid identifies nothing: only the record itself is replaced.
    store.replace_contact_in_memory(person(QString(), QStringLiteral("Other"), QStringLiteral("Work")),
                                    person(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("Work")));
    QCOMPARE(store.all_contacts(), (ContactList{home, saved, no_uid}));
}

// The numbers select the cases of the switch in the test below. A row without a matching case
// changes nothing and fails on the signal count.
void TstContactStore::every_change_is_announced_once_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("books") << 0;
    QTest::newRow("new contact") << 1;
    QTest::newRow("removal") << 2;
    QTest::newRow("replacement") << 3;
    QTest::newRow("cache load") << 4;
    QTest::newRow("clear") << 5;
}

void TstContactStore::every_change_is_announced_once() {
    QFETCH(int, change);
    const ContactPtr a = person(QStringLiteral("a"), QStringLiteral("Alpha"));
    ContactStore store;
    store.set_addressbooks({AddressBookRecord(QStringLiteral("Karten"), QStringLiteral("h"), {a})});
    // Attached after the first set_addressbooks(), whose own signal would otherwise be counted
    // too.
    QSignalSpy changed(&store, &ContactStore::changed);
    ContactList seen_at_signal;
    // The lambda runs directly inside the emission, so it records what a listener sees at that
    // moment and not the state after the call has returned.
    QObject::connect(&store, &ContactStore::changed, [&] { seen_at_signal = store.all_contacts(); });
    // Stays empty for the cases that should leave no contacts: books, removal, cache load and
    // clear.
    ContactList expected;
    switch (change) {
        case 0:
            store.set_addressbooks({});
            break;
        case 1: {
            const ContactPtr fresh = person(QStringLiteral("n"), QStringLiteral("New"));
            store.insert_new_contact(fresh);
            expected = {fresh, a};
            break;
        }
        case 2:
            store.remove_contact(a);
            break;
        case 3: {
            const ContactPtr saved = person(QStringLiteral("a"), QStringLiteral("Alpha 2"));
            store.replace_contact_in_memory(a, saved);
            expected = {saved};
            break;
        }
        case 4:
            // The store holds a before this call, so the empty result shows that loading replaces
            // the contents and does not add to them.
            store.load_cache(PhotoLookup());  // no cache file: empty lists
            break;
        case 5:
            store.clear();
            break;
    }
    // This check has to come first: seen_at_signal starts empty, so where an empty list is
    // expected the next comparison would hold even if no signal had been sent. A replacement
    // announced as a removal plus an insertion would count 2.
    QCOMPARE(changed.size(), 1);
    // Announced once the change is complete.
    QCOMPARE(seen_at_signal, expected);
    QCOMPARE(store.all_contacts(), expected);
}

// No application object is needed, since direct signal connections work without an event loop.
QTEST_APPLESS_MAIN(TstContactStore)
#include "tst_contact_store.moc"
