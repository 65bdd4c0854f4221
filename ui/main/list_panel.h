#pragma once

#include <QListWidget>

namespace quillon {

// The list widget of the group panel and the contact list: frameless, word-wrapped,
// never scrolled sideways.
class ListPanel final : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListPanel)

  public:
    ListPanel();
};

}  // namespace quillon
