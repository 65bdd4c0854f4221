// Adding and removing a member line of a group card keeps every other byte of the card.
#include <QtTest>

#include <stdexcept>

#include "ui/main/group_card_members.h"

using namespace quillon;

// One data-driven body feeds a card, a wanted membership and the uid a-1 to with_group_member and
// compares the whole returned string, so a changed line end, a moved line or a lost character
// fails the row. Rows in which nothing has to change give the same text as input and expectation.
// The last test covers a card with no END line, where an exception takes the place of a result.
class TstGroupCardMembers : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void member_lines_data();
    void member_lines();
    void card_without_end_is_refused();
};

void TstGroupCardMembers::member_lines_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("expected");
    const QString head =
        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Team\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n");
    const QString other = QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:b-2\r\n");
    const QString tail = QStringLiteral("UID:g\r\nEND:VCARD\r\n");
    const QString mine = QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:a-1\r\n");
    QTest::newRow("remove") << head + mine + other + tail << false << head + other + tail;
    // In a vCard a line break followed by a blank continues the line, so this value reads
    // urn:uuid:a-1. Both physical lines have to go together, or the rest would attach to the line
    // before.
    QTest::newRow("remove a folded line")
        << head + QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:u\r\n uid:a-1\r\n") + other + tail << false
        << head + other + tail;
    QTest::newRow("remove: item group, lower case, no urn prefix, blanks")
        << head + QStringLiteral("item1.x-addressbookserver-member: a-1 \r\n") + other + tail << false
        << head + other + tail;
    QTest::newRow("remove every copy") << head + mine + other + mine + tail << false << head + other + tail;
    QTest::newRow("remove: not listed, unchanged") << head + other + tail << false << head + other + tail;
    // a-1 is a prefix of a-10, so the uid has to match as a whole.
    QTest::newRow("remove keeps a longer uid")
        << head + QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:a-10\r\n") + tail << false
        << head + QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:a-10\r\n") + tail;
    QTest::newRow("add before END") << head + other + tail << true
                                    << head + other + QStringLiteral("UID:g\r\n") + mine +
                                           QStringLiteral("END:VCARD\r\n");
    // The new line takes over the card's own LF; a CRLF here would mix two line ends in one card.
    QTest::newRow("add to a card with LF line ends")
        << QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Team\nEND:VCARD\n") << true
        << QStringLiteral(
               "BEGIN:VCARD\nVERSION:3.0\nFN:Team\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:a-1\nEND:VCARD\n");
    QTest::newRow("add: already listed, unchanged") << head + mine + tail << true << head + mine + tail;
    // The added line brings its own CRLF although END has none, and END stays without one.
    QTest::newRow("add: END without a line end")
        << QStringLiteral("BEGIN:VCARD\r\nFN:T\r\nEND:VCARD") << true
        << QStringLiteral("BEGIN:VCARD\r\nFN:T\r\n") + mine + QStringLiteral("END:VCARD");
    QTest::newRow("add: non-ASCII kept")
        << QString::fromUtf8("BEGIN:VCARD\r\nFN:Bücherwürmer\r\nEND:VCARD\r\n") << true
        << QString::fromUtf8("BEGIN:VCARD\r\nFN:Bücherwürmer\r\n") + mine + QStringLiteral("END:VCARD\r\n");
}

void TstGroupCardMembers::member_lines() {
    QFETCH(QString, card);
    QFETCH(bool, member);
    QFETCH(QString, expected);
    QCOMPARE(with_group_member(card, QStringLiteral("a-1"), member), expected);
}

void TstGroupCardMembers::card_without_end_is_refused() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, with_group_member(QStringLiteral("BEGIN:VCARD\r\nFN:T\r\n"),
                                                                   QStringLiteral("a-1"), true));
}

QTEST_MAIN(TstGroupCardMembers)
#include "tst_group_card_members.moc"
