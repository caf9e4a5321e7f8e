// The parameter sheet: the table-driven exchange of every kind in both
// directions, the five parameter pages against a real session file, and
// the sheet's OK, Cancel, Apply and refused tab switches.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstring>

#include "ManagerTestSupport.h"
#include "manager/CommPPage.h"
#include "manager/Dlgxssz.h"
#include "manager/ManagerSession.h"
#include "manager/ParameterPages.h"
#include "manager/TessaroDlg.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "platform/qt/QtText.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using test::DataFolderTest;
using test::ReadFile;

// Compares the two records byte for byte with memcmp, so any changed byte anywhere in the struct
// makes them differ; the sheet tests use it to prove that OK left every field exactly as it was.
bool SameRecord(const SessionParams& a, const SessionParams& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------
// One page with an entry of every kind.

constexpr int kTextControl = 1, kCharControl = 2, kNumberControl = 3, kCheckControl = 4, kRadioControl = 5,
              kComboControl = 6;

// A page whose exchange table has one entry of each kind; each entry ties a control id to a
// field's byte offset in SessionParams, and the page holds the record by reference, so ReadValues
// writes straight into the test's record.
class EveryKindPage : public CCommPPage {
public:
    // The text entry carries a limit of 15; the tests show that 15 GBK bytes are accepted, 16 are
    // refused and byte 15 of the field stays NUL.
    explicit EveryKindPage(SessionParams& record)
        : CCommPPage(1, "every kind",
                     {{ExchangeKind::Text, kTextControl, offsetof(SessionParams, LoginHint), 15},
                      {ExchangeKind::Char, kCharControl, offsetof(SessionParams, ChineseLeadingCode)},
                      {ExchangeKind::Number, kNumberControl, offsetof(SessionParams, HostPort)},
                      {ExchangeKind::Check, kCheckControl, offsetof(SessionParams, SupportGbk)},
                      {ExchangeKind::Radio, kRadioControl, offsetof(SessionParams, ChineseCommunicationCode)},
                      {ExchangeKind::Combo, kComboControl, offsetof(SessionParams, PrinterType)}},
                     kMiddlePage, record) {}

    // The cast is unchecked, so the id must be one of the line-edit controls (text, char or
    // number).
    QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(Control(id)); }
    QComboBox* Combo() const { return static_cast<QComboBox*>(Control(kComboControl)); }

protected:
    // Control ids must match the exchange table above. The radio values {0, 3, 1} are the stored
    // values of buttons a, b and c: a stored 3 shows "b", and clicking the third button stores 1.
    void BuildControls() override {
        AddEdit(kTextControl, "text");
        AddEdit(kCharControl, "char");
        AddEdit(kNumberControl, "number");
        AddCheck(kCheckControl, "check");
        AddRadioGroup(kRadioControl, "radio", {"a", "b", "c"}, {0, 3, 1});
        AddCombo(kComboControl, "combo", {"x", "y"});
    }
};

// record_ is declared before page_ so that it is already initialised when page_ binds to it;
// swapping the two members would hand the page an unconstructed record.
class ExchangeTest : public DataFolderTest {
protected:
    // Activate copies the record into the controls, so each test sets its fields before calling
    // this.
    void Open() { page_.Activate(); }
    // Text of the most recently recorded message box, or an empty string when none has been shown.
    std::string BoxText() const {
        const auto shown = boxes_.Boxes();
        return shown.empty() ? std::string() : shown.back().text;
    }
    SessionParams record_ = DefaultRecord();
    EveryKindPage page_{record_};
};

// Traces each kind from record to control: the number 65535 shows as its decimal text, radio value
// 3 selects button "b" and combo value 1 selects index 1.
TEST_F(ExchangeTest, ValuesReachTheControls) {
    std::strcpy(record_.LoginHint, "login:");
    record_.ChineseLeadingCode = 'q';
    record_.HostPort = 65535;
    record_.SupportGbk = 1;
    record_.ChineseCommunicationCode = 3;
    record_.PrinterType = 1;
    Open();
    EXPECT_EQ(page_.Edit(kTextControl)->text(), "login:");
    EXPECT_EQ(page_.Edit(kCharControl)->text(), "q");
    EXPECT_EQ(page_.Edit(kNumberControl)->text(), "65535");
    EXPECT_TRUE(static_cast<QCheckBox*>(page_.Control(kCheckControl))->isChecked());
    EXPECT_EQ(page_.RadioGroup(kRadioControl)->checkedButton()->text(), "b");
    EXPECT_EQ(page_.Combo()->currentIndex(), 1);
}

