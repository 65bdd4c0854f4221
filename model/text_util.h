#pragma once

#include <QString>
#include <QStringList>

// Text rules shared by every subsystem. Qt's own helpers differ from them:
// trimmed() keeps U+001C..U+001F, toCaseFolded() is simple folding, and
// length()/left()/operator< count UTF-16 units instead of code points.
namespace quillon {

// The white-space set used wherever the program trims.
bool is_ws(char32_t c);

// Removes white space at both ends only.
QString trim_ws(const QString& text);

// Unicode full case folding ("Straße" -> "strasse").
QString case_fold(const QString& text);

// Equal without regard to case (full folding).
bool equals_folded(const QString& a, const QString& b);

// Number of code points.
qsizetype cp_length(const QString& text);

// The first n code points (never splits a surrogate pair).
QString cp_left(const QString& text, qsizetype n);

// Compares code point by code point: <0, 0, >0.
int cp_compare(const QString& a, const QString& b);
inline bool cp_less(const QString& a, const QString& b) {
    return cp_compare(a, b) < 0;
}

}  // namespace quillon
