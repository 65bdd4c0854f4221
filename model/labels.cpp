/*
 * Translates between the TYPE words of a card and the labels stored for phones, e-mails, websites
 * and addresses, and gives phone labels in the UI language. Reading compares whole TYPE words,
 * while labels are searched for German and English word parts after case folding. A label can hold
 * several parts, so the order of the tests decides which one counts.
 */
#include "model/labels.h"

#include "model/text_util.h"

namespace quillon {

namespace {

// The words must be given in lower case, since they are compared with case-folded text. They match
// anywhere: "mobil" is found in "mobiltelefon" and "mobile".
bool contains_any(const QString& folded, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (folded.contains(QLatin1String(w))) {
            return true;
        }
    }
    return false;
}

// A letter right after a letter goes to lower case, every other letter to upper case.
QString title_case(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool prev_letter = false;
    // Working on code points keeps a character outside the 16-bit range whole, where single QChars
    // would split it into surrogates.
    const QList<uint> cps = text.toUcs4();
    for (const char32_t cp : cps) {
        const QString one = QString::fromUcs4(&cp, 1);
        const bool letter = QChar::isLetter(cp);
        if (letter) {
            out.append(prev_letter ? one.toLower() : one.toUpper());
        } else {
            out.append(one);
        }
        // Any non-letter starts a new word: "X-MAIN2B" becomes "X-Main2B".
        prev_letter = letter;
    }
    return out;
}

}  // namespace

QString extract_param_label(const ParamMap& params, const QString& default_label) {
    const QStringList types = params.value(QStringLiteral("TYPE"));
    if (types.isEmpty()) {
        return default_label;
    }
    QStringList labels;
    for (const QString& raw : types) {
        const QString t = trim_ws(raw).toUpper();
        if (t == QLatin1String("CELL") || t == QLatin1String("IPHONE")) {
            labels.append(QStringLiteral("Mobiltelefon"));
        } else if (t == QLatin1String("HOME")) {
            labels.append(QStringLiteral("Privat"));
        } else if (t == QLatin1String("WORK") || t == QLatin1String("WORKVOICE")) {
            labels.append(QStringLiteral("Arbeit"));
        } else if (t == QLatin1String("FAX")) {
            labels.append(QStringLiteral("Fax"));
        } else if (t == QLatin1String("VOICE") || t == QLatin1String("PREF") ||
                   t == QLatin1String("INTERNET")) {
            // These words name no place or device, so they add nothing to the label: HOME with
            // VOICE gives "Privat", and VOICE alone falls back to default_label.
            continue;
        } else {
            labels.append(title_case(t));
        }
    }
    if (labels.isEmpty()) {
        return default_label;
    }
    // The order of the card is kept: HOME, FAX gives "Privat, Fax".
    return labels.join(QStringLiteral(", "));
}

QString translate_phone_label(const QString& label, const QString& language) {
    const QString f = case_fold(label);
    const bool de = language == QLatin1String("de");
    // The first group that matches decides. "Arbeit, Mobiltelefon" shows as mobile, and "Privat,
    // Fax" as home, because fax is tested after the places. A label that matches no group shows as
    // the general word for phone.
    if (contains_any(f, {"mobil", "cell", "iphone"})) {
        return de ? QStringLiteral("Mobiltelefon") : QStringLiteral("Mobile");
    }
    if (contains_any(f, {"arbeit", "work"})) {
        return de ? QStringLiteral("Arbeit") : QStringLiteral("Work");
    }
    if (contains_any(f, {"privat", "home"})) {
        return de ? QStringLiteral("Privat") : QStringLiteral("Home");
    }
    if (contains_any(f, {"fax"})) {
        return QStringLiteral("Fax");
    }
    if (contains_any(f, {"haupt", "main"})) {
        return de ? QStringLiteral("Hauptnummer") : QStringLiteral("Main");
    }
    return de ? QStringLiteral("Telefon") : QStringLiteral("Phone");
}

QStringList phone_label_to_types(const QString& label) {
    const QString f = case_fold(label);
    if (contains_any(f, {"mobil"})) {
        return {QStringLiteral("CELL")};
    }
    // A fax number is never written as a voice line, whatever place it names.
    const QString kind = contains_any(f, {"fax"}) ? QStringLiteral("FAX") : QStringLiteral("VOICE");
    if (contains_any(f, {"arbeit", "work"})) {
        // "Arbeit, Fax" gives WORK, FAX, and "Arbeit" gives WORK, VOICE. extract_param_label turns
        // both back into the same labels, since it skips VOICE.
        return {QStringLiteral("WORK"), kind};
    }
    if (contains_any(f, {"privat", "home"})) {
        return {QStringLiteral("HOME"), kind};
    }
    return {kind};
}

QStringList email_label_to_types(const QString& label) {
    const QString f = case_fold(label);
    if (contains_any(f, {"arbeit", "work"})) {
        return {QStringLiteral("WORK"), QStringLiteral("INTERNET")};
    }
    if (contains_any(f, {"privat", "home"})) {
        return {QStringLiteral("HOME"), QStringLiteral("INTERNET")};
    }
    // INTERNET is skipped on reading, so an address written without a place gets the caller's
    // default label again.
    return {QStringLiteral("INTERNET")};
}

QStringList url_label_to_types(const QString& label) {
    if (contains_any(case_fold(label), {"arbeit", "work"})) {
        return {QStringLiteral("WORK")};
    }
    // There is no neutral case: a label without a work word, the empty one included, is written as
    // HOME.
    return {QStringLiteral("HOME")};
}

QStringList address_label_to_types(const QString& label) {
    // Addresses share the website rule, so a change there also changes the TYPE written for
    // addresses.
    return url_label_to_types(label);
}

}  // namespace quillon