// One input and its expected outcome. stored is compared as a string: for refused input it is the
// preset value the field must keep ("keep", "k", "23"), and for numbers it is the field's decimal
// form.
struct TextCase {
    const char* what;
    QString text;
    bool accepted;
    std::string stored;
};

// GBK counts a Chinese character as two bytes: seven characters plus "x" make 15 bytes and are
// accepted, while eight characters make 16 bytes and are refused, exactly like 16 ASCII digits.
TEST_F(ExchangeTest, TextFieldsTakeUpToTheirLimitInGbkBytes) {
    const TextCase cases[] = {
        {"empty", "", true, ""},
        {"at the limit", "123456789012345", true, "123456789012345"},
        {"Chinese at the limit", FromGbk("中文中文中文中x"), true, "中文中文中文中x"},
        {"one byte over", "1234567890123456", false, "keep"},
        {"a Chinese character over", FromGbk("中文中文中文中文"), false, "keep"},
    };
    Open();
    for (const TextCase& c : cases) {
        // Clears the whole field before writing "keep", so bytes left by an earlier, longer case
        // cannot make the terminator check below pass or fail on their own.
        std::memset(record_.LoginHint, 0, sizeof record_.LoginHint);
        std::strcpy(record_.LoginHint, "keep");
        page_.Edit(kTextControl)->setText(c.text);
        EXPECT_EQ(page_.ReadValues(), c.accepted) << c.what;
        EXPECT_EQ(std::string(record_.LoginHint), c.stored) << c.what;
        // Even an accepted 15-byte value must leave index 15 as the terminator.
        EXPECT_EQ(record_.LoginHint[15], 0) << c.what;
    }
}

// A stored lead byte cannot be shown as a character, yet ReadValues accepts the untouched control
// and keeps 0xA1. Typed text must be exactly one single-byte character, and empty text stores NUL.
TEST_F(ExchangeTest, OneByteFieldTakesOneByteCharactersAndKeepsAnUnchangedByte) {
    record_.ChineseLeadingCode = 0xA1;  // a lead byte: no character on its own
    Open();
    EXPECT_TRUE(page_.ReadValues());
    EXPECT_EQ(record_.ChineseLeadingCode, 0xA1) << "the text shown was not changed";
    const TextCase cases[] = {
        {"one character", "~", true, "~"},
        {"empty stores NUL", "", true, std::string(1, '\0')},
        {"two characters", "ab", false, "keep"},
        {"a double-byte character", FromGbk("中"), false, "keep"},
    };
    for (const TextCase& c : cases) {
        record_.ChineseLeadingCode = 'k';
        page_.Edit(kCharControl)->setText(c.text);
        EXPECT_EQ(page_.ReadValues(), c.accepted) << c.what;
        // The field is compared as a one-character string; a refused case must leave the preset
        // 'k', whatever c.stored says.
        EXPECT_EQ(std::string(1, static_cast<char>(record_.ChineseLeadingCode)),
                  c.accepted ? c.stored : std::string("k")) << c.what;
    }
}

// The number field takes 0 through 65535. Out-of-range values, non-digits and empty text are all
// refused, and each refusal leaves the preset 23 in place.
TEST_F(ExchangeTest, NumbersTakeSixteenBits) {
    Open();
    const TextCase cases[] = {
        {"zero", "0", true, "0"}, {"the largest", "65535", true, "65535"},
        {"too large", "65536", false, "23"}, {"not a number", "2x", false, "23"}, {"empty", "", false, "23"},
    };
    for (const TextCase& c : cases) {
        record_.HostPort = 23;
        page_.Edit(kNumberControl)->setText(c.text);
        EXPECT_EQ(page_.ReadValues(), c.accepted) << c.what;
        EXPECT_EQ(std::to_string(record_.HostPort), c.stored) << c.what;
    }
    // The refusal message must name the upper bound 65535.
    EXPECT_NE(BoxText().find("65535"), std::string::npos);
}

