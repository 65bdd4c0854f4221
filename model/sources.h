#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The two outside inputs of the codec, replaceable so tests can be exact.
namespace quillon {

// A new random UUID version 4: 36 lower-case characters.
QString new_uid();

// The current time in UTC, to the second.
QDateTime utc_now();

// Test seams. Pass an empty function to restore the real source. Not for use while other threads run.
void set_uid_source(std::function<QString()> source);
void set_clock(std::function<QDateTime()> clock);

}  // namespace quillon
