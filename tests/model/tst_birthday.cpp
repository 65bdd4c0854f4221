/*
 * Checks how birthdays are read, stored and shown: clean-up of incoming values, padding for
 * storage, display in German or English, and reading back what the user typed. The stored form is
 * year, month and day with dashes. One rule runs through the tables: a value that cannot be read
 * as a real date comes back as text with its outer blanks removed, so it is neither lost nor
 * guessed at. The last two tests tie display to input and run the readers on two threads at once.
 */
#include <QtTest>

#include "model/birthday.h"

using namespace quillon;

class TstBirthday : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void normalize_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso") << "1990-01-05"
                             << "1990-01-05";
        QTest::newRow("compact") << "19900105"
                                 << "1990-01-05";
        QTest::newRow("with time") << "1990-01-05T10:20:30"
                                   << "1990-01-05";
        QTest::newRow("with time and Z") << "1990-01-05T10:20:30Z"
                                         << "1990-01-05";
        QTest::newRow("lower-case t and z") << "1990-01-05t10:20:30z"
                                            << "1990-01-05";
        QTest::newRow("one-digit month and day") << "1990-1-5"
                                                 << "1990-01-05";
        QTest::newRow("one-digit time parts") << "1990-01-05T1:2:3"
                                              << "1990-01-05";
        // A blank may stand where the leading zero of the day would be.
        QTest::newRow("blank before one-digit day") << "1990-01- 5"
                                                    << "1990-01-05";
        QTest::newRow("surrounding blanks") << "  1990-01-05 \t"
                                            << "1990-01-05";
        // A birthday without a year has no full date to write, so it keeps its own form.
        QTest::newRow("no year kept") << "--0105"
                                      << "--0105";
        // A time is accepted as hours, minutes and seconds with an optional Z. A fraction, an
        // offset or absent seconds leave the whole value as it was, even though its date part
        // could be read.
        QTest::newRow("fractions kept") << "1990-01-05T10:20:30.5Z"
                                        << "1990-01-05T10:20:30.5Z";
        QTest::newRow("zone offset kept") << "1990-01-05T10:20:30+01:00"
                                          << "1990-01-05T10:20:30+01:00";
        QTest::newRow("no seconds kept") << "1990-01-05T10:20"
                                         << "1990-01-05T10:20";
        QTest::newRow("hour 24 kept") << "1990-01-05T24:00:00"
                                      << "1990-01-05T24:00:00";
        QTest::newRow("30 February kept") << "1990-02-30"
                                          << "1990-02-30";
        QTest::newRow("29 February of a leap year") << "2000-02-29"
                                                    << "2000-02-29";
        // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 in the row above has
        // one.
        QTest::newRow("29 February otherwise kept") << "1900-02-29"
                                                    << "1900-02-29";
        QTest::newRow("month 13 kept") << "1990-13-01"
                                       << "1990-13-01";
        QTest::newRow("year 0000 kept") << "0000-01-01"
                                        << "0000-01-01";
        QTest::newRow("year 0001") << "0001-1-1"
                                   << "0001-01-01";
        // Without dashes the month takes two digits where it can: 1990, 11, 1.
        QTest::newRow("compact month 11 first") << "1990111"
                                                << "1990-11-01";
        // Month 11 would leave 0 as the day, which no month has, so the reader goes back to month
        // 1 and day 10.
        QTest::newRow("compact falls back to month 1") << "1990110"
                                                       << "1990-01-10";
        // The first eight digits form a date, but a ninth is left over. The value is then kept
        // whole instead of being cut to the part that fits.
        QTest::newRow("compact unread rest") << "199001051"
                                             << "199001051";
        QTest::newRow("trailing text kept") << "1990-01-05x"
                                            << "1990-01-05x";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("words") << " 5. Januar "
                               << "5. Januar";
    }
    void normalize() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(normalize_birthday_value(value), expected);
    }

    void storage_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << "1990-1-5"
                                << "1990-01-05";
        QTest::newRow("free text trimmed") << " fünfter Januar " << QString::fromUtf8("fünfter Januar");
        QTest::newRow("blank") << "  "
                               << "";
        // normalize_birthday_value makes 1990-01-05 of these digits, but the storage function
        // leaves them as they are.
        QTest::newRow("compact is not storage input") << "19900105"
                                                      << "19900105";
    }
    void storage() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(birthday_to_storage(value), expected);
    }

    void display_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("en");
        // The fifth of January reads differently with day and month swapped, so a wrong order in
        // either language shows.
        QTest::newRow("date") << "1990-01-05"
                              << "05.01.1990"
                              << "01/05/1990";
        QTest::newRow("unpadded date") << " 1990-1-5 "
                                       << "05.01.1990"
                                       << "01/05/1990";
        QTest::newRow("no year") << "--0105"
                                 << "--0105"
                                 << "--0105";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void display() {
        QFETCH(QString, value);
        QFETCH(QString, de);
        QFETCH(QString, en);
        QCOMPARE(format_birthday_display(value, QStringLiteral("de")), de);
        QCOMPARE(format_birthday_display(value, QStringLiteral("en")), en);
        // Only the exact code de gives the German form. A locale name such as de_DE gets the
        // English one, so callers have to pass the short code.
        QCOMPARE(format_birthday_display(value, QStringLiteral("de_DE")), en);
    }

    void input_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("de short") << "de"
                                  << "5.1.1990"
                                  << "1990-01-05";
        QTest::newRow("de padded") << "de"
                                   << "05.01.1990"
                                   << "1990-01-05";
        QTest::newRow("de two-digit year 90") << "de"
                                              << "05.01.90"
                                              << "1990-01-05";
        // Two-digit years turn over between 68 and 69: 68 becomes 2068 and 69 becomes 1969.
        QTest::newRow("de two-digit year 68") << "de"
                                              << "05.01.68"
                                              << "2068-01-05";
        QTest::newRow("de two-digit year 69") << "de"
                                              << "05.01.69"
                                              << "1969-01-05";
        QTest::newRow("de iso") << "de"
                                << "1990-01-05"
                                << "1990-01-05";
        // Under de the slash form is kept as typed, since reading it could swap day and month
        // without notice.
        QTest::newRow("de rejects english form") << "de"
                                                 << "01/05/1990"
                                                 << "01/05/1990";
        // April has 30 days. The date is not rolled over to 1 May but kept as text.
        QTest::newRow("de impossible date") << "de"
                                            << "31.04.1990"
                                            << "31.04.1990";
        QTest::newRow("de blanks") << "de"
                                   << "  "
                                   << "";
        QTest::newRow("en short") << "en"
                                  << "1/5/1990"
                                  << "1990-01-05";
        QTest::newRow("en two-digit year") << "en"
                                           << "01/05/90"
                                           << "1990-01-05";
        QTest::newRow("en rejects german form") << "en"
                                                << "05.01.1990"
                                                << "05.01.1990";
        QTest::newRow("other language is english") << "fr"
                                                   << "1/5/1990"
                                                   << "1990-01-05";
        QTest::newRow("free text") << "de"
                                   << " ungefähr 1990 " << QString::fromUtf8("ungefähr 1990");
    }
    void input() {
        QFETCH(QString, language);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(parse_birthday_input(value, language), expected);
    }

    void round_trip() {
        // What the editor shows must read back to the same stored date in both languages.
        for (const QString& lang : {QStringLiteral("de"), QStringLiteral("en")}) {
            // The leap day shows as 29.02.2004 and 02/29/2004. Read with day and month swapped it
            // would need a month 29, so a mix-up cannot pass.
            const QString shown = format_birthday_display(QStringLiteral("2004-02-29"), lang);
            QCOMPARE(parse_birthday_input(shown, lang), QStringLiteral("2004-02-29"));
        }
    }

    void two_threads_at_once() {
        // The reader runs on the sync worker and the GUI thread at the same time.
        auto work = [](int offset) {
            // Right results are counted here and compared later, because a QCOMPARE would only
            // return from this lambda and would run on the second thread as well.
            int ok = 0;
            for (int i = 0; i < 3000; ++i) {
                // Days stay within 1 to 28, so each exists in March. The offset of 7 keeps the
                // threads on different days at the same i, day 1 against day 8 at i = 0, so a
                // result that leaked from one to the other would not match.
                const int day = 1 + (i + offset) % 28;
                const QString iso = QStringLiteral("1990-03-%1").arg(day, 2, 10, QLatin1Char('0'));
                // Adds 1 only if both readers give iso. For day 5 they get 19900305 and 5.3.1990,
                // and both must return 1990-03-05.
                ok += normalize_birthday_value(
                          QStringLiteral("199003%1").arg(day, 2, 10, QLatin1Char('0'))) == iso &&
                      parse_birthday_input(QStringLiteral("%1.3.1990").arg(day), QStringLiteral("de")) == iso;
            }
            return ok;
        };
        int other = 0;
        // QThread::create leaves ownership with the caller, hence the unique_ptr. The thread does
        // not run before start().
        std::unique_ptr<QThread> t(QThread::create([&] { other = work(7); }));
        t->start();
        const int mine = work(0);
        // The second thread writes to other, so it may be read only after wait() has reported the
        // end of that thread.
        QVERIFY(t->wait(60000));
        QCOMPARE(mine, 3000);
        QCOMPARE(other, 3000);
    }
};

// No application object and so no event loop exists here; QThread::wait needs neither.
QTEST_APPLESS_MAIN(TstBirthday)
#include "tst_birthday.moc"
