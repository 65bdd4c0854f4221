#pragma once

#include <QString>

// The birthday field holds "YYYY-MM-DD" when a date was recognised, otherwise the
// text as given (trimmed). None of these fails: unknown text passes through trimmed.
// language "de" selects the German forms, any other code the English ones.
namespace quillon {

// A card's BDAY value -> the birthday field.
QString normalize_birthday_value(const QString& value);

// The birthday field -> the BDAY value written (possibly empty).
QString birthday_to_storage(const QString& value);

// The birthday field -> display text (05.01.1990 / 01/05/1990).
QString format_birthday_display(const QString& value, const QString& language);

// What the user typed -> the birthday field.
QString parse_birthday_input(const QString& value, const QString& language);

}  // namespace quillon
