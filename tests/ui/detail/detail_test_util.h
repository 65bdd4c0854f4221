#pragma once

// Small helpers for the detail view tests: the built-in tables and reading rows back.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app_core/translator.h"

namespace quillon::test {

inline QHash<QString, QString> table(const QString& code) {
    return LANGS().value(code);
}

inline void process_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The labels' texts of a row widget, in creation order (glyph, title, value).
inline QStringList label_texts(const QWidget* row) {
    QStringList out;
    for (const QLabel* label : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        out << label->text();
    return out;
}

inline QList<QWidget*> layout_widgets(const QLayout* layout) {
    QList<QWidget*> out;
    for (int i = 0; i < layout->count(); ++i)
        out << layout->itemAt(i)->widget();
    return out;
}

}  // namespace quillon::test