// Value 2 belongs to no radio button and 6 lies past the two-entry combo, so neither control shows
// a selection; ReadValues then accepts the page and leaves both fields as they were.
TEST_F(ExchangeTest, NoSelectionLeavesTheFieldAsItIs) {
    record_.ChineseCommunicationCode = 2;  // no button has this value
    record_.PrinterType = 6;               // past the list
    Open();
    EXPECT_EQ(page_.RadioGroup(kRadioControl)->checkedButton(), nullptr);
    EXPECT_EQ(page_.Combo()->currentIndex(), -1);
    EXPECT_TRUE(page_.ReadValues());
    EXPECT_EQ(record_.ChineseCommunicationCode, 2);
    EXPECT_EQ(record_.PrinterType, 6);
    // A chosen entry is stored as its value.
    static_cast<QRadioButton*>(page_.RadioGroup(kRadioControl)->buttons()[2])->click();
    page_.Combo()->setCurrentIndex(0);
    static_cast<QCheckBox*>(page_.Control(kCheckControl))->setChecked(true);
    EXPECT_TRUE(page_.ReadValues());
    EXPECT_EQ(record_.ChineseCommunicationCode, 1);
    EXPECT_EQ(record_.PrinterType, 0);
    EXPECT_EQ(record_.SupportGbk, 1);
}

// ---------------------------------------------------------------------------
// The settings sheet over the edited record.

class SheetTest : public DataFolderTest {
protected:
    // Replaces font listing and the colour chooser with fakes. The lambdas read the members at
    // call time, so a test can change chineseFaces_ or nextColour_ between sheets; an empty
    // nextColour_ acts as a cancelled chooser.
    void SetUp() override {
        DataFolderTest::SetUp();
        services_.listFonts = [this](bool chinese) { return chinese ? chineseFaces_ : latinFaces_; };
        services_.chooseColour = [this](std::uint32_t start, QWidget*) -> std::optional<std::uint32_t> {
            colourStarts_.push_back(start);
            return nextColour_;
        };
    }
    // Each sheet edits record_ directly and starts on page 0; the expectation fails if the sheet
    // refuses that activation.
    std::unique_ptr<CDlgxssz> Sheet() {
        auto sheet = std::make_unique<CDlgxssz>(nullptr, record_, services_);
        EXPECT_TRUE(sheet->SetActivePage(0));
        return sheet;
    }
    // Switches to the tab first so the page becomes active, and checks that the switch was not
    // refused. qobject_cast yields null when the control is not a T.
    template <typename T>
    static T* Find(CDlgxssz& sheet, int page, int id) {
        sheet.Tabs()->setCurrentIndex(page);
        EXPECT_EQ(sheet.ActiveIndex(), page);
        return qobject_cast<T*>(sheet.Page(page)->Control(id));
    }
    // Qt's setCurrentIndex does not emit activated, which fires only on a user choice, so it is
    // emitted by hand to run the handlers that react to a user's selection.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Makes the page active before clicking, as a user would have to.
    static void ClickRadio(CDlgxssz& sheet, int page, int id, int button) {
        sheet.Tabs()->setCurrentIndex(page);
        sheet.Page(page)->RadioGroup(id)->buttons()[button]->click();
    }

    SessionParams record_ = DefaultRecord();
    SheetServices services_;
    std::vector<std::string> latinFaces_{"Courier New", "DejaVu Sans Mono"};
    std::vector<std::string> chineseFaces_{"WenQuanYi Zen Hei Mono", "新宋体"};
    std::vector<std::uint32_t> colourStarts_;
    std::optional<std::uint32_t> nextColour_;
};

// Tab titles are GBK strings converted with FromGbk. Apply starts disabled because nothing has
// changed yet.
TEST_F(SheetTest, PagesInOrder) {
    auto sheet = Sheet();
    const char* titles[] = {"仿真类型设置", "屏幕设置", "串口设置与映射", "打印机设置与管理", "键盘设置与管理"};
    ASSERT_GE(sheet->PageCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sheet->Tabs()->tabText(i), FromGbk(titles[i])) << i;
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
}

