/*
 * Trims, folds, measures, cuts and compares UTF-16 strings. Folding uses ICU and falls back to Qt
 * if ICU reports an error. The code-point functions count a high surrogate followed by a low one
 * as one character and a lone surrogate as one by itself, so they agree on where characters begin.
 */
#include "model/text_util.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace quillon {

// The zero-width space U+200B is not in the set and survives trimming.
bool is_ws(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

QString trim_ws(const QString& text) {
    // Every character of the set lies in the BMP, so unit-wise scanning is exact.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_ws(text.at(begin).unicode())) {
        ++begin;
    }
    // Stopping at begin makes text of nothing but white space come out empty.
    while (end > begin && is_ws(text.at(end - 1).unicode())) {
        --end;
    }
    if (begin == 0 && end == text.size()) {
        return text;
    }
    return text.mid(begin, end - begin);
}

QString case_fold(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // Full folding can grow the text (ß -> ss); start with room for that.
    std::vector<UChar> out(static_cast<size_t>(text.size()) * 3 + 4);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                              U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the length it needs, so the second attempt fits.
        out.resize(static_cast<size_t>(n));
        // ICU functions return at once when handed a failure status, so it must be cleared before
        // the retry.
        status = U_ZERO_ERROR;
        n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()),
                          reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                          U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status)) {
        return text.toCaseFolded();
    }
    return QString(reinterpret_cast<const QChar*>(out.data()), n);
}

bool equals_folded(const QString& a, const QString& b) {
    return a == b || case_fold(a) == case_fold(b);
}

qsizetype cp_length(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++n;
        }
    }
    return n;
}

QString cp_left(const QString& text, qsizetype n) {
    if (n <= 0) {
        return QString();
    }
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair_tail = text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate();
        if (!pair_tail) {
            // Tested before counting, so the cut falls where the next character starts. For "a",
            // U+1F600, "b" and n = 2 it is reached at unit 3, and the pair stays whole.
            if (count == n) {
                return text.left(i);
            }
            ++count;
        }
    }
    return text;
}

// Plain UTF-16 order would put U+1F600 (first unit 0xD83D) before U+FFFD; joining the pair first
// puts it after. When one text is a prefix of the other, the shorter sorts first.
int cp_compare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    auto next = [](const QString& s, qsizetype& k) -> char32_t {
        const QChar c = s.at(k++);
        if (c.isHighSurrogate() && k < s.size() && s.at(k).isLowSurrogate()) {
            return QChar::surrogateToUcs4(c, s.at(k++));
        }
        return c.unicode();
    };
    while (i < a.size() && j < b.size()) {
        const char32_t ca = next(a, i);
        const char32_t cb = next(b, j);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

}  // namespace quillon
