/*
 * Builds the five parameter pages of the settings sheet. Each page gets an exchange table pairing
 * a control id and kind with a byte offset in SessionParams, hands it to CCommPPage, and builds
 * matching controls in BuildControls. Values the tables cannot express go through ExchangeOwn
 * overrides or through OnOK overrides that write page-held state before calling CCommPPage::OnOK.
 * The serial page reuses one set of controls for six COM port blocks by rewriting the offsets of
 * its table's first six entries. The screen page keeps its colours in the page until OK, but
 * writes a font face into the record as soon as the user picks one.
 */
#include "manager/ParameterPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/Gbk.h"
#include "platform/qt/QtText.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using platform::ToGbk;

// Number of COM port blocks; SelectPort reduces any chosen index modulo this.
constexpr std::size_t kComPortCount = 6;
// Only the first four auxiliary rows have AuxPorts fields; rows from index 4 on are disabled and
// never exchanged.
constexpr std::size_t kMappedAuxPorts = 4;
// Bit of FlagSpecial that the printer page owns; it sets or clears only this bit.
constexpr std::int32_t kFormFeedPromptFlag = 0x1;
// Bit of BackgroundPrint that the printer page owns.
constexpr std::uint8_t kBackgroundPrintBit = 0x1;
// Face picked when no listed name begins with the stored face.
constexpr char kPreferredFace[] = "新宋体";

// Offset of a top-level record field, stored in an exchange entry.
#define FIELD(name) offsetof(SessionParams, name)
// Offset of a field inside the first ComPorts block; SelectPort adds port * sizeof(ComPortBlock)
// to reach another block.
#define COM_FIELD(name) (offsetof(SessionParams, ComPorts) + offsetof(ComPortBlock, name))

// ----- emulation page ("仿真类型设置")
const std::vector<ExchangeEntry> kEmulationTable = {
    {ExchangeKind::Combo, 1050, FIELD(EmulationType)},
    {ExchangeKind::Check, 1010, FIELD(SupportGbk)},
    {ExchangeKind::Radio, 1035, FIELD(ChineseCommunicationCode)},
    {ExchangeKind::Check, 1044, FIELD(ChineseAutoAdjust)},
    {ExchangeKind::Check, 1046, FIELD(ChineseUseVram)},
    {ExchangeKind::Check, 1047, FIELD(ChineseIn3Columns)},
    {ExchangeKind::Char, 1042, FIELD(ChineseLeadingCode)},
};

// ----- screen page ("屏幕设置")
const std::vector<ExchangeEntry> kScreenTable = {
    {ExchangeKind::Check, 1027, FIELD(MonitorControl)},
    {ExchangeKind::Check, 1028, FIELD(PinpadNewline)},
    {ExchangeKind::Check, 1029, FIELD(LineFeed)},
    {ExchangeKind::Check, 1030, FIELD(InsertState)},
    {ExchangeKind::Check, 1032, FIELD(CursorStable)},
    {ExchangeKind::Check, 1034, FIELD(CursorHide)},
    {ExchangeKind::Radio, 1023, FIELD(EditLines25)},
    {ExchangeKind::Radio, 1121, FIELD(SelectColorMode)},
    {ExchangeKind::Radio, 1122, FIELD(InvertColorMode)},
    {ExchangeKind::Check, 1120, FIELD(IsAllowBlink)},
    {ExchangeKind::Radio, 1018, FIELD(CursorLineShape)},
    {ExchangeKind::Check, 1119, FIELD(ColorMode)},
};

// ----- serial page ("串口设置与映射"): the first six entries lie in the
// block of the COM port shown.
const std::vector<ExchangeEntry> kSerialTable = {
    {ExchangeKind::Combo, 1055, COM_FIELD(ComSpeed)},
    {ExchangeKind::Radio, 1056, COM_FIELD(DataBit)},
    {ExchangeKind::Radio, 1065, COM_FIELD(StopBit)},
    {ExchangeKind::Radio, 1061, COM_FIELD(ComProtocol)},
    {ExchangeKind::Radio, 1058, COM_FIELD(CheckMode)},
    {ExchangeKind::Check, 1064, COM_FIELD(EnableCheck)},
    {ExchangeKind::Check, 1012, FIELD(ComParameterLock)},
};
// The leading kSerialTable entries that are per port; it must equal the number of COM_FIELD
// entries. The seventh entry, ComParameterLock, is shared by all ports and is never moved.
constexpr std::size_t kPortBlockEntries = 6;

