#pragma once

#include <QString>

// The language of the texts the server client shows the user (its errors). The client sits below
// the program's translator, so the window tells it the UI language when that changes.
namespace quillon {

// "en" gives English texts; any other code the German ones (the default).
void set_client_language(const QString& code);
QString client_language();

// The German or the English text, by the client language.
QString client_text(const QString& german, const QString& english);

}  // namespace quillon