// Stores values the lists cannot show, such as printer type 6, COM speed 9, a lone lead byte and
// an unlisted font. It then views every page and presses OK, and requires the record to come back
// byte-identical.
TEST_F(SheetTest, ViewingEveryPageAndOkChangesNothingTheListsCannotShow) {
    // Values the session file allows beyond the lists, and the two fields
    // no page offers.
    record_.PrinterType = 6;
    record_.PrinterPort = 5;
    record_.PinpadInterface = 4;
    record_.SupportBp8901 = 1;
    record_.PrinterSelect = 1;
    record_.AuxPorts[1].PhysicalCom = 7;
    record_.ComPorts[0].ComSpeed = 9;
    record_.ChineseLeadingCode = 0xB0;
    std::strcpy(record_.DisplayFonts, "Lucida Console");
    const SessionParams before = record_;
    auto sheet = Sheet();
    for (int i = 0; i < sheet->PageCount(); ++i) sheet->Tabs()->setCurrentIndex(i);
    sheet->OnOK();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(SameRecord(record_, before));
}

// OnOK reads no values from a page that was never activated, so the colour and the flag bits in
// record_ survive even though page 1 would show them.
TEST_F(SheetTest, APageNeverShownIsUntouchedOnOk) {
    record_.ForegroundColor = 0x123456;
    record_.FlagSpecial = 0x101;
    const SessionParams before = record_;
    auto sheet = Sheet();
    sheet->OnOK();
    EXPECT_TRUE(SameRecord(record_, before));
    EXPECT_FALSE(sheet->Page(1)->WasShown());
}

// A double-byte leading code is refused when the user leaves the page: the tab stays on page 0
// with a single message box, and OK is not accepted. Once the text is valid, the tab switch goes
// through and the value is already written to the record.
TEST_F(SheetTest, ABadValueKeepsItsTab) {
    auto sheet = Sheet();
    auto* leading = Find<QLineEdit>(*sheet, 0, 1042);
    leading->setText(FromGbk("中"));
    sheet->Tabs()->setCurrentIndex(2);
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    sheet->OnOK();
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    leading->setText("!");
    sheet->Tabs()->setCurrentIndex(2);
    EXPECT_EQ(sheet->ActiveIndex(), 2);
    EXPECT_EQ(record_.ChineseLeadingCode, '!');
}

// Each case presets 0xEE, so the stored value can only come from the click. A fresh sheet must
// then show the same button checked, which proves the mapping works in both directions.
TEST_F(SheetTest, ChineseCodeButtonsStoreTheEngineValues) {
    struct Case {
        int button;
        std::uint8_t stored;
    };
    const Case cases[] = {{0, kChineseGb}, {1, kChineseCnc}, {2, kChineseNone}, {3, kChineseIdCode}};
    for (const Case& c : cases) {
        record_.ChineseCommunicationCode = 0xEE;
        auto sheet = Sheet();
        ClickRadio(*sheet, 0, 1035, c.button);
        sheet->OnOK();
        EXPECT_EQ(record_.ChineseCommunicationCode, c.stored) << c.button;
        // Shown back on the same button.
        auto again = Sheet();
        EXPECT_EQ(again->Page(0)->RadioGroup(1035)->buttons()[c.button]->isChecked(), true) << c.button;
    }
}

// The port combo 1054 picks which ComPorts block the speed and check-mode controls edit. Switching
// ports keeps the edits of the port being left: port 1 gets speed index 7 and check mode 2, port 2
// gets speed 4, and on returning to port 1 it shows "115200" again.
TEST_F(SheetTest, EachComPortKeepsItsOwnSettings) {
    record_.ComPorts[1].ComSpeed = 1;
    auto sheet = Sheet();
    auto* port = Find<QComboBox>(*sheet, 2, 1054);
    auto* speed = Find<QComboBox>(*sheet, 2, 1055);
    // The sheet opens on the first port.
    EXPECT_EQ(port->currentIndex(), 0);
    Choose(port, 1);
    EXPECT_EQ(speed->currentText(), "1200") << "the list is not in ascending order";
    Choose(speed, 7);
    ClickRadio(*sheet, 2, 1058, 2);
    Choose(port, 2);
    EXPECT_EQ(speed->currentIndex(), record_.ComPorts[2].ComSpeed);
    Choose(speed, 4);
    Choose(port, 1);
    EXPECT_EQ(speed->currentText(), "115200");
    sheet->OnOK();
    EXPECT_EQ(record_.ComPorts[1].ComSpeed, 7);
    EXPECT_EQ(record_.ComPorts[1].CheckMode, 2);
    EXPECT_EQ(record_.ComPorts[2].ComSpeed, 4);
    EXPECT_EQ(record_.ComPorts[2].CheckMode, DefaultRecord().ComPorts[2].CheckMode);
}

