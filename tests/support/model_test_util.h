#pragma once

// Small helpers shared by the card reading tests.

#include <QString>
#include <QStringList>
#include <QtTest>

#include "model/contact_record.h"
#include "model/sources.h"
#include "tests/support/test_env.h"

namespace quillon::test {

// "label=value" per entry, so a whole result compares in one QCOMPARE.
inline QStringList flat(const LabelValueList& list) {
    QStringList out;
    for (const LabelValue& e : list) {
        out.append(e.label + QLatin1Char('=') + e.value);
    }
    return out;
}

// One vCard 3.0 card around the given lines, CRLF line ends.
inline QString card(const QStringList& lines) {
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + lines.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\nEND:VCARD\r\n");
}

// A fixture file as UTF-8 text.
inline QString fixture_text(const char* name) {
    return QString::fromUtf8(read_fixture(QString::fromLatin1(name)));
}

// Makes new_uid() give "new-uid-1", "new-uid-2", ... from install() on, until remove().
class NumberedUids {
  public:
    void install() {
        counter_ = 0;
        set_uid_source([this] { return QStringLiteral("new-uid-%1").arg(++counter_); });
    }
    void remove() { set_uid_source({}); }

  private:
    int counter_ = 0;
};

// The columns of a table of name cases: card text, then the expected display,
// first and last name and organisation (see compare_names).
inline void add_name_columns() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display_name");
    QTest::addColumn<QString>("first_name");
    QTest::addColumn<QString>("last_name");
    QTest::addColumn<QString>("organization");
}

// Compares a record's names with the current row of an add_name_columns table.
inline void compare_names(const ContactRecord& r) {
    QFETCH(QString, display_name);
    QFETCH(QString, first_name);
    QFETCH(QString, last_name);
    QFETCH(QString, organization);
    QCOMPARE(r.display_name, display_name);
    QCOMPARE(r.first_name, first_name);
    QCOMPARE(r.last_name, last_name);
    QCOMPARE(r.organization, organization);
}

}  // namespace quillon::test
