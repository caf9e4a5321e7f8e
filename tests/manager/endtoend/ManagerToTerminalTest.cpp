// A connection created in the manager and set to colour mode and vt220 on
// the parameter sheet; the terminal started on its key tells a loopback
// telnet host its terminal type and draws SGR 31 text in red.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "../ManagerTestSupport.h"
#include "manager/Dlgxssz.h"
#include "manager/ManagerSession.h"
#include "manager/NewLinkTaskDlg.h"
#include "manager/TessaroDlg.h"
#include "platform/qt/QtText.h"
#include "support/LoopbackServer.h"
#include "terminal/app/RunningTerminal.h"

namespace kelvara::manager {
namespace {

using kelvara::testing::LoopbackServer;

// The host sends the do-request and then the send-request, and expects the will-reply and then a
// type reply carrying "vt220", in that order.
const std::string kDoTerminalType = "\xff\xfd\x18";
const std::string kWillTerminalType = "\xff\xfb\x18";
const std::string kSendTerminalType = std::string("\xff\xfa\x18\x01\xff\xf0", 6);
// The type reply holds a zero byte, so its prefix is built with an explicit length; a plain
// literal would stop at that byte.
const std::string kTerminalTypeIsVt220 = std::string("\xff\xfa\x18\x00", 4) + "vt220" + "\xff\xf0";

class ManagerToTerminal : public test::DataFolderTest {};

// Creates a network connection to the port and sets it up on the sheet;
// returns its key.
std::string CreateColourVt220Connection(int port) {
    // The runner replaces each modal run. The new-connection dialog comes first, from
    // OnNewConnection, and any other dialog is taken to be the parameter sheet, from
    // OnParameterSettings; the reference dynamic_cast throws on any other type.
    CTessaroDlg dialog;
    dialog.SetDialogRunner([port](QDialog& shown) {
        if (auto* connection = dynamic_cast<CNewLinkTaskDlg*>(&shown)) {
            connection->findChild<QRadioButton*>("network")->click();
            connection->findChild<QLineEdit*>("host")->setText("127.0.0.1");
            connection->findChild<QLineEdit*>("port")->setText(QString::number(port));
            connection->accept();
            return connection->result();
        }
        auto& sheet = dynamic_cast<CDlgxssz&>(shown);
        EXPECT_TRUE(sheet.SetActivePage(0));
        // Page 0 carries the emulation combo and page 1 the check box that turns on colour, both
        // found by control number.
        auto* emulation = static_cast<QComboBox*>(sheet.Page(0)->Control(1050));
        emulation->setCurrentIndex(emulation->findText("vt220"));
        EXPECT_TRUE(sheet.SetActivePage(1));
        static_cast<QCheckBox*>(sheet.Page(1)->Control(1119))->setChecked(true);
        sheet.OnOK();
        return sheet.result();
    });
    dialog.OnNewConnection();
    // Without exactly one new item there is no key, and the test's empty-key assertion stops it.
    if (dialog.List()->topLevelItemCount() != 1) return {};
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    dialog.OnParameterSettings();
    // The key is the item's first-column text, turned into GBK bytes for the terminal.
    return platform::ToGbk(dialog.List()->topLevelItem(0)->text(0));
}

bool Received(LoopbackServer& host, const std::string& bytes) {
    // Searches everything received so far, so a reply is found even when it arrives split or after
    // other bytes.
    return test::WaitUntil([&] { return host.Received().find(bytes) != std::string::npos; }, 10000);
}

TEST_F(ManagerToTerminal, ColourVt220ConnectionNamesItsTypeAndDrawsRed) {
    LoopbackServer host(LoopbackServer::Mode::kKeep);
    const std::string key = CreateColourVt220Connection(host.Port());
    ASSERT_FALSE(key.empty());
    // A message box shown while creating the connection fails the test and prints the first box's
    // text.
    ASSERT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes()[0].text;

    app::RunningTerminal terminal(key.c_str());
    ASSERT_TRUE(terminal.Started());
    app::KelvEngine& engine = terminal.engine;
    app::CMainFrame* frame = terminal.frame;

    // Each request goes out only after the previous reply, and the first only once the terminal
    // has connected.
    ASSERT_TRUE(host.WaitForConnections(1));
    host.SendToClient(kDoTerminalType);
    EXPECT_TRUE(Received(host, kWillTerminalType));
    host.SendToClient(kSendTerminalType);
    EXPECT_TRUE(Received(host, kTerminalTypeIsVt220)) << host.Received();

    host.SendToClient("\x1b[31mX");
    // The glyph must be in the engine's screen before the grab, and processEvents lets the view
    // paint it.
    EXPECT_TRUE(test::WaitUntil([&] { return engine::CellAt(engine.Engine().screen, 1, 1)->code == 'X'; }));
    QApplication::processEvents();
    const QImage image = frame->View()->grab().toImage();
    const app::ScreenMetrics& cell = frame->View()->Renderer().Metrics();
    // Counts strongly red pixels over one cell: one cell height from CellY(1), and from CellX(1)
    // up to CellX(2). More than 5 such pixels are enough, so a thin or smoothed glyph still
    // passes.
    int red = 0;
    for (int y = cell.CellY(1); y < cell.CellY(1) + cell.cellHeight; ++y) {
        for (int x = cell.CellX(1); x < cell.CellX(2); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red() > 100 && pixel.green() < 60 && pixel.blue() < 60;
        }
    }
    EXPECT_GT(red, 5);
}

}  // namespace
}  // namespace kelvara::manager
