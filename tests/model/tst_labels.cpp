/*
 * Checks both directions between vCard TYPE parameters and the labels a contact shows. Parameters
 * become a German label, which is the form the other functions start from: one translates a phone
 * label for display, the others turn labels back into TYPE values for phones, e-mail, web and
 * postal addresses. Labels can hold several words or come from other programs, so much of the
 * tables deals with which word wins and what an unknown label falls back to.
 */
#include <QtTest>

#include "model/labels.h"

using namespace quillon;

namespace {

// Builds the parameters directly instead of parsing text, so that a test can hand over blank or
// untrimmed TYPE values exactly as written.
ParamMap types(const QStringList& values) {
    ParamMap map;
    map.add(QStringLiteral("TYPE"), values);
    return map;
}

}  // namespace

class TstLabels : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void extract_data() {
        QTest::addColumn<QString>("param_text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no parameters") << ""
                                       << "DEFAULT";
        QTest::newRow("no TYPE") << ";X-FOO=bar"
                                 << "DEFAULT";
        // PREF, VOICE and INTERNET say nothing worth showing, so with no other type the caller's
        // default is used. INTERNET stands here without TYPE= in front and is treated as a type
        // all the same.
        QTest::newRow("only pref voice internet") << ";TYPE=PREF,VOICE;INTERNET"
                                                  << "DEFAULT";
        QTest::newRow("cell voice any case") << ";type=cell;Voice"
                                             << "Mobiltelefon";
        QTest::newRow("iphone") << ";TYPE=IPHONE"
                                << "Mobiltelefon";
        QTest::newRow("work and fax") << ";TYPE=WORK,FAX"
                                      << "Arbeit, Fax";
        QTest::newRow("workvoice") << ";TYPE=workvoice"
                                   << "Arbeit";
        // The bare HOME adds a second type, and repeated types are not merged.
        QTest::newRow("home twice") << ";TYPE=HOME;HOME"
                                    << "Privat, Privat";
        // Unknown types are kept in title case: a letter that follows a non-letter is made
        // upper-case, here the o after the dash and, two rows down, the g after the digit.
        QTest::newRow("title-cased other") << ";TYPE=x-other"
                                           << "X-Other";
        QTest::newRow("main") << ";TYPE=MAIN"
                              << "Main";
        QTest::newRow("digits and letters") << ";TYPE=x2go"
                                            << "X2Go";
        // The whole word is upper-cased to STRASSE before the title case is made, so the ß comes
        // back as ss.
        QTest::newRow("sharp s upper-cased first") << QString::fromUtf8(";TYPE=straße") << "Strasse";
        // An empty list counts as no type and gives the default, unlike a list that holds one
        // blank value, tested below.
        QTest::newRow("empty TYPE list") << ";TYPE="
                                         << "DEFAULT";
    }
    void extract() {
        QFETCH(QString, param_text);
        QFETCH(QString, expected);
        QCOMPARE(extract_param_label(_parse_vcard_param_text(param_text), QStringLiteral("DEFAULT")),
                 expected);
    }

    void extract_blank_type_values() {
        // A value that is blank after trimming still gives a (blank) label.
        QCOMPARE(extract_param_label(types({QStringLiteral(" ")}), QStringLiteral("Telefon")), QString());
        // The blank value keeps its place in the joined label, which is why the text starts with a
        // comma.
        QCOMPARE(extract_param_label(types({QStringLiteral(""), QStringLiteral("FAX")}),
                                     QStringLiteral("Telefon")),
                 QStringLiteral(", Fax"));
        // Trimming comes before the lookup, so blanks around a known type do not turn it into an
        // unknown one.
        QCOMPARE(extract_param_label(types({QStringLiteral(" cell ")}), QStringLiteral("Telefon")),
                 QStringLiteral("Mobiltelefon"));
        QCOMPARE(extract_param_label(ParamMap(), QStringLiteral("E-Mail")), QStringLiteral("E-Mail"));
    }

    void translate_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("en");
        // One word is shown even for a label with several: home wins over fax here, and work wins
        // over home further down.
        QTest::newRow("home fax label") << "Privat, Fax"
                                        << "Privat"
                                        << "Home";
        QTest::newRow("apple HomeFax") << "HomeFax"
                                       << "Privat"
                                       << "Home";
        // The main number keeps a name of its own instead of falling back to the general word for
        // a phone.
        QTest::newRow("Hauptnummer") << "Hauptnummer"
                                     << "Hauptnummer"
                                     << "Main";
        // This label, an empty one and a custom one all fall back to Telefon or Phone, so the
        // user's own word is not shown.
        QTest::newRow("Sonstiges") << "Sonstiges"
                                   << "Telefon"
                                   << "Phone";
        QTest::newRow("empty") << ""
                               << "Telefon"
                               << "Phone";
        QTest::newRow("custom") << "Ferienhaus"
                                << "Telefon"
                                << "Phone";
        // Words are found inside longer ones: Homeoffice contains home and is shown as Privat.
        QTest::newRow("Homeoffice") << "Homeoffice"
                                    << "Privat"
                                    << "Home";
        QTest::newRow("iPhone") << "iPhone"
                                << "Mobiltelefon"
                                << "Mobile";
        QTest::newRow("Mobile") << "Mobile"
                                << "Mobiltelefon"
                                << "Mobile";
        QTest::newRow("Work before home") << "Work, Home"
                                          << "Arbeit"
                                          << "Work";
        QTest::newRow("Fax") << "FAX"
                             << "Fax"
                             << "Fax";
        QTest::newRow("upper case") << "ARBEIT"
                                    << "Arbeit"
                                    << "Work";
    }
    void translate() {
        QFETCH(QString, label);
        QFETCH(QString, de);
        QFETCH(QString, en);
        QCOMPARE(translate_phone_label(label, QStringLiteral("de")), de);
        QCOMPARE(translate_phone_label(label, QStringLiteral("en")), en);
        // Only the exact code "de" is German.
        QCOMPARE(translate_phone_label(label, QStringLiteral("de_AT")), en);
        // The language code is compared with its case, although the labels themselves are matched
        // in any case.
        QCOMPARE(translate_phone_label(label, QStringLiteral("DE")), en);
    }

    void phone_types_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("Mobiltelefon") << "Mobiltelefon" << QStringList{QStringLiteral("CELL")};
        QTest::newRow("Mobile") << "Mobile" << QStringList{QStringLiteral("CELL")};
        // Cell and iPhone give VOICE here, although translate_phone_label shows iPhone as a mobile
        // phone. The two functions do not know the same words.
        QTest::newRow("Cell is not tested") << "Cell" << QStringList{QStringLiteral("VOICE")};
        QTest::newRow("iPhone is not tested") << "iPhone" << QStringList{QStringLiteral("VOICE")};
        QTest::newRow("Hauptnummer") << "Hauptnummer" << QStringList{QStringLiteral("VOICE")};
        QTest::newRow("Sonstiges") << "Sonstiges" << QStringList{QStringLiteral("VOICE")};
        QTest::newRow("Telefon") << "Telefon" << QStringList{QStringLiteral("VOICE")};
        // FAX takes the place of VOICE; a plain home label in a later row gets HOME and VOICE.
        QTest::newRow("work and fax")
            << "Arbeit, Fax" << QStringList{QStringLiteral("WORK"), QStringLiteral("FAX")};
        QTest::newRow("home fax, apple word")
            << "HomeFax" << QStringList{QStringLiteral("HOME"), QStringLiteral("FAX")};
        // The mobile word wins outright: CELL stands alone, and the work part of the label is not
        // written.
        QTest::newRow("work and cell") << "Arbeit, Mobiltelefon" << QStringList{QStringLiteral("CELL")};
        QTest::newRow("Home") << "Home" << QStringList{QStringLiteral("HOME"), QStringLiteral("VOICE")};
        QTest::newRow("Fax") << "Fax" << QStringList{QStringLiteral("FAX")};
    }
    void phone_types() {
        QFETCH(QString, label);
        QFETCH(QStringList, types);
        QCOMPARE(phone_label_to_types(label), types);
    }

    void other_types_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("email");
        QTest::addColumn<QStringList>("url");
        // The fallbacks differ: an unknown label leaves an e-mail with INTERNET alone, while a web
        // address becomes HOME.
        QTest::newRow("Sonstiges") << "Sonstiges" << QStringList{QStringLiteral("INTERNET")}
                                   << QStringList{QStringLiteral("HOME")};
        QTest::newRow("Home") << "Home" << QStringList{QStringLiteral("HOME"), QStringLiteral("INTERNET")}
                              << QStringList{QStringLiteral("HOME")};
        QTest::newRow("Privat") << "Privat" << QStringList{QStringLiteral("HOME"), QStringLiteral("INTERNET")}
                                << QStringList{QStringLiteral("HOME")};
        QTest::newRow("Work") << "Work" << QStringList{QStringLiteral("WORK"), QStringLiteral("INTERNET")}
                              << QStringList{QStringLiteral("WORK")};
        // The label is given in lower case to show that case does not matter here.
        QTest::newRow("Arbeit") << "arbeit" << QStringList{QStringLiteral("WORK"), QStringLiteral("INTERNET")}
                                << QStringList{QStringLiteral("WORK")};
        QTest::newRow("Adresse") << "Adresse" << QStringList{QStringLiteral("INTERNET")}
                                 << QStringList{QStringLiteral("HOME")};
        QTest::newRow("empty") << "" << QStringList{QStringLiteral("INTERNET")}
                               << QStringList{QStringLiteral("HOME")};
    }
    void other_types() {
        QFETCH(QString, label);
        QFETCH(QStringList, email);
        QFETCH(QStringList, url);
        QCOMPARE(email_label_to_types(label), email);
        QCOMPARE(url_label_to_types(label), url);
        // Postal addresses follow the same rule as web addresses, so the url column serves for
        // both.
        QCOMPARE(address_label_to_types(label), url);
    }
};

QTEST_APPLESS_MAIN(TstLabels)
#include "tst_labels.moc"
