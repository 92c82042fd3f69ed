#include "app/fonts.h"

#include <QFont>

namespace app {

const std::vector<FontStandIn>& font_stand_ins() {
    // Debian packages: fonts-inter, fonts-bebas-neue, fonts-inconsolata, fonts-open-sans,
    // fonts-dejavu-core, fonts-dejavu-extra, fonts-league-spartan, fonts-opendin, fonts-nanum.
    static const std::vector<FontStandIn> table = {
        {"Arial Black", {"Inter Black", "Inter"}},
        {"Impact", {"Bebas Neue"}},
        {"Consolas", {"Inconsolata", "DejaVu Sans Mono"}},
        {"Segoe UI Black", {"Open Sans Extrabold", "Open Sans"}},
        {"Verdana", {"DejaVu Sans"}},
        {"Tahoma", {"DejaVu Sans Condensed"}},
        {"Franklin Gothic Heavy", {"League Spartan Black", "League Spartan"}},
        {"Bahnschrift", {"OSP-DIN"}},
        {"맑은 고딕", {"NanumGothic", "NanumBarunGothic"}},
    };
    return table;
}

void install_font_stand_ins() {
    for (const auto& entry : font_stand_ins())
        QFont::insertSubstitutions(entry.family, entry.stand_ins);
}

}  // namespace app