// Index 6 of 1088 is stored as AuxPorts[1].PhysicalCom = 6 and index 4 of 1093 as
// AuxPorts[3].ExtentPort = 4. After these choices, control 1039 is disabled and shows the same
// entry text as index 6 of 1088.
TEST_F(SheetTest, AuxiliaryPortMapping) {
    auto sheet = Sheet();
    Choose(Find<QComboBox>(*sheet, 2, 1088), 6);  // 辅口二 不映射
    Choose(Find<QComboBox>(*sheet, 2, 1093), 4);  // 辅口四 K口
    EXPECT_FALSE(Find<QComboBox>(*sheet, 2, 1039)->isEnabled());
    EXPECT_EQ(Find<QComboBox>(*sheet, 2, 1039)->currentText(), FromGbk("不映射"));
    sheet->OnOK();
    EXPECT_EQ(record_.AuxPorts[1].PhysicalCom, 6);
    EXPECT_EQ(record_.AuxPorts[3].ExtentPort, 4);
}

// Each check box flips one bit and keeps the others: FlagSpecial 0x101 becomes 0x100 and
// BackgroundPrint 0x3 becomes 0x2, while the plain flag PrintScreenWithFf goes from 0 to 1.
TEST_F(SheetTest, PrinterChecksChangeOnlyTheirBits) {
    record_.FlagSpecial = 0x101;
    record_.BackgroundPrint = 0x3;
    record_.PrintScreenWithFf = 0;
    auto sheet = Sheet();
    auto* formFeedPrompt = Find<QCheckBox>(*sheet, 3, 1053);
    EXPECT_TRUE(formFeedPrompt->isChecked());
    formFeedPrompt->click();
    Find<QCheckBox>(*sheet, 3, 1118)->click();
    Find<QCheckBox>(*sheet, 3, 1127)->click();
    sheet->OnOK();
    EXPECT_EQ(record_.FlagSpecial, 0x100);
    EXPECT_EQ(record_.BackgroundPrint, 0x2);
    EXPECT_EQ(record_.PrintScreenWithFf, 1);
}

// The two flags are reset at the top of each pass. Merely looking at page 3 or 4 and pressing OK
// keeps them, while clicking the second button of 1077 or 1083 clears both.
TEST_F(SheetTest, PrinterSelectionIsClearedOnlyByAChangeOnThePrinterOrKeyboardPage) {
    for (int page : {3, 4}) {
        record_.SupportBp8901 = 1;
        record_.PrinterSelect = 1;
        auto looked = Sheet();
        looked->Tabs()->setCurrentIndex(page);
        looked->OnOK();
        EXPECT_EQ(record_.SupportBp8901, 1) << page;
        EXPECT_EQ(record_.PrinterSelect, 1) << page;
        auto changed = Sheet();
        ClickRadio(*changed, page, page == 3 ? 1077 : 1083, 1);
        changed->OnOK();
        EXPECT_EQ(record_.SupportBp8901, 0) << page;
        EXPECT_EQ(record_.PrinterSelect, 0) << page;
    }
    // These two values come from the clicks in the two passes.
    EXPECT_EQ(record_.PrinterFontSize, 1);
    EXPECT_EQ(record_.PinpadDelKey, 1);
}

// The chooser is started from the current colour each time. The first click returns 0xFF; the
// second is cancelled and so keeps 0x80. Nothing reaches the record until OK, but Apply is enabled
// as soon as a colour changes.
TEST_F(SheetTest, ColoursComeFromTheChooserAndAreStoredOnOk) {
    record_.ForegroundColor = 0x00C0C0C0;
    record_.BlinkBackColor = 0x00000080;
    auto sheet = Sheet();
    nextColour_ = 0x000000FF;
    Find<QPushButton>(*sheet, 1, 1016)->click();
    nextColour_.reset();  // cancelled
    Find<QPushButton>(*sheet, 1, 1126)->click();
    EXPECT_EQ(colourStarts_, (std::vector<std::uint32_t>{0x00C0C0C0, 0x00000080}));
    EXPECT_EQ(record_.ForegroundColor, 0x00C0C0C0u) << "stored only on OK";
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    sheet->OnOK();
    EXPECT_EQ(record_.ForegroundColor, 0x000000FFu);
    EXPECT_EQ(record_.BlinkBackColor, 0x00000080u);
}