// Auxiliary-port rows: physical and extension combo of each mapped port,
// then the two rows the record has no field for.
struct AuxRow {
    // Text shown before the physical combo; the extension combo has no label.
    const char* label;
    // Control id of the physical-port combo.
    int physical;
    // Control id of the extension-port combo.
    int extension;
};
constexpr AuxRow kAuxRows[] = {
    {"辅口一：", 1087, 1098}, {"辅口二：", 1088, 1091}, {"辅口三：", 1089, 1092},
    {"辅口四：", 1090, 1093}, {"辅口五：", 1039, 1040}, {"辅口六：", 1041, 1043},
};
const std::vector<const char*> kPhysicalPorts = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "不映射"};
const std::vector<const char*> kExtensionPorts = {"不扩展", "A口", "B口", "C口", "K口"};
// Index of "不映射" in kPhysicalPorts, shown in the rows that have no record field.
constexpr int kNotMapped = 6;

// ----- printer page ("打印机设置与管理")
const std::vector<ExchangeEntry> kPrinterTable = {
    {ExchangeKind::Combo, 1070, FIELD(PrinterPort)},
    {ExchangeKind::Combo, 1067, FIELD(PrinterType)},
    {ExchangeKind::Radio, 1075, FIELD(PrinterUseTerminalFonts)},
    {ExchangeKind::Radio, 1072, FIELD(PrinterGbkDirect)},
    {ExchangeKind::Radio, 1077, FIELD(PrinterFontSize)},
    {ExchangeKind::Combo, 1096, FIELD(PrinterLineSpace)},
};

// ----- keyboard page ("键盘设置与管理")
const std::vector<ExchangeEntry> kKeyboardTable = {
    {ExchangeKind::Combo, 1069, FIELD(PinpadInterface)},
    {ExchangeKind::Combo, 1068, FIELD(PinpadStyle)},
    {ExchangeKind::Radio, 1083, FIELD(PinpadDelKey)},
    {ExchangeKind::Radio, 1079, FIELD(PinpadCursorKey)},
    {ExchangeKind::Radio, 1081, FIELD(PinpadAuxDigital)},
    {ExchangeKind::Check, 1085, FIELD(PinpadBreakKey)},
    {ExchangeKind::Check, 1086, FIELD(PinpadLockAuxDigital)},
    {ExchangeKind::Check, 1097, FIELD(PinpadLockCursorKey)},
};

#undef FIELD
#undef COM_FIELD

// A combo's index into a byte, unless nothing is chosen.
void StoreIndex(const QComboBox* combo, std::uint8_t& field) {
    // A negative index means no selection and leaves the field unchanged; otherwise the position
    // itself is stored.
    if (combo != nullptr && combo->currentIndex() >= 0) field = static_cast<std::uint8_t>(combo->currentIndex());
}

void ShowIndex(QComboBox* combo, int index) {
    // A stored index past the list shows no selection rather than a clamped item: stored 9 in the
    // seven-item physical list gives -1.
    if (combo != nullptr) combo->setCurrentIndex(index < combo->count() ? index : -1);
}

