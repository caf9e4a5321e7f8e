/*
 * Builds the parameter settings sheet by adding six pages in tab order, each bound to the same
 * edited record; two of them are also handed the sheet services.
 */
#include "manager/Dlgxssz.h"

#include "manager/FuncKeyPage.h"
#include "manager/ParameterPages.h"

namespace kelvara::manager {

CDlgxssz::CDlgxssz(QWidget* parent, SessionParams& record, SheetServices services)
    : CCommPSheet("参数设置", parent) {
    AddPage(new CDlgPageFZSZ(record));
    AddPage(new CDlgPagePMSZ(record, services));
    AddPage(new CDlgPageCKSZ(record));
    AddPage(new CDlgPageWSGL(record));
    AddPage(new CDlgPageJPSZ(record));
    AddPage(new Tessaro::CDlgPageXLGNJ(record, services));
}

}  // namespace kelvara::manager
