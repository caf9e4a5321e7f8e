// The five parameter pages of the settings sheet: emulation and Chinese
// handling, screen (with colours and fonts), serial ports and auxiliary-port
// mapping, printer, keyboard and PIN pad. Each is a table-driven page over
// the edited record; some add exchanges of their own.
#pragma once

#include <array>
#include <cstdint>

#include "manager/CommPPage.h"
#include "manager/SheetServices.h"

class QComboBox;

namespace kelvara::manager {

// The values of ChineseCommunicationCode, as the engine, stored files and
// the host parameter protocol use them.
enum ChineseCode : std::uint8_t { kChineseGb = 0, kChineseNone = 1, kChineseIdCode = 2, kChineseCnc = 3 };

class CDlgPageFZSZ : public CCommPPage {
public:
    explicit CDlgPageFZSZ(SessionParams& record);

protected:
    void BuildControls() override;
};

class CDlgPagePMSZ : public CCommPPage {
public:
    CDlgPagePMSZ(SessionParams& record, SheetServices services);
    void OnOK() override;

    enum ColourSlot { kForeground, kBackground, kBlinkForeground, kBlinkBackground, kColourCount };
    std::uint32_t Colour(ColourSlot slot) const { return colours_[slot]; }
    void ChooseColour(ColourSlot slot);

protected:
    void BuildControls() override;
    void OnInitDialog() override;

private:
    void FillFontList(QComboBox& combo, bool chinese, const char* stored, std::size_t storedSize);
    void StoreFace(QComboBox& combo, char* field, std::size_t fieldSize);

    SheetServices services_;
    std::array<std::uint32_t, kColourCount> colours_{0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
};

class CDlgPageCKSZ : public CCommPPage {
public:
    explicit CDlgPageCKSZ(SessionParams& record);
    // Shows another COM port's settings; the port shown until now keeps
    // what its controls hold.
    void SelectPort(int index);
    int ShownPort() const { return port_; }

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    bool ExchangeOwn(bool save) override;

private:
    int port_ = 0;
};

class CDlgPageWSGL : public CCommPPage {
public:
    explicit CDlgPageWSGL(SessionParams& record);
    void OnOK() override;

protected:
    void BuildControls() override;
    bool ExchangeOwn(bool save) override;
};

class CDlgPageJPSZ : public CCommPPage {
public:
    explicit CDlgPageJPSZ(SessionParams& record);
    void OnOK() override;

protected:
    void BuildControls() override;
};

}  // namespace kelvara::manager