// "courier" selects "Courier New" by a case-insensitive prefix match. "Lucida" is not listed, so
// the other Chinese face is shown instead. Because the user chose nothing, OK writes neither
// field.
TEST_F(SheetTest, FontListsSelectTheStoredFaceAndStoreOnlyAUserChoice) {
    std::strcpy(record_.DisplayFonts, "courier");  // a prefix, letter case ignored
    std::memset(record_.DisplayFontsChinese, 0, sizeof record_.DisplayFontsChinese);
    std::strcpy(record_.DisplayFontsChinese, "Lucida");  // not installed
    auto sheet = Sheet();
    auto* latin = Find<QComboBox>(*sheet, 1, 1116);
    auto* chinese = Find<QComboBox>(*sheet, 1, 1117);
    EXPECT_EQ(latin->currentText(), "Courier New");
    EXPECT_EQ(chinese->currentText(), FromGbk("新宋体"));
    sheet->OnOK();
    EXPECT_STREQ(record_.DisplayFonts, "courier");
    EXPECT_STREQ(record_.DisplayFontsChinese, "Lucida");

    // Without that face, the Chinese list falls back to its first entry; an actual choice in the
    // Latin list is then stored in full, with byte 19 left as zero.
    chineseFaces_ = {"WenQuanYi Zen Hei Mono"};
    auto second = Sheet();
    chinese = Find<QComboBox>(*second, 1, 1117);
    EXPECT_EQ(chinese->currentIndex(), 0) << "no preferred face: the first one";
    Choose(Find<QComboBox>(*second, 1, 1116), 1);
    second->OnOK();
    EXPECT_STREQ(record_.DisplayFonts, "DejaVu Sans Mono");
    EXPECT_EQ(record_.DisplayFonts[19], 0);
}

// Runs against the fonts installed on the machine. Both lists are sorted and each name fits
// kFaceNameMaxBytes. The Latin list also holds the mapped faces, and every Chinese face appears in
// the Latin list, while Courier New stays out of the Chinese list.
TEST_F(SheetTest, InstalledFaceListsFitTheRecordAndHoldChineseFaces) {
    for (bool chinese : {false, true}) {
        const std::vector<std::string> names = InstalledFaceNames(chinese);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        for (const std::string& name : names) EXPECT_LE(name.size(), kFaceNameMaxBytes) << name;
    }
    // Debian's Chinese fonts report no fixed pitch; they are listed anyway.
    const std::vector<std::string> chinese = InstalledFaceNames(true);
    const std::vector<std::string> latin = InstalledFaceNames(false);
    // Installed families that fit (not "WenQuanYi Zen Hei Mono": 22 bytes)
    // and the Windows faces the terminal maps to them.
    for (const char* face : {"WenQuanYi Zen Hei", "新宋体"}) {
        EXPECT_NE(std::find(chinese.begin(), chinese.end(), face), chinese.end()) << face;
    }
    for (const char* face : {"DejaVu Sans Mono", "Courier New", "新宋体"}) {
        EXPECT_NE(std::find(latin.begin(), latin.end(), face), latin.end()) << face;
    }
    EXPECT_EQ(std::find(chinese.begin(), chinese.end(), "Courier New"), chinese.end());
    for (const std::string& name : chinese) {
        EXPECT_NE(std::find(latin.begin(), latin.end(), name), latin.end()) << name;
    }
}


// ---------------------------------------------------------------------------
// Every control of every page, through the manager's command and a real
// session file, and shown again by the next sheet.

constexpr int kToggle = -1;

// One control change in the round trip and the byte of the record where the change must land.
struct ControlEdit {
    int page;
    int id;
    int value;           // combo index, radio button index, or kToggle for a check box
    std::size_t offset;  // of the byte it stores
    int stored;          // the byte stored (for a check box: worked out from the toggle)
};

