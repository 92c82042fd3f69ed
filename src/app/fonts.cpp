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

void install_font_stand_ins() {
    if (platform::has_windows_fonts()) {
        // Windows knows its Korean family by this name only where the system speaks Korean;
        // elsewhere by its English one.
        QFont::insertSubstitution(QString::fromUtf8("맑은 고딕"), "Malgun Gothic");
        return;
    }
    for (const auto& entry : font_stand_ins())
        QFont::insertSubstitutions(entry.family, entry.stand_ins);
}

}  // namespace app
