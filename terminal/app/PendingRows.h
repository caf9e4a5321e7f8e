// The draw calls of the screen rows that have not reached the surface yet.
// While a host floods the view the engine draws its dirty rows after every
// receive, many times between two paints; the renderer keeps the cells of
// each call here and rasterises them once, when the surface is read. A call
// whose pixels a later call of the same row paints over entirely is dropped,
// so a row drawn fifty times between two paints is rasterised once.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "terminal/engine/core/ScreenCell.h"

namespace kelvara::app {

constexpr int kPendingGridRows = 25;

struct PendingDraw {
    int column = 1;      // 1-based, as the engine gave it
    int left = 0;        // the pixels the call fills: [left, right) across its row
    int right = 0;
    bool oddSecond = false;  // the blink phase when the engine drew
    std::vector<ScreenCell> cells;
};

class PendingRows {
public:
    // Keeps one call for row `row` (1..25); a call that fills no pixel
    // (left >= right) draws nothing and is not kept.
    void Record(int row, int column, const ScreenCell* cells, int count, int left, int right, bool oddSecond);
    bool Empty() const { return empty_; }
    // Hands the kept calls of rows first..last to `draw`, row by row, each
    // row's calls in the order they were made, then forgets them.
    template <typename Draw>
    void Drain(int first, int last, Draw&& draw) {
        if (empty_) return;
        first = std::max(first, 1);
        last = std::min(last, kPendingGridRows);
        for (int row = first; row <= last; ++row) {
            std::vector<PendingDraw>& draws = rows_[row - 1];
            for (const PendingDraw& pending : draws) draw(row, pending);
            draws.clear();
        }
        empty_ = std::all_of(rows_.begin(), rows_.end(), [](const auto& draws) { return draws.empty(); });
    }
    void Clear();
    // How many calls row `row` keeps.
    int KeptFor(int row) const;

private:
    std::array<std::vector<PendingDraw>, kPendingGridRows> rows_;
    bool empty_ = true;
};

}  // namespace kelvara::app
