#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Line-level helpers shared by the vCard reader, the raw extractors and the photo code.
namespace quillon {

// Parameters of one property line: upper-case name -> its values in the order written.
// Names keep the order of their first appearance; a name may map to an empty list.
class ParamMap {
  public:
    using Entry = QPair<QString, QStringList>;

    ParamMap() = default;

    qsizetype size() const { return entries_.size(); }
    bool contains(const QString& name) const { return index_of(name) >= 0; }

    // The values of a name (looked up in upper case); empty when the name is absent.
    QStringList value(const QString& name) const;

    // Appends values under a name, creating its (possibly empty) entry at first use.
    void add(const QString& name, const QStringList& values = {});

    // Replaces the values of a name, keeping its place, or adds it at the end.
    void set(const QString& name, const QStringList& values);

    QStringList names() const;
    const QList<Entry>& entries() const { return entries_; }
    QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    QList<Entry>::const_iterator end() const { return entries_.cend(); }
    QList<Entry>::const_iterator cbegin() const { return entries_.cbegin(); }
    QList<Entry>::const_iterator cend() const { return entries_.cend(); }

    bool operator==(const ParamMap& o) const { return entries_ == o.entries_; }
    bool operator!=(const ParamMap& o) const { return !(*this == o); }

  private:
    qsizetype index_of(const QString& name) const;

    QList<Entry> entries_;
};

// Logical lines of a card: CR LF / CR CR LF / CR / LF all end a line, a line starting with a
// space or TAB continues the previous one (only that first character is removed).
// Empty lines are kept; an empty text gives one empty line.
QStringList _unfold_vcard_lines(const QString& vcard_text);

// A value split at `sep` where no backslash escapes it ("Doe\;Smith" stays one piece);
// the escapes are kept for the caller to undo.
QStringList _split_unescaped(const QString& value, QChar sep);

// Undoes \n, \N, \, \; \: and \\ in one left-to-right pass, then trims white space.
// Any other backslash sequence, and a trailing lone backslash, stays as written.
QString _unescape_vcard_value(const QString& value);

// Splits the text between a property name and its value colon (empty, or starting
// with ";") into a parameter map. A bare token counts as a TYPE value.
ParamMap _parse_vcard_param_text(const QString& param_text);

// Label for an (already unescaped) X-ABLabel value: the German label for Apple's
// standard codes, the inner word of other Apple codes, else the text itself (trimmed).
QString _decode_apple_ablabel(const QString& value);

}  // namespace quillon
