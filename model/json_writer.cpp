/*
 * Writes indented JSON straight into a byte buffer, with no document tree in between. A stack
 * holds one level per open container and counts its items, which decides on commas, line breaks
 * and the closing line. Inside an object each value call follows a name call; inside an array it
 * stands alone. Calls must be balanced: name and the end calls use the innermost level and need an
 * open container.
 */
#include "model/json_writer.h"

namespace quillon {

void json_append_quoted(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (const char ch : utf8) {
        // Made unsigned because the bytes of non-ASCII characters are 0x80 and above; as signed
        // values they would be negative and pass the test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            default:
                if (c < 0x20) {
                    const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    out.append(esc, 6);
                } else {
                    out.append(ch);
                }
        }
    }
    out.append('"');
}

QByteArray json_quote(const QString& text) {
    QByteArray out;
    json_append_quoted(out, text);
    return out;
}

JsonWriter::JsonWriter(QByteArray newline) : newline_(std::move(newline)) {}

void JsonWriter::newline_indent(size_t depth) {
    out_.append(newline_);
    out_.append(QByteArray(static_cast<qsizetype>(depth * 2), ' '));
}

void JsonWriter::before_value() {
    // The value stays on the line of its name, which has already written the comma and counted the
    // member.
    if (after_name_) {
        after_name_ = false;
        return;
    }
    // The outermost value gets no line break or indent before it.
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    if (level.count++ > 0)
        out_.append(',');
    newline_indent(levels_.size());
}

void JsonWriter::name(const QString& member) {
    Level& level = levels_.back();
    if (level.count++ > 0)
        out_.append(',');
    newline_indent(levels_.size());
    json_append_quoted(out_, member);
    out_.append(": ", 2);
    // Tells the next before_value to add nothing. For a first member "a" with value 1 in the
    // outermost object, the line becomes two spaces and "a": 1.
    after_name_ = true;
}

void JsonWriter::open(char bracket, bool is_object) {
    // Must run before the new level is pushed, so that the container counts as an item of its
    // parent and is indented at the parent's depth.
    before_value();
    out_.append(bracket);
    levels_.push_back(Level{is_object, 0});
}

void JsonWriter::close(char bracket) {
    const bool had_items = levels_.back().count > 0;
    // Popped before the line break, so the bracket lines up with the line that opened the
    // container. Without items there is no break, which gives [] or {}.
    levels_.pop_back();
    if (had_items)
        newline_indent(levels_.size());
    out_.append(bracket);
}

void JsonWriter::begin_object() {
    open('{', true);
}
void JsonWriter::end_object() {
    close('}');
}
void JsonWriter::begin_array() {
    open('[', false);
}
void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::value(const QString& text) {
    before_value();
    json_append_quoted(out_, text);
}

void JsonWriter::value(qint64 number) {
    before_value();
    out_.append(QByteArray::number(number));
}

void JsonWriter::value(bool flag) {
    before_value();
    out_.append(flag ? "true" : "false");
}

}  // namespace quillon
