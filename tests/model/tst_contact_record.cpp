/*
 * Checks the contact record and the two ways it is passed around: by value, where copies must not
 * affect each other, and by shared pointer, where a change through one holder must be seen by the
 * others. It also covers the texts derived from a record, namely its title, sort key and first
 * phone number. The last test fixes how a contact is found again in a list that was rebuilt: by
 * the same object first, then by uid.
 */
#include <QtTest>

#include "model/contact_record.h"

using namespace quillon;

class TstContactRecord : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void defaults() {
        const ContactRecord r;
        for (const QString& name : ContactRecord::field_names()) {
            // The flag turns into a text that is not empty even when it is false, so it is left
            // out of the loop and tested on its own below.
            if (name == QLatin1String("is_group")) {
                continue;
            }
            const QVariant v = r.to_map().value(name);
            // toString catches a text field that is filled, toList a list field that has entries.
            // The name is printed so that a failure tells which field it was.
            QVERIFY2(v.toString().isEmpty() && v.toList().isEmpty(), qPrintable(name));
        }
        QVERIFY(!r.is_group);
        QCOMPARE(r.display_title(), QString());
        QCOMPARE(r.sort_key(), QString());
        QCOMPARE(r.primary_phone(), QString());
        // Adding or removing a field name means changing this number too.
        QCOMPARE(ContactRecord::field_names().size(), 21);
    }

    void display_title_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("first only") << ""
                                    << "Anna"
                                    << ""
                                    << ""
                                    << "Anna"
                                    << "anna";
        QTest::newRow("last only") << ""
                                   << ""
                                   << "Meier"
                                   << ""
                                   << "Meier"
                                   << "meier";
        QTest::newRow("organisation") << ""
                                      << ""
                                      << ""
                                      << "Beispiel GmbH"
                                      << "Beispiel GmbH"
                                      << "beispiel gmbh";
        // Only an empty display name makes way for the first and last name. A single blank counts
        // as filled and is not trimmed.
        QTest::newRow("blank display name kept") << " "
                                                 << "Anna"
                                                 << "Meier"
                                                 << ""
                                                 << " "
                                                 << " ";
        // The names are joined by one blank just as they are; with the blank after Anna and the
        // one before Meier that makes three.
        QTest::newRow("inner blanks stay") << ""
                                           << "Anna "
                                           << " Meier"
                                           << ""
                                           << "Anna   Meier"
                                           << "anna   meier";
        // The key is case-folded, not merely lower-cased, which would keep the ß. This row and the
        // next therefore share the key strasse.
        QTest::newRow("full folding") << QString::fromUtf8("Straße") << ""
                                      << ""
                                      << "" << QString::fromUtf8("Straße") << "strasse";
        QTest::newRow("upper") << "STRASSE"
                               << ""
                               << ""
                               << ""
                               << "STRASSE"
                               << "strasse";
    }
    void display_title() {
        QFETCH(QString, display);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, org);
        ContactRecord r;
        r.display_name = display;
        r.first_name = first;
        r.last_name = last;
        r.organization = org;
        // QTEST fetches the expected value from the named column itself, so title and key need no
        // QFETCH.
        QTEST(r.display_title(), "title");
        QTEST(r.sort_key(), "key");
    }

    // The first entry of the list wins, whatever its label, and comes back with its blanks; a
    // caller that wants the bare number has to trim it.
    void primary_phone_untrimmed() {
        ContactRecord r;
        r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral(" 0171 ")},
                    {QStringLiteral("Arbeit"), QStringLiteral("2")}};
        QCOMPARE(r.primary_phone(), QStringLiteral(" 0171 "));
    }

    void copies_are_independent() {
        ContactRecord a;
        a.phones = {{QStringLiteral("Privat"), QStringLiteral("1")}};
        a.groups = {QStringLiteral("Familie")};
        ContactRecord b = a;
        // An added entry, an entry changed in place and a cleared list, all done after the copy: a
        // list that was still shared would carry the change over to a.
        b.phones.append({QStringLiteral("Arbeit"), QStringLiteral("2")});
        b.phones[0].value = QStringLiteral("9");
        b.groups.clear();
        QCOMPARE(a.phones.size(), 1);
        QCOMPARE(a.phones.first().value, QStringLiteral("1"));
        QCOMPARE(a.groups, QStringList{QStringLiteral("Familie")});
        QVERIFY(a != b);
    }

    void shared_references_and_deep_copy() {
        ContactPtr c = make_contact();
        AddressBookRecord book(QStringLiteral("Kontakte"), QStringLiteral("https://h/b/"), {c});
        // The book and this list hold the same pointer, so nothing has to be copied back after an
        // edit.
        ContactList flat{c};
        flat.first()->display_name = QStringLiteral("Anna");
        QCOMPARE(book.contacts.first()->display_name, QStringLiteral("Anna"));

        const AddressBookList copy = deep_copy(AddressBookList{book});
        // Equal although the contact pointers differ, as the next line shows, so books are
        // compared by what their contacts hold. This has to be checked before the copy is renamed.
        QVERIFY(copy.first() == book);
        QVERIFY(copy.first().contacts.first() != c);
        copy.first().contacts.first()->display_name = QStringLiteral("Berta");
        QCOMPARE(c->display_name, QStringLiteral("Anna"));
    }

    // One rule for every list that is rebuilt under a shown record.
    void find_again() {
        const auto person = [](const QString& uid, const QString& name) {
            ContactRecord r;
            r.uid = uid;
            r.display_name = name;
            return make_contact(std::move(r));
        };
        const ContactPtr a = person(QStringLiteral("a"), QStringLiteral("A"));
        const ContactPtr a_copy = deep_copy(a);
        const ContactPtr b = person(QStringLiteral("b"), QStringLiteral("B"));
        const ContactPtr empty1 = person(QString(), QStringLiteral("E1"));
        const ContactPtr empty2 = person(QString(), QStringLiteral("E2"));
        // The prefix is needed because inside this class the plain name means the test slot.
        // a_copy comes first and has the same uid, yet a itself must be returned.
        QCOMPARE(quillon::find_again({a_copy, a}, a), a);  // identity first
        QCOMPARE(find_again_at({b, a_copy, a}, a), 2);
        // Once a is gone from the list, the equal uid leads to the copy that took its place.
        QCOMPARE(quillon::find_again({b, a_copy}, a), a_copy);
        QCOMPARE(find_again_at({b, a_copy}, a), 1);
        // Records without a uid can still be found, but by identity alone.
        QCOMPARE(quillon::find_again({empty1, empty2}, empty2), empty2);
        QCOMPARE(quillon::find_again({empty1}, empty2), ContactPtr());  // an empty uid matches nothing
        QCOMPARE(find_again_at({empty1}, empty2), -1);
        QCOMPARE(quillon::find_again({a}, ContactPtr()), ContactPtr());
        QCOMPARE(find_again_at({}, a), -1);
    }
};

QTEST_APPLESS_MAIN(TstContactRecord)
#include "tst_contact_record.moc"
