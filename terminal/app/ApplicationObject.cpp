/*
 * Holds one lazily made application object, published through an atomic pointer.
 */
#include "terminal/app/ApplicationObject.h"

#include <stdexcept>

namespace Tessaro {
namespace {
std::atomic<CApplicationObject*> g_instance{nullptr};
}

void CApplicationObject::CreateInstance() {
    if (g_instance.load()) return;
    auto* made = new (std::nothrow) CApplicationObject();
    if (!made) throw std::runtime_error("Could not create the instance of the singleton");
    CApplicationObject* expected = nullptr;
    // Two threads may both create an object; the loser of the exchange deletes its own.
    if (!g_instance.compare_exchange_strong(expected, made)) delete made;
}

CApplicationObject& CApplicationObject::Instance() {
    CreateInstance();
    return *g_instance.load();
}

bool CApplicationObject::IsPaperEndDialogVisible() const {
    IPrinterSide* side = printerSide_.load();
    // False while no printer side is set.
    return side && side->PaperEndPromptVisible();
}

}  // namespace Tessaro
