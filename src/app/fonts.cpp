#include "app/fonts.h"

#include <QFont>

#include "platform/fonts.h"

namespace app {

const std::vector<FontStandIn>& font_stand_ins() {
    // Debian packages: fonts-roboto-unhinted, fonts-open-sans, fonts-inconsolata,
    // fonts-dejavu-core, fonts-dejavu-extra, fonts-lato, fonts-nanum, fonts-noto-color-emoji;
    // the Korean face also from fonts-noto-cjk or fonts-unfonts-core, which the package takes
    // in place of fonts-nanum.
    // Each digit family's stand-in draws every digit at one width, as the family itself does,
    // so that the time keeps its width from one second to the next.
    static const std::vector<FontStandIn> table = {
        {"Arial Black", {"Roboto Black"}},
        {"Impact", {"Open Sans Condensed"}},
        {"Consolas", {"Inconsolata", "DejaVu Sans Mono"}},
        {"Segoe UI Black", {"Open Sans"}},
        {"Verdana", {"DejaVu Sans"}},
        {"Tahoma", {"DejaVu Sans Condensed"}},
        {"Franklin Gothic Heavy", {"Lato Black"}},
        {"Bahnschrift", {"Roboto Condensed"}},
        {"맑은 고딕", {"NanumGothic", "NanumBarunGothic", "Noto Sans CJK KR", "UnDotum"}},
        {"Segoe UI Emoji", {"Noto Color Emoji"}},
    };
    return table;
}

const std::vector<FontStandIn>& windows_stand_ins() {
    static const std::vector<FontStandIn> table = {
        // Franklin Gothic Heavy comes with Office; every Windows 10 and 11 has the family's
        // Medium, which Windows draws bold.
        {"Franklin Gothic Heavy", {"Franklin Gothic Medium"}},
        // Windows knows its Korean family by this name only where the system speaks Korean;
        // elsewhere by its English one.
        {"맑은 고딕", {"Malgun Gothic"}},
    };
    return table;
}

void install_font_stand_ins() {
    const auto& table = platform::has_windows_fonts() ? windows_stand_ins() : font_stand_ins();
    for (const auto& entry : table) QFont::insertSubstitutions(entry.family, entry.stand_ins);
}

}  // namespace app
