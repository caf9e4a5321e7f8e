// The parameter settings sheet "参数设置" over the edited record: the five
// parameter pages and the function-key page.
#pragma once

#include "manager/CommPPage.h"
#include "manager/SheetServices.h"

namespace kelvara::manager {

class CDlgxssz : public CCommPSheet {
public:
    CDlgxssz(QWidget* parent, SessionParams& record, SheetServices services = DesktopSheetServices());
};

}  // namespace kelvara::manager
