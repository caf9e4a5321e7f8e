#include "manager/TessaroApp.h"

#include "manager/SingleInstance.h"
#include "manager/TessaroDlg.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/StaleSaveCopies.h"

namespace kelvara::manager {
namespace {

// How long a second manager waits for the first to answer.
constexpr int kShowRequestTimeoutMs = 3000;

}  // namespace

bool CTessaroApp::InitInstance() {
    SingleInstance instance;
    if (!instance.Claim()) {
        SingleInstance::AskRunningManagerToShow(kShowRequestTimeoutMs);
        return false;
    }
    LoadGlobalConfig();  // the defaults stand when it cannot be read
    CTessaroDlg dialog;  // reads the session list
    Tessaro::RemoveStaleSaveCopiesOfManager(dialog.Connections().First());
    instance.SetWindow(&dialog);
    dialog.exec();
    return false;
}

}  // namespace kelvara::manager