// Each macro gives the offset of the byte a control writes: COM4 is block index 3 of ComPorts, and
// AUX(n) is block n of AuxPorts.
#define AT(field) offsetof(SessionParams, field)
#define COM4(field) (offsetof(SessionParams, ComPorts) + 3 * sizeof(ComPortBlock) + offsetof(ComPortBlock, field))
#define AUX(n, field) (offsetof(SessionParams, AuxPorts) + (n) * sizeof(AuxPortBlock) + offsetof(AuxPortBlock, field))
// stored is usually the chosen index, but not always: button 3 of 1035 stores 2. The zero given
// for check boxes is overwritten by Edit with the state after the toggle.
const ControlEdit kEveryControl[] = {
    {0, 1050, 5, AT(EmulationType), 5},        {0, 1010, kToggle, AT(SupportGbk), 0},
    {0, 1035, 3, AT(ChineseCommunicationCode), 2}, {0, 1044, kToggle, AT(ChineseAutoAdjust), 0},
    {0, 1046, kToggle, AT(ChineseUseVram), 0}, {0, 1047, kToggle, AT(ChineseIn3Columns), 0},
    {1, 1027, kToggle, AT(MonitorControl), 0}, {1, 1028, kToggle, AT(PinpadNewline), 0},
    {1, 1029, kToggle, AT(LineFeed), 0},       {1, 1030, kToggle, AT(InsertState), 0},
    {1, 1032, kToggle, AT(CursorStable), 0},   {1, 1034, kToggle, AT(CursorHide), 0},
    {1, 1023, 1, AT(EditLines25), 1},          {1, 1121, 1, AT(SelectColorMode), 1},
    {1, 1122, 1, AT(InvertColorMode), 1},      {1, 1120, kToggle, AT(IsAllowBlink), 0},
    {1, 1018, 1, AT(CursorLineShape), 1},      {1, 1119, kToggle, AT(ColorMode), 0},
    {2, 1055, 6, COM4(ComSpeed), 6},           {2, 1056, 1, COM4(DataBit), 1},
    {2, 1065, 1, COM4(StopBit), 1},            {2, 1061, 2, COM4(ComProtocol), 2},
    {2, 1058, 1, COM4(CheckMode), 1},          {2, 1064, kToggle, COM4(EnableCheck), 0},
    {2, 1012, kToggle, AT(ComParameterLock), 0},
    {2, 1087, 5, AUX(0, PhysicalCom), 5},      {2, 1098, 1, AUX(0, ExtentPort), 1},
    {2, 1088, 4, AUX(1, PhysicalCom), 4},      {2, 1091, 2, AUX(1, ExtentPort), 2},
    {2, 1089, 6, AUX(2, PhysicalCom), 6},      {2, 1092, 3, AUX(2, ExtentPort), 3},
    {2, 1090, 0, AUX(3, PhysicalCom), 0},      {2, 1093, 4, AUX(3, ExtentPort), 4},
    {3, 1070, 4, AT(PrinterPort), 4},          {3, 1067, 5, AT(PrinterType), 5},
    {3, 1075, 1, AT(PrinterUseTerminalFonts), 1}, {3, 1072, 1, AT(PrinterGbkDirect), 1},
    {3, 1077, 1, AT(PrinterFontSize), 1},      {3, 1096, 8, AT(PrinterLineSpace), 8},
    {3, 1127, kToggle, AT(PrintScreenWithFf), 0},
    {4, 1069, 3, AT(PinpadInterface), 3},      {4, 1068, 4, AT(PinpadStyle), 4},
    {4, 1083, 1, AT(PinpadDelKey), 1},         {4, 1079, 1, AT(PinpadCursorKey), 1},
    {4, 1081, 1, AT(PinpadAuxDigital), 1},     {4, 1085, kToggle, AT(PinpadBreakKey), 0},
    {4, 1086, kToggle, AT(PinpadLockAuxDigital), 0}, {4, 1097, kToggle, AT(PinpadLockCursorKey), 0},
};
#undef AT
#undef COM4
#undef AUX

