// libFuzzer target: parse_vcard must return a record for any text.
#include <QString>

#include <cstddef>
#include <cstdint>

#include "model/vcard_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const quillon::ContactRecord record = quillon::parse_vcard(text);
    // Every record leaves the reader with a UID and a display name.
    if (record.uid.isEmpty() || record.display_name.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}
