#pragma once
// Edits the operator has typed but not yet handed to their dataset: an open grid cell editor, a
// bound field being typed into. A command that writes, reloads or reads the row (the navigator's
// buttons, a window's command) ends them first, so what is on screen is what it works on.

#include <QObject>
#include <functional>

namespace db {
class Dataset;
}

namespace ui {

// Registers one place where typed text may wait for dataset. commit writes it into the row and
// returns false when the row refused it (its message already shown); discard drops it. Both are
// called only while owner lives.
void registerOpenEdit(db::Dataset* dataset, QObject* owner, std::function<bool()> commit,
                      std::function<void()> discard);

// Writes every open edit of dataset into its row. False when one was refused: the command that
// asked must stop, its message has been shown.
bool commitOpenEdits(db::Dataset* dataset);
// Drops every open edit of dataset.
void discardOpenEdits(db::Dataset* dataset);

}  // namespace ui
