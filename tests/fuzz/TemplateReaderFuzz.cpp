// Feeds arbitrary bytes to the template reader and the text conversions:
// they may only fail with dravel::Error. Whatever reads is written again,
// and that text must read without a failure.
#include "model/ExportTemplate.h"
#include "model/TemplateFile.h"
#include "model/ValueText.h"

#include "db/Error.h"

#include <cstdint>
#include <string_view>

namespace {

template <class Conversion> void tryConversion(Conversion conversion)
{
    try {
        conversion();
    } catch (const dravel::Error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char *>(data), size);

    dravel::TExportTemplate tpl;
    bool read = false;
    try {
        dravel::readTemplateText(tpl, bytes);
        read = true;
    } catch (const dravel::Error &) {
    }
    if (read) {
        std::string text = dravel::templateFileText(tpl, tpl.ModificationDate);
        dravel::TExportTemplate again;
        dravel::readTemplateText(again, text); // must not throw
        for (const auto &master : again.MasterTables)
            (void)master->BuildWhere();
    }

    dravel::Value value = dravel::Value::text(std::string(bytes.substr(0, 256)));
    tryConversion([&] { (void)dravel::valueToInteger(value); });
    tryConversion([&] { (void)dravel::valueToDouble(value); });
    tryConversion([&] { (void)dravel::valueToBoolean(value); });
    tryConversion([&] {
        (void)dravel::valueToText(dravel::Value::dateTime(dravel::valueToDateTime(value)));
    });
    tryConversion(
        [&] { (void)dravel::valueToText(dravel::Value::real(dravel::valueToDouble(value))); });
    return 0;
}
