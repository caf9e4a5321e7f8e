#include "terminal/app/PendingRows.h"

#include <algorithm>

namespace kelvara::app {

void PendingRows::Record(int row, int column, const ScreenCell* cells, int count, int left, int right,
                         bool oddSecond) {
    if (row < 1 || row > kPendingGridRows || !cells || count <= 0 || left >= right) return;
    std::vector<PendingDraw>& draws = rows_[row - 1];
    // Every call fills its whole span with its backgrounds before any text,
    // so an earlier call inside the new span leaves no pixel behind.
    const auto covered = [&](const PendingDraw& earlier) { return left <= earlier.left && earlier.right <= right; };
    if (std::all_of(draws.begin(), draws.end(), covered)) {
        draws.resize(1);  // the usual case: the row drawn whole again; its storage is reused
    } else {
        draws.erase(std::remove_if(draws.begin(), draws.end(), covered), draws.end());
        draws.emplace_back();
    }
    PendingDraw& kept = draws.back();
    kept.column = column;
    kept.left = left;
    kept.right = right;
    kept.oddSecond = oddSecond;
    kept.cells.assign(cells, cells + count);
    empty_ = false;
}

void PendingRows::Clear() {
    for (std::vector<PendingDraw>& draws : rows_) draws.clear();
    empty_ = true;
}

int PendingRows::KeptFor(int row) const {
    if (row < 1 || row > kPendingGridRows) return 0;
    return static_cast<int>(rows_[row - 1].size());
}

}  // namespace kelvara::app
