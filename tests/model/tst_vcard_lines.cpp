/*
 * Checks the low-level steps of vCard reading one by one: joining folded lines, undoing escapes,
 * splitting parameters and decoding Apple labels. Most tests are tables in which a _data function
 * supplies the rows and the function of the same name compares one result per row. Parameter maps
 * are turned into text by describe first, so a failing row shows order and duplicates at once.
 * What that text cannot show is checked in param_map_lookup, and the last test runs the label
 * decoding in two threads at the same time.
 */
#include <QtTest>

#include "model/vcard_lines.h"

using namespace quillon;

namespace {

// "NAME=[v1,v2]|NAME2=[]" keeps order, duplicates and empty lists visible in one text.
QString describe(const ParamMap& map) {
    // A list holding one empty string and a list holding nothing both come out as "NAME=[]". Tests
    // that depend on the difference must look at the map itself.
    QStringList out;
    for (const auto& entry : map) {
        out.append(entry.first + QStringLiteral("=[") + entry.second.join(QLatin1Char(',')) +
                   QLatin1Char(']'));
    }
    return out.join(QLatin1Char('|'));
}

}  // namespace

class TstVcardLines : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void unfold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Even an empty text gives one empty line, not an empty list.
        QTest::newRow("empty text") << "" << QStringList{QStringLiteral("")};
        // The break at the end opens one more line, so callers get a final empty entry.
        QTest::newRow("trailing crlf")
            << "BEGIN:VCARD\r\nFN:A\r\n"
            << QStringList{QStringLiteral("BEGIN:VCARD"), QStringLiteral("FN:A"), QStringLiteral("")};
        QTest::newRow("mixed line ends") << "a\r\nb\rc\nd"
                                         << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                        QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("cr cr lf is one break")
            << "a\r\r\nb" << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Were CR CR LF two breaks, each fold would attach to the empty line in between, and the
        // result would be "PHOTO:ab", "cd" and "ef".
        QTest::newRow("cr cr lf before a fold")
            << "PHOTO:ab\r\r\n cd\r\r\n ef" << QStringList{QStringLiteral("PHOTO:abcdef")};
        // A fold removes exactly one white-space character. The second space belongs to the value.
        QTest::newRow("fold keeps second space")
            << "NOTE:ab\r\n  cd" << QStringList{QStringLiteral("NOTE:ab cd")};
        QTest::newRow("fold with tab") << "NOTE:ab\n\tcd\n ef" << QStringList{QStringLiteral("NOTE:abcdef")};
        // There is no earlier line to join, so the leading space is not taken as a fold.
        QTest::newRow("first line keeps its space")
            << " FN:A\nB" << QStringList{QStringLiteral(" FN:A"), QStringLiteral("B")};
        // The continuation joins the empty line directly before it, not the last line with text:
        // "" plus "x" gives "x".
        QTest::newRow("continuation of empty line")
            << "A\n\n x" << QStringList{QStringLiteral("A"), QStringLiteral("x")};
        QTest::newRow("empty lines kept")
            << "A\n\n\nB"
            << QStringList{QStringLiteral("A"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("B")};
    }
    void unfold() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(_unfold_vcard_lines(text), lines);
    }

    void unescape_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("newline inside") << "eins\\nzwei"
                                        << "eins\nzwei";
        QTest::newRow("upper N") << "eins\\Nzwei"
                                 << "eins\nzwei";
        // Trimming comes after unescaping. In the other order the LF made from the escape would
        // remain at the end.
        QTest::newRow("newline at end is stripped") << "  eins\\n"
                                                    << "eins";
        QTest::newRow("comma semicolon backslash") << "a\\,b\\;c\\\\d"
                                                   << "a,b;c\\d";
        QTest::newRow("escaped colon") << "http\\://x"
                                       << "http://x";
        // Undone in one pass: the doubled backslash is a backslash, the n stays a letter.
        QTest::newRow("doubled backslash then n") << "C:\\\\new"
                                                  << "C:\\new";
        // Read from the left, the three backslashes are one escaped backslash followed by an
        // escaped n.
        QTest::newRow("doubled backslash then escaped n") << "a\\\\\\nb"
                                                          << "a\\\nb";
        // Nothing follows the backslash, so there is no escape to undo and it stays.
        QTest::newRow("trailing lone backslash") << "ab\\"
                                                 << "ab\\";
        // Unknown escapes keep both characters, so "\t" does not turn into a tab.
        QTest::newRow("other escapes kept") << "\\t\\x"
                                            << "\\t\\x";
        QTest::newRow("only white space") << " \t\\n "
                                          << "";
    }
    void unescape() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(_unescape_vcard_value(value), expected);
    }

    void params_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // An empty text gives no entry at all, unlike the white-space piece checked in
        // param_map_lookup, which leaves a TYPE entry behind.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("repeated TYPE") << ";TYPE=CELL;TYPE=VOICE"
                                       << "TYPE=[CELL,VOICE]";
        // A token without "=" counts as a value of TYPE, so this gives the same map as the row
        // above.
        QTest::newRow("bare tokens") << ";CELL;VOICE"
                                     << "TYPE=[CELL,VOICE]";
        QTest::newRow("lower-case key, values as written") << ";type=cell,voice"
                                                           << "TYPE=[cell,voice]";
        QTest::newRow("quoted value") << ";X-LABEL=\"Büro\"" << QString::fromUtf8("X-LABEL=[Büro]");
        // Quotes do not protect a comma: the value is split all the same and the quotes are gone
        // from both parts.
        QTest::newRow("quoted comma splits") << ";TYPE=\"a,b\""
                                             << "TYPE=[a,b]";
        QTest::newRow("quotes only") << ";X=\"\""
                                     << "X=[]";
        QTest::newRow("empty key dropped") << ";=HOME"
                                           << "";
        QTest::newRow("empty value list") << ";TYPE="
                                          << "TYPE=[]";
        // Only the first "=" separates key and value.
        QTest::newRow("equals in value") << ";X-A=b=c"
                                         << "X-A=[b=c]";
        // Values of a repeated key are added to its first entry, whatever the case of the key.
        // TYPE therefore stays before X although more of its values follow later.
        QTest::newRow("duplicates stay") << ";TYPE=HOME;X=1;type=HOME,WORK"
                                         << "TYPE=[HOME,HOME,WORK]|X=[1]";
        // The list is split at commas, each part is trimmed and blank ones are left out: " a ", "
        // " and "b " become a and b.
        QTest::newRow("blank parts dropped") << ";TYPE= a , ,b ;;"
                                             << "TYPE=[a,b]";
        // The blank piece counts as a bare token without a value, so it adds nothing visible to
        // the list of TYPE.
        QTest::newRow("white-space piece") << "; ;TYPE=X"
                                           << "TYPE=[X]";
        QTest::newRow("key trimmed") << "; x-y =1"
                                     << "X-Y=[1]";
    }
    void params() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(_parse_vcard_param_text(text)), expected);
    }

    void param_map_lookup() {
        const ParamMap map = _parse_vcard_param_text(QStringLiteral(";TYPE=HOME;X-EMPTY="));
        // Keys are stored in upper case but looked up without regard to case, as "type" and "Type"
        // show.
        QVERIFY(map.contains(QStringLiteral("type")));
        QCOMPARE(map.value(QStringLiteral("Type")), QStringList{QStringLiteral("HOME")});
        // A key without values is still present, so contains and an empty value list answer
        // different questions.
        QVERIFY(map.contains(QStringLiteral("X-EMPTY")));
        QCOMPARE(map.value(QStringLiteral("X-EMPTY")), QStringList());
        QVERIFY(!map.contains(QStringLiteral("PREF")));
        QCOMPARE(map.names(), (QStringList{QStringLiteral("TYPE"), QStringLiteral("X-EMPTY")}));
        // A value of only quotes is one empty value, unlike "=" with nothing after it.
        QCOMPARE(_parse_vcard_param_text(QStringLiteral(";X=\"\"")).value(QStringLiteral("X")),
                 QStringList{QString()});
        // The same holds for a bare token: two quotes give TYPE one empty value, whereas the blank
        // token below gives it none.
        QCOMPARE(_parse_vcard_param_text(QStringLiteral(";\"\"")).value(QStringLiteral("TYPE")),
                 QStringList{QString()});
        QCOMPARE(_parse_vcard_param_text(QStringLiteral("; ")).value(QStringLiteral("TYPE")), QStringList());
        // Needed beside the check above, which looks only at the values and not at whether the
        // entry exists.
        QVERIFY(_parse_vcard_param_text(QStringLiteral("; ")).contains(QStringLiteral("TYPE")));
    }

    void apple_label_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // White space around the label is removed before the code pattern is tried, otherwise this
        // would be taken for a custom label.
        QTest::newRow("home with spaces") << "  _$!<Home>!$_ "
                                          << "Privat";
        QTest::newRow("iphone") << "_$!<iPhone>!$_"
                                << "Mobiltelefon";
        QTest::newRow("mobile") << "_$!<Mobile>!$_"
                                << "Mobiltelefon";
        QTest::newRow("work") << "_$!<Work>!$_"
                              << "Arbeit";
        QTest::newRow("main") << "_$!<Main>!$_"
                              << "Hauptnummer";
        QTest::newRow("other") << "_$!<Other>!$_"
                               << "Sonstiges";
        QTest::newRow("fax") << "_$!<Fax>!$_"
                             << "Fax";
        // The pattern does not reach across an LF, so the text is returned whole, markers
        // included.
        QTest::newRow("line feed inside is no code") << "_$!<a\nb>!$_"
                                                     << "_$!<a\nb>!$_";
        // The inner word is looked up as a whole. "HomePage" is not in the table although it
        // begins with "Home", so the word itself is the answer.
        QTest::newRow("unknown code gives inner word") << "_$!<HomePage>!$_"
                                                       << "HomePage";
        // "home" misses the entry for "Home" and is returned as written instead of "Privat".
        QTest::newRow("table is case-sensitive") << "_$!<home>!$_"
                                                 << "home";
        QTest::newRow("inner text trimmed") << "_$!< Pager >!$_"
                                            << "Pager";
        // A code needs at least one character between the markers. Without it the text is treated
        // like a custom label.
        QTest::newRow("empty inner text") << "_$!<>!$_"
                                          << "_$!<>!$_";
        QTest::newRow("custom label") << " Ferienhaus "
                                      << "Ferienhaus";
        QTest::newRow("empty") << ""
                               << "";
    }
    void apple_label() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(_decode_apple_ablabel(value), expected);
    }

    void apple_label_from_two_threads() {
        // The pattern object is per thread; both threads must see the same answers.
        auto work = [] {
            // Matches are counted instead of compared by macro, because a failing QCOMPARE only
            // returns from the function it stands in and would not end the test.
            int ok = 0;
            for (int i = 0; i < 2000; ++i) {
                // The number makes each input different, so a result left over from an earlier
                // call would not match: for 7 the answer must be "Pager7".
                ok += _decode_apple_ablabel(QStringLiteral("_$!<Pager%1>!$_").arg(i)) ==
                      QStringLiteral("Pager%1").arg(i);
            }
            return ok;
        };
        int other = 0;
        // QThread::create hands the thread to the caller, so the unique_ptr deletes it. The lambda
        // writes to other by reference, which is declared first and outlives the thread object.
        std::unique_ptr<QThread> t(QThread::create([&] { other = work(); }));
        t->start();
        // Runs here while the other thread may be working too, so that both can use the decoder at
        // the same moment.
        const int mine = work();
        // The wait must come before other is read. Until the thread has finished, the value may be
        // unset or still being written.
        QVERIFY(t->wait(60000));
        QCOMPARE(mine, 2000);
        QCOMPARE(other, 2000);
    }
};

// The thread above manages without an application object, since start and wait need no event loop
// here.
QTEST_APPLESS_MAIN(TstVcardLines)
#include "tst_vcard_lines.moc"
