/*
 * Supplies identifiers and the current time, each from a replaceable function when one is set,
 * otherwise from a random UUID or the system clock.
 */
#include "model/sources.h"

#include <QUuid>

namespace quillon {

namespace {
std::function<QString()>& uid_source() {
    static std::function<QString()> f;
    return f;
}
std::function<QDateTime()>& clock_source() {
    static std::function<QDateTime()> f;
    return f;
}
}  // namespace

QString new_uid() {
    if (const auto& f = uid_source()) {
        return f();
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QDateTime utc_now() {
    if (const auto& f = clock_source()) {
        return f();
    }
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Cuts to the whole second, never rounding up: 12:00:05.730 becomes 12:00:05.000. A
    // replacement clock's value is returned as it is.
    return now.addMSecs(-now.time().msec());
}

void set_uid_source(std::function<QString()> source) {
    uid_source() = std::move(source);
}
void set_clock(std::function<QDateTime()> clock) {
    clock_source() = std::move(clock);
}

}  // namespace quillon
