#pragma once

// One read-only row of the contact card: a blue disc with a glyph, a small grey
// title and the copyable value.
#include <QHash>
#include <QString>
#include <QWidget>

namespace quillon {

// The birthday as the card shows it: a date of the year 1604 (what Apple stores for a
// birthday without a year) shows day and month only; everything else as the field shows it.
QString card_birthday_text(const QString& stored, const QString& language);

// The title of an e-mail or website row: the stored label in the UI language (the card's
// German vocabulary and the editor's choices map onto the table's texts), custom labels kept.
QString card_value_label(const QString& label, const QHash<QString, QString>& strings,
                         const QString& default_key);

class DetailRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailRow)

  public:
    DetailRow(const QString& icon_text, const QString& title, const QString& value);
};

}  // namespace quillon
