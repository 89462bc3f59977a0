#include "update/flash_images.h"

#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"

#include <QLineEdit>

namespace {

struct ImageStep {
    QString progress;      // replaces the results box text before the call
    const char *file;      // bare name, opened in the working directory
    int32_t area;          // flash_file's area: -1 boot block, 100 program space 0, 101 program space 1
    QString failure;       // the error line: failure, the status, then failureEnd
    QString failureEnd;
};

QList<ImageStep> imageSteps()
{
    return {
        {QStringLiteral("Programming Boot Sector"), "M6250ABoot.bin", -1, QStringLiteral("Boot Block Program Error"),
         QStringLiteral(" File missing or not found")},
        {QStringLiteral("Programming Factory Code Sector with revision ") + product::firmwareRevision,
         "M6240BRelr10.bin", 100, QStringLiteral("Program space 0 Program Error"),
         QStringLiteral(".  M6240BRelr10.bin file missing or not found")},
        {QStringLiteral("Clearing User Program Sector."), "M6295Blank.bin", 101,
         QStringLiteral("Program space 1 Program Error"), QString()},
    };
}

} // namespace

void FlashImages::PrgmFlash()
{
    for (const ImageStep &step : imageSteps()) {
        w.setResults(step.progress);
        w.Er = statusWord(w.lanrpc.flash_file(step.area, step.file));
        if (w.Er != 0) {
            w.showError(step.failure + numberText(w.Er) + step.failureEnd);
            return;
        }
    }
    w.appendResults(QStringLiteral("UUT firmware sucessfully updated."));
    w.Delay(1);
    w.UpdateState = 2;
}
