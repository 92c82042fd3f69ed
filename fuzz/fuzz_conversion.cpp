// Any text in a field: the rule never crashes, and what it reads as a number is that number.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "commands/conversion.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = commands::to_whole_number(text);
    const auto field = commands::field_value(text);
    check(text.isEmpty() ? field == 0 : field == value);
    if (!value) return 0;
    // A number reads back as itself, written plainly or with white space and underscores.
    const QString plain = QString::number(*value);
    check(commands::to_whole_number(plain) == value);
    check(commands::to_whole_number(QChar(0x3000) + plain + QChar(0xa0)) == value);
    check(commands::to_whole_number(text + u' ') == value);
    // Nothing can follow a number but white space.
    check(!commands::to_whole_number(text + u'x'));
    check(!commands::to_whole_number(text + u'.'));
    check(!commands::to_whole_number(QChar(u'_') + text));
    return 0;
}