// Neither page offers these two fields; a page the user changed stores
// them cleared, a page only looked at leaves them.
void ClearPrinterSelection(SessionParams& record) {
    // The same two fields are cleared by both the printer and keyboard pages.
    record.SupportBp8901 = 0;
    record.PrinterSelect = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

CDlgPageFZSZ::CDlgPageFZSZ(SessionParams& record) : CCommPPage(103, "仿真类型设置", kEmulationTable, kFirstPage, record) {}

void CDlgPageFZSZ::BuildControls() {
    // The combo position is stored as EmulationType, so the list order fixes the stored values.
    AddCombo(1050, "终端仿真类型", {"vt100", "vt220", "vt400_7bits", "ct100", "xenix", "vt400_8bits", "tvi925", "ansi"});
    AddCheck(1010, "支持GBK大字符集");
    // Explicit values because button order differs from the codes: the second button, CNC, stores
    // kChineseCnc = 3, not 1.
    AddRadioGroup(1035, "", {"国标码", "CNC码", "无汉字通讯", "前导码"},
                  {kChineseGb, kChineseCnc, kChineseNone, kChineseIdCode});
    AddCheck(1044, "汉字自动调整");
    AddCheck(1046, "与VRAM组合");
    AddCheck(1047, "汉字三列显示");
    // The leading code is exchanged as a single character (ExchangeKind::Char).
    AddEdit(1042, "引导符：");
}

// ---------------------------------------------------------------------------

CDlgPagePMSZ::CDlgPagePMSZ(SessionParams& record, SheetServices services)
    : CCommPPage(113, "屏幕设置", kScreenTable, kMiddlePage, record), services_(std::move(services)) {}

void CDlgPagePMSZ::BuildControls() {
    AddCheck(1027, "监控方式");
    AddCheck(1028, "自动换行");
    AddCheck(1029, "自动折行");
    AddCheck(1030, "插入方式");
    AddCheck(1032, "光标静止");
    AddCheck(1034, "光标消隐");
    AddRadioGroup(1023, "编辑行数", {"24行", "25行"});
    AddRadioGroup(1018, "光标形状", {"块光标", "线光标"});
    AddRadioGroup(1121, "选择方案", {"前后背景色互换", "前后背景色各取反色"});
    AddRadioGroup(1122, "反显方案", {"前后背景色互换", "前后背景色各取反色"});
    BeginColumn();
    struct ColourButton {
        int id;
        const char* text;
        ColourSlot slot;
    };
    // Each button captures its own slot by value, so a click opens the chooser for that colour
    // only.
    const auto addColourButtons = [this](std::initializer_list<ColourButton> buttons) {
        for (const ColourButton& button : buttons) {
            QPushButton* control = AddButton(button.id, button.text);
            const ColourSlot slot = button.slot;
            connect(control, &QPushButton::clicked, this, [this, slot] { ChooseColour(slot); });
        }
    };
    BeginGroup("颜色设置");
    AddCheck(1119, "彩色");
    addColourButtons({{1016, "前景色>>", kForeground}, {1014, "背景色>>", kBackground}});
    BeginGroup("闪烁方案");
    AddCheck(1120, "允许闪烁");
    addColourButtons({{1125, "前景色>>", kBlinkForeground}, {1126, "背景色>>", kBlinkBackground}});
    BeginGroup("字体设置");
    struct FontCombo {
        int id;
        const char* label;
        char* field;
        std::size_t size;
    };
    // The entries point straight into the record's character arrays; sizeof gives StoreFace their
    // capacity.
    const FontCombo fonts[] = {
        {1116, "英文字体：", Record().DisplayFonts, sizeof Record().DisplayFonts},
        {1117, "中文字体：", Record().DisplayFontsChinese, sizeof Record().DisplayFontsChinese},
    };
    for (const FontCombo& font : fonts) {
        QComboBox* combo = AddCombo(font.id, font.label, {});
        char* field = font.field;
        const std::size_t size = font.size;
        // activated fires only on a user choice, so filling the list in OnInitDialog writes
        // nothing. A user choice writes into the record at once, not at OK.
        connect(combo, qOverload<int>(&QComboBox::activated), this,
                [this, combo, field, size] { StoreFace(*combo, field, size); });
    }
}

void CDlgPagePMSZ::OnInitDialog() {
    const SessionParams& record = Record();
    // Working copies: choosing a colour changes only colours_ until OnOK writes them back.
    colours_ = {record.ForegroundColor, record.BackgroundColor, record.BlinkForeColor, record.BlinkBackColor};
    // The cast relies on BuildControls having made 1116 and 1117 combos before this runs.
    FillFontList(*static_cast<QComboBox*>(Control(1116)), false, record.DisplayFonts, sizeof record.DisplayFonts);
    FillFontList(*static_cast<QComboBox*>(Control(1117)), true, record.DisplayFontsChinese,
                 sizeof record.DisplayFontsChinese);
}

void CDlgPagePMSZ::FillFontList(QComboBox& combo, bool chinese, const char* stored, std::size_t storedSize) {
    combo.clear();
    // Without a listFonts service the list stays empty and ends with index -1.
    const std::vector<std::string> names = services_.listFonts ? services_.listFonts(chinese) : std::vector<std::string>{};
    for (const std::string& name : names) combo.addItem(FromGbk(name));
    // The first name that begins with the stored face, else with the
    // preferred face, else the first name.
    int index = FindFirstStartingWith(names, std::string(stored, strnlen(stored, storedSize)));
    if (index < 0) index = FindFirstStartingWith(names, kPreferredFace);
    // Falls back to the first name, so any non-empty list shows a selection.
    if (index < 0 && !names.empty()) index = 0;
    combo.setCurrentIndex(index);
}

void CDlgPagePMSZ::StoreFace(QComboBox& combo, char* field, std::size_t fieldSize) {
    bool ok = false;
    const std::string name = ToGbk(combo.currentText(), &ok);
    // The name must leave room for a zero byte: a 20-byte field takes at most 19 bytes. An empty
    // name or one not convertible to GBK is also refused.
    if (!ok || name.empty() || name.size() >= fieldSize) return;  // does not fit: the field stays
    // Zeroing first clears the tail of a longer earlier name.
    std::memset(field, 0, fieldSize);
    std::memcpy(field, name.data(), name.size());
}

void CDlgPagePMSZ::ChooseColour(ColourSlot slot) {
    // Without a colour service the button does nothing.
    if (!services_.chooseColour) return;
    // A cancelled chooser (nullopt) leaves both the colour and the modified state untouched.
    if (const std::optional<std::uint32_t> chosen = services_.chooseColour(colours_[slot], this)) {
        colours_[slot] = *chosen;
        // Colours live in no exchanged control, so the page is marked changed explicitly.
        SetModified();
    }
}

void CDlgPagePMSZ::OnOK() {
    SessionParams& record = Record();
    // Written before the base OnOK, so the record holds the colours by the time the base step
    // runs.
    record.ForegroundColor = colours_[kForeground];
    record.BackgroundColor = colours_[kBackground];
    record.BlinkForeColor = colours_[kBlinkForeground];
    record.BlinkBackColor = colours_[kBlinkBackground];
    CCommPPage::OnOK();
}

// ---------------------------------------------------------------------------

CDlgPageCKSZ::CDlgPageCKSZ(SessionParams& record) : CCommPPage(107, "串口设置与映射", kSerialTable, kMiddlePage, record) {}

void CDlgPageCKSZ::BuildControls() {
    // The port selector is in no table. Choosing a port re-targets the other serial controls
    // through SelectPort.
    QComboBox* ports = AddCombo(1054, "串口号", {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"});
    connect(ports, qOverload<int>(&QComboBox::activated), this, [this](int index) { SelectPort(index); });
    AddCombo(1055, "波特率", {"9600", "1200", "2400", "4800", "19200", "38400", "57600", "115200"});
    AddRadioGroup(1056, "数据位", {"8位", "7位"});
    AddRadioGroup(1065, "停止位", {"1位", "2位"});
    AddRadioGroup(1061, "通讯协议", {"无协议", "XON/XOFF", "DSR/DTR"});
    AddRadioGroup(1058, "校验方式", {"无", "奇", "偶"});
    AddCheck(1064, "校验检测");
    AddCheck(1012, "本地参数锁定");
    BeginColumn();
    BeginGroup("辅口映射设置", 2);
    for (const AuxRow& row : kAuxRows) {
        QComboBox* physical = AddCombo(row.physical, row.label, kPhysicalPorts);
        QComboBox* extension = AddCombo(row.extension, nullptr, kExtensionPorts);
        // Pointer comparison picks rows 5 and 6, which are fixed at "not mapped" and disabled.
        if (&row >= &kAuxRows[kMappedAuxPorts]) {
            physical->setCurrentIndex(kNotMapped);
            extension->setCurrentIndex(0);
            physical->setEnabled(false);
            extension->setEnabled(false);
        }
    }
}

// Setting the index does not emit activated, so SelectPort is not called; port_ 0 already matches
// the table's block-0 offsets.
void CDlgPageCKSZ::OnInitDialog() { static_cast<QComboBox*>(Control(1054))->setCurrentIndex(0); }

void CDlgPageCKSZ::SelectPort(int index) {
    // Must come before the offsets move, or the old port's edits would be lost or written into the
    // new port's block.
    ReadValues();  // into the block of the port shown until now
    // A negative index counts as COM1; index 7 would wrap to 1.
    port_ = static_cast<int>(static_cast<std::size_t>(index < 0 ? 0 : index) % kComPortCount);
    std::vector<ExchangeEntry>& table = MutableTable();
    for (std::size_t i = 0; i < kPortBlockEntries; ++i) {
        // Rebuilt from kSerialTable's block-0 offsets each time, so offsets never pile up. For
        // port 3 an entry becomes its block-0 offset + 3 * sizeof(ComPortBlock).
        table[i].offset = kSerialTable[i].offset + static_cast<std::size_t>(port_) * sizeof(ComPortBlock);
    }
    // Shows the new block's values in the same controls.
    ShowValues();
}

bool CDlgPageCKSZ::ExchangeOwn(bool save) {
    // Only the four rows that have AuxPorts fields take part in the exchange.
    for (std::size_t i = 0; i < kMappedAuxPorts; ++i) {
        AuxPortBlock& port = Record().AuxPorts[i];
        auto* physical = static_cast<QComboBox*>(Control(kAuxRows[i].physical));
        auto* extension = static_cast<QComboBox*>(Control(kAuxRows[i].extension));
        if (save) {
            StoreIndex(physical, port.PhysicalCom);
            StoreIndex(extension, port.ExtentPort);
        } else {
            ShowIndex(physical, port.PhysicalCom);
            ShowIndex(extension, port.ExtentPort);
        }
    }
    // No refusal is possible here, so the exchange always succeeds.
    return true;
}

// ---------------------------------------------------------------------------

CDlgPageWSGL::CDlgPageWSGL(SessionParams& record) : CCommPPage(108, "打印机设置与管理", kPrinterTable, kLastPage, record) {}

void CDlgPageWSGL::BuildControls() {
    AddCombo(1070, "连接端口", {"并口", "辅口1", "辅口2", "辅口3", "辅口4"});
    AddCombo(1067, "仿真类型", {"LQ 1600", "TH 3070", "OKI 5330", "M2024", "PR40", "PR50"});
    AddRadioGroup(1075, "打印字库", {"打印机字库", "终端字库"});
    AddRadioGroup(1072, "GBK码汉字打印处理", {"GBK码直通方式", "GBK码用终端字库"});
    AddRadioGroup(1077, "字体大小", {"24点阵", "16点阵"});
    AddCombo(1096, "行 间 距", {"不设置", "1/6", "1/8", "1/10", "1/12", "1/15", "1/20", "1/30", "其他"});
    BeginColumn();
    AddCheck(1053, "换页提示");
    AddCheck(1118, "后台打印");
    AddCheck(1127, "屏幕打印后换页");
}

bool CDlgPageWSGL::ExchangeOwn(bool save) {
    auto* formFeedPrompt = static_cast<QCheckBox*>(Control(1053));
    auto* background = static_cast<QCheckBox*>(Control(1118));
    auto* screenFormFeed = static_cast<QCheckBox*>(Control(1127));
    SessionParams& record = Record();
    if (!save) {
        // The bit test converts to bool, so only kFormFeedPromptFlag decides the box.
        formFeedPrompt->setChecked(record.FlagSpecial & kFormFeedPromptFlag);
        background->setChecked(record.BackgroundPrint & kBackgroundPrintBit);
        screenFormFeed->setChecked(record.PrintScreenWithFf != 0);
        return true;
    }
    // Only these bits: the others (login optimisation) stay as they are.
    record.FlagSpecial = formFeedPrompt->isChecked() ? (record.FlagSpecial | kFormFeedPromptFlag)
                                                     : (record.FlagSpecial & ~kFormFeedPromptFlag);
    // The cast is needed because ~ and | promote the byte to int.
    record.BackgroundPrint = static_cast<std::uint8_t>(background->isChecked() ? (record.BackgroundPrint | kBackgroundPrintBit)
                                                                              : (record.BackgroundPrint & ~kBackgroundPrintBit));
    // Stored as 0 or 1, while any non-zero value shows as checked.
    record.PrintScreenWithFf = screenFormFeed->isChecked() ? 1 : 0;
    return true;
}

void CDlgPageWSGL::OnOK() {
    // Clears the fields only when the user changed this page, as ClearPrinterSelection describes.
    if (UserChanged()) ClearPrinterSelection(Record());
    CCommPPage::OnOK();
}

// ---------------------------------------------------------------------------

CDlgPageJPSZ::CDlgPageJPSZ(SessionParams& record) : CCommPPage(109, "键盘设置与管理", kKeyboardTable, kLastPage, record) {}

void CDlgPageJPSZ::BuildControls() {
    BeginGroup("密码小键盘设置");
    // The position is stored in PinpadInterface, so the list order fixes the stored values.
    AddCombo(1069, "连接端口", {"辅口1", "辅口2", "辅口3", "辅口4"});
    AddCombo(1068, "指 令 集", {"标准命令集", "南天命令集", "实达命令集", "国光命令集", "服务器命令集"});
    EndGroup();
    AddRadioGroup(1083, "删除键发送的值", {"BS(08H)", "DEL(7FH)"});
    AddRadioGroup(1079, "光标键发码", {"光标键方式", "应用方式"});
    AddRadioGroup(1081, "辅助键盘发码", {"数字键方式", "应用方式"});
    AddCheck(1085, "有Break功能");
    AddCheck(1086, "辅助键盘数字方式锁定");
    AddCheck(1097, "光标键锁定");
}

void CDlgPageJPSZ::OnOK() {
    // Same rule as the printer page: the two fields are cleared only after a user change here.
    if (UserChanged()) ClearPrinterSelection(Record());
    CCommPPage::OnOK();
}

}  // namespace kelvara::manager
