#include "manager/WindowPlacement.h"

#include <algorithm>

namespace kelvara::manager {
namespace {

// The start of a span of `length` moved inside [low, low + room).
int KeptInside(int start, int length, int low, int room) { return std::max(low, std::min(start, low + room - length)); }

}  // namespace

QRect CentredInside(const QSize& size, const QRect& owner, const QRect& area) {
    const QSize fitted = size.boundedTo(area.size());
    const QPoint centre = owner.isEmpty() ? area.center() : owner.center();
    QRect placed(QPoint(0, 0), fitted);
    placed.moveCenter(centre);
    placed.moveTo(KeptInside(placed.x(), fitted.width(), area.x(), area.width()),
                  KeptInside(placed.y(), fitted.height(), area.y(), area.height()));
    return placed;
}

}  // namespace kelvara::manager
