#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One writer for every JSON file whose layout is exact (the cache, the backup
// manifest): two spaces per level, one member or element per line, ": " after
// a name, [] and {} for empty containers, non-ASCII as UTF-8, and only '"',
// '\' and the control characters below U+0020 escaped (lower-case \u00xx).
namespace quillon {

// Appends `text` as a quoted JSON string (UTF-8) to `out`.
void json_append_quoted(QByteArray& out, const QString& text);

// The quoted JSON string of `text`.
QByteArray json_quote(const QString& text);

class JsonWriter final {
  public:
    // `newline` ends every line but the last ("\r\n" for the cache, "\n" for the manifest).
    explicit JsonWriter(QByteArray newline = QByteArrayLiteral("\n"));

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();

    // The name of the next member; the value call that follows writes its value.
    void name(const QString& member);

    void value(const QString& text);
    void value(qint64 number);
    void value(int number) { value(static_cast<qint64>(number)); }
    void value(bool flag);

    // The document written so far (complete once every container is closed).
    const QByteArray& bytes() const { return out_; }

  private:
    struct Level {
        bool is_object;
        int count;
    };
    void before_value();
    void open(char bracket, bool is_object);
    void close(char bracket);
    void newline_indent(size_t depth);

    QByteArray newline_;
    QByteArray out_;
    std::vector<Level> levels_;
    bool after_name_ = false;
};

}  // namespace quillon
