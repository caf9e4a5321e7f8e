// The parameter sheet on the screen: sized once for its largest page,
// centred on the manager every time it opens, and kept inside the screen's
// available area (the tests' screen is 1024x768, ManagerTestMain.cpp).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTabWidget>

#include <memory>
#include <string>

#include "ManagerTestSupport.h"
#include "manager/Dlgxssz.h"
#include "manager/TessaroDlg.h"
#include "manager/WindowPlacement.h"

namespace kelvara::manager {
namespace {

using test::DataFolderTest;

// Turns a size into "WxH" text so a failed EXPECT_EQ prints readable values; a 400 by 300 size
// prints "400x300".
std::string Describe(const QSize& size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }
// A rectangle prints as "x,y WxH", so the rectangle at 200,150 of 400 by 300 prints "200,150
// 400x300".
std::string Describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + Describe(rect.size());
}

// CentredInside needs no window: each case gives a sheet size, an owner rectangle and an available
// area, and states the rectangle it must return.
TEST(WindowPlacement, CentredOnTheOwnerAndKeptInsideTheArea) {
    const QRect screen(0, 0, 1024, 768);
    const QRect belowAPanel(0, 0, 1024, 728);  // a panel takes the bottom 40 pixels
    // A worked case: the owner's middle is 100+780/2=490, 400+360/2=580, so centring puts the
    // sheet at 240,310. Its bottom, 310+540=850, passes 768, so it moves up to 768-540=228, or to
    // 728-540=188 under the panel. With an empty owner the sheet centres on the area: 512-200=312,
    // 384-150=234.
    const struct {
        const char* what;
        QSize size;
        QRect owner;
        QRect area;
        QRect placed;
    } cases[] = {
        {"centred on the owner", {400, 300}, {100, 100, 600, 400}, screen, {200, 150, 400, 300}},
        {"an owner low on the screen: moved up to the bottom edge", {500, 540}, {100, 400, 780, 360}, screen,
         {240, 228, 500, 540}},
        {"the bottom edge is the panel's top", {500, 540}, {100, 400, 780, 360}, belowAPanel,
         {240, 188, 500, 540}},
        {"an owner partly off the left and the top", {400, 300}, {-300, -200, 400, 300}, screen,
         {0, 0, 400, 300}},
        {"an owner off the right", {400, 300}, {900, 100, 400, 300}, screen, {624, 100, 400, 300}},
        {"no owner: centred on the area", {400, 300}, {}, screen, {312, 234, 400, 300}},
        {"taller than the area: as tall as the area, at its top", {600, 900}, {100, 100, 600, 400}, belowAPanel,
         {100, 0, 600, 728}},
        {"an area that does not start at the origin", {400, 300}, {1100, 0, 200, 100}, {1024, 30, 1280, 994},
         {1024, 30, 400, 300}},
    };
    // The case text and the placed rectangle go into the failure message, so a failing case names
    // itself.
    for (const auto& c : cases) {
        const QRect placed = CentredInside(c.size, c.owner, c.area);
        EXPECT_EQ(placed, c.placed) << c.what << ": " << Describe(placed);
    }
}

// Each test starts with a shown manager, and every sheet is given that manager when it is created,
// so the manager's position is what the sheets are placed against.
class SheetGeometryTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        manager_ = std::make_unique<CTessaroDlg>();
        manager_->show();
        // processEvents lets the show and the geometry changes it queues take effect before a test
        // reads positions.
        QCoreApplication::processEvents();
    }
    void MoveManager(int x, int y) {
        manager_->move(x, y);
        QCoreApplication::processEvents();
    }
    // The sheet as the manager opens it, shown (not run modally).
    std::unique_ptr<CDlgxssz> OpenSheet() {
        auto sheet = std::make_unique<CDlgxssz>(manager_.get(), record_);
        sheet->show();
        QCoreApplication::processEvents();
        return sheet;
    }
    static void VisitEveryPage(CDlgxssz& sheet) {
        // Each page is made current in turn, with events processed after each, so any page that
        // changes the sheet when first shown has done so before the geometry is checked.
        for (int page = 0; page < sheet.PageCount(); ++page) {
            sheet.Tabs()->setCurrentIndex(page);
            QCoreApplication::processEvents();
        }
    }
    // availableGeometry leaves out the screen parts that panels take, and this is the area the
    // sheet must stay inside.
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    SessionParams record_ = DefaultRecord();
    std::unique_ptr<CTessaroDlg> manager_;
};

TEST_F(SheetGeometryTest, SizedForItsLargestPageFromTheStart) {
    auto sheet = OpenSheet();
    // The size right after opening is the reference; making any page current must leave it
    // unchanged.
    const QSize first = sheet->size();
    for (int page = 0; page < sheet->PageCount(); ++page) {
        sheet->Tabs()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        EXPECT_EQ(Describe(sheet->size()), Describe(first)) << "page " << page;
    }
    // A sheet opened again is sized the same from the start.
    auto again = OpenSheet();
    EXPECT_EQ(Describe(again->size()), Describe(first));
}

TEST_F(SheetGeometryTest, CentredOnTheManagerEveryTimeItOpens) {
    const QPoint places[] = {{120, 90}, {200, 150}};
    for (const QPoint& place : places) {
        MoveManager(place.x(), place.y());
        // Two openings at each manager position check that the second sheet is centred on the
        // manager as well as the first.
        for (int opening = 1; opening <= 2; ++opening) {
            auto sheet = OpenSheet();
            // Centres of the frame geometries are compared, so the window frames count on both
            // sides; a total offset of one pixel is allowed.
            const QPoint offset = sheet->frameGeometry().center() - manager_->frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 1)
                << "opening " << opening << ": sheet " << Describe(sheet->frameGeometry()) << ", manager "
                << Describe(manager_->frameGeometry());
        }
    }
}

TEST_F(SheetGeometryTest, InsideTheAvailableAreaOfA1024x768Screen) {
    // The positions below are chosen for this screen size, so the test stops if the screen
    // differs.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
    // The positions run from the screen's corner to places low and to the right, where centring
    // alone could take the sheet past the bottom or right edge.
    const QPoint places[] = {{0, 0}, {120, 90}, {200, 400}, {244, 342}, {600, 500}};
    for (const QPoint& place : places) {
        MoveManager(place.x(), place.y());
        auto sheet = OpenSheet();
        VisitEveryPage(*sheet);
        EXPECT_TRUE(Available().contains(sheet->frameGeometry()))
            << "manager at " << place.x() << "," << place.y() << ": sheet " << Describe(sheet->frameGeometry());
    }
}

}  // namespace
}  // namespace kelvara::manager
