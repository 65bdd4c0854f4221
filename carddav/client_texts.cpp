#include "carddav/client_texts.h"

#include <atomic>

namespace quillon {

namespace {

// Read on the sync worker thread while the GUI thread may switch it.
std::atomic<bool>& english() {
    static std::atomic<bool> on{false};
    return on;
}

}  // namespace

void set_client_language(const QString& code) {
    english().store(code == u"en");
}

QString client_language() {
    return english().load() ? QStringLiteral("en") : QStringLiteral("de");
}

QString client_text(const QString& german, const QString& english_text) {
    return english().load() ? english_text : german;
}

}  // namespace quillon