class SheetRoundTripTest : public SheetTest {
protected:
    // Applies the edits; check boxes are toggled and their new state noted.
    static void Edit(CDlgxssz& sheet, std::vector<ControlEdit>& edits) {
        // Page 2 entries re-select COM4 each time so that the port controls edit ComPorts[3],
        // matching COM4. A radio group is tried first, then a combo, then a check box. Check boxes
        // are toggled from their unknown default, so the expected byte is read back after the
        // click.
        for (ControlEdit& edit : edits) {
            sheet.Tabs()->setCurrentIndex(edit.page);
            CCommPPage& page = *sheet.Page(edit.page);
            if (edit.page == 2) Choose(static_cast<QComboBox*>(page.Control(1054)), 3);  // COM4
            if (QButtonGroup* group = page.RadioGroup(edit.id)) {
                group->buttons()[edit.value]->click();
            } else if (auto* combo = qobject_cast<QComboBox*>(page.Control(edit.id))) {
                Choose(combo, edit.value);
            } else if (auto* box = qobject_cast<QCheckBox*>(page.Control(edit.id))) {
                box->click();
                edit.stored = box->isChecked() ? 1 : 0;
            }
        }
    }
    // The controls show the stored values.
    static void ExpectShown(CDlgxssz& sheet, const std::vector<ControlEdit>& edits) {
        // Mirrors Edit's page and port selection, so each control is read on the same page and
        // port it was set on.
        for (const ControlEdit& edit : edits) {
            sheet.Tabs()->setCurrentIndex(edit.page);
            CCommPPage& page = *sheet.Page(edit.page);
            if (edit.page == 2) Choose(static_cast<QComboBox*>(page.Control(1054)), 3);
            if (QButtonGroup* group = page.RadioGroup(edit.id)) {
                EXPECT_TRUE(group->buttons()[edit.value]->isChecked()) << edit.id;
            } else if (auto* combo = qobject_cast<QComboBox*>(page.Control(edit.id))) {
                EXPECT_EQ(combo->currentIndex(), edit.value) << edit.id;
            } else if (auto* box = qobject_cast<QCheckBox*>(page.Control(edit.id))) {
                EXPECT_EQ(box->isChecked(), edit.stored != 0) << edit.id;
            }
        }
    }
};

// AddConnection writes a session with the default record. The runner stands in for the modal run:
// the first run edits every control, sets leading code "Z" and presses OK; the second run checks
// what is shown and cancels. The returned result decides what the manager does next.
TEST_F(SheetRoundTripTest, EveryFieldOfEveryPageThroughTheSessionFile) {
    const std::string path = AddConnection("qz00000001", "one", DefaultRecord());
    CTessaroDlg dialog;
    std::vector<ControlEdit> edits(std::begin(kEveryControl), std::end(kEveryControl));
    int runs = 0;
    dialog.SetDialogRunner([&](QDialog& shown) {
        auto& sheet = dynamic_cast<CDlgxssz&>(shown);
        EXPECT_EQ(sheet.windowTitle(), FromGbk("  您正在设置“one”的参数"));
        EXPECT_TRUE(sheet.SetActivePage(0));
        if (runs++ == 0) {
            Edit(sheet, edits);
            sheet.Tabs()->setCurrentIndex(0);
            sheet.Page(0)->findChild<QLineEdit*>("1042")->setText("Z");
            sheet.OnOK();
        } else {
            ExpectShown(sheet, edits);
            EXPECT_EQ(sheet.Page(0)->findChild<QLineEdit*>("1042")->text(), "Z");
            sheet.reject();
        }
        return sheet.result();
    });
    // The parameter command acts on the selected connection, so one must be selected first.
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    dialog.OnParameterSettings();

    Tessaro::CSessionSetting saved;
    saved.SetPath(path);
    ASSERT_TRUE(saved.Load(Tessaro::SectionMask::Parameters));
    SessionParams expected = DefaultRecord();
    // Writes one byte per edit into a default record, so every byte the table does not name must
    // still hold its default value in the saved file.
    auto* bytes = reinterpret_cast<std::uint8_t*>(&expected);
    for (const ControlEdit& edit : edits) bytes[edit.offset] = static_cast<std::uint8_t>(edit.stored);
    expected.ChineseLeadingCode = 'Z';
    // Compares byte by byte so that a failure names the offset of each wrong byte.
    for (std::size_t i = 0; i < sizeof expected; ++i) {
        EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&saved.Params())[i], bytes[i]) << "byte " << i;
    }
    // The file is captured after the OK run, so the comparison below isolates the effect of the
    // cancelled run.
    const std::string file = ReadFile(path);
    dialog.OnParameterSettings();  // shows them again, then cancelled
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ReadFile(path), file) << "Cancel leaves the file byte for byte";
}

}  // namespace
}  // namespace kelvara::manager
