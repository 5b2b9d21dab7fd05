/*
 * Keeps one process-wide list of places where typed text may still be waiting for a dataset, each
 * with its commit and discard callbacks. commitOpenEdits and discardOpenEdits pick the entries of
 * one dataset and call them; the QPointers let entries lapse on their own once their owner or
 * dataset is destroyed, and dead entries are pruned at each lookup.
 */
#include "platform/ui/OpenEdits.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "platform/db/Dataset.h"

namespace ui {

namespace {

struct OpenEdit {
    QPointer<db::Dataset> dataset;
    QPointer<QObject> owner;
    std::function<bool()> commit;
    std::function<void()> discard;
};

// Created on first use; never emptied except by the pruning in editsOf.
std::vector<OpenEdit>& registry() {
    static std::vector<OpenEdit> edits;
    return edits;
}

// The live edits of dataset; entries whose owner or dataset is gone are dropped.
std::vector<OpenEdit> editsOf(const db::Dataset* dataset) {
    std::vector<OpenEdit>& all = registry();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const OpenEdit& e) { return !e.owner || !e.dataset; }),
              all.end());
    std::vector<OpenEdit> out;
    for (const OpenEdit& e : all)
        if (e.dataset == dataset) out.push_back(e);
    return out;
}

}  // namespace

// A null dataset or owner registers nothing; registering the same owner twice keeps both entries,
// and each is called.
void registerOpenEdit(db::Dataset* dataset, QObject* owner, std::function<bool()> commit,
                      std::function<void()> discard) {
    if (!dataset || !owner) return;
    registry().push_back({dataset, owner, std::move(commit), std::move(discard)});
}

// A null dataset counts as success. The walk stops at the first refusal, leaving later edits still
// open.
bool commitOpenEdits(db::Dataset* dataset) {
    if (!dataset) return true;
    // A copy: committing may make or destroy links.
    for (const OpenEdit& e : editsOf(dataset))
        if (e.owner && e.commit && !e.commit()) return false;
    return true;
}

void discardOpenEdits(db::Dataset* dataset) {
    if (!dataset) return;
    for (const OpenEdit& e : editsOf(dataset))
        if (e.owner && e.discard) e.discard();
}

}  // namespace ui
