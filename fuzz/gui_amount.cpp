// Amounts typed into the GUI's amount fields and read from payment URIs.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/corvynunits.h>

#include <QString>

using namespace yelt_fuzz;

// Tries the same text as an amount in each unit number from -1 to 3 and skips those that
// parseAmount refuses. An accepted amount must come from a valid unit and survive formatting and
// parsing again.
int FuzzGuiAmount(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (int unit = -1; unit <= 3; ++unit) {
        CAmount amount = 0;
        if (!CorvynUnits::parseAmount(unit, text, &amount)) continue;
        FUZZ_CHECK(CorvynUnits::isValidUnit(unit));
        // Digit separators of every grouping style must be readable by the parser without changing
        // the value.
        for (auto grouping : {CorvynUnits::GroupNever, CorvynUnits::GroupStandard, CorvynUnits::GroupAlways}) {
            CAmount back = 0;
            FUZZ_CHECK(CorvynUnits::parseAmount(unit, CorvynUnits::formatAmount(unit, amount, false, grouping), &back));
            FUZZ_CHECK(back == amount);
        }
        FUZZ_CHECK(!CorvynUnits::formatAmountHtml(unit, amount, true).isEmpty());
    }
    return 0;
}
