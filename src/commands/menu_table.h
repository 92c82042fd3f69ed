#pragma once

// The context menu's labels, lists and style.
namespace commands::menu_table {

// Every top-level label is one symbol, two spaces and the Korean text; the symbols are
// written as code points since several of them have look-alikes.
inline constexpr const char* quick_start = "\u23F1  빠른 시작";
inline constexpr const char* custom_input = "\u270F\uFE0F  직접 입력...";
inline constexpr const char* pause = "\u23F8  일시정지";
inline constexpr const char* resume = "\u25B6  계속";
inline constexpr const char* reset = "\u27F2  리셋";
inline constexpr const char* font = "\U0001F524  폰트 변경";
inline constexpr const char* outline = "\u2B55  외곽선 두께";
inline constexpr const char* color = "\U0001F3A8  글자 색상";
inline constexpr const char* opacity = "\U0001F441  투명도";
inline constexpr const char* hide_to_tray = "\u2B07  트레이로 숨기기";
inline constexpr const char* quit = "\u274C  완전 종료";

// Submenu entries are two spaces and their text.
inline constexpr const char* entry_indent = "  ";

struct OutlineOption {
    const char* text;
    int width;
};
inline constexpr OutlineOption outline_options[] = {
    {"없음", 0}, {"얇게", 1}, {"보통", 2}, {"굵게", 3}, {"매우 굵게", 4},
};

struct ColorOption {
    const char* text;
    const char* color;
};
inline constexpr ColorOption colors[] = {
    {"\u26AA 흰색", "#ffffff"},     {"\U0001F518 옅은 회색", "#c8c8c8"},
    {"\U0001FA76 회색", "#999999"}, {"\U0001F7E2 초록", "#00ff88"},
    {"\U0001F535 파랑", "#66b3ff"}, {"\U0001F7E1 노랑", "#ffdd57"},
    {"\U0001F7E0 주황", "#ff9f43"}, {"\U0001F534 빨강", "#ff6b6b"},
    {"\U0001F7E3 보라", "#c084fc"}, {"\U0001FA77 핑크", "#f472b6"},
};

inline constexpr int opacities[] = {100, 90, 80, 70, 60, 50, 40, 30};

// The Korean face, by its Korean and its English name (Qt tries a family's substitutes only
// after every family of the list, and an English Windows knows only the English name), then the
// colour emoji face, so that every symbol that the Korean face lacks and the emoji face has is
// drawn in colour (on Windows, through DirectWrite, which draws Segoe UI Emoji's colour layers);
// the system's fallback fonts serve only what neither has.
inline constexpr const char* font_families[] = {"맑은 고딕", "Malgun Gothic", "Segoe UI Emoji"};
inline constexpr int font_points = 11;
inline constexpr const char* sheet =
    "QMenu { background-color: #2a2a2a; color: white; }"
    "QMenu::item { background-color: transparent; color: white; }"
    "QMenu::item:selected { background-color: #555; color: white; }";
// The top menu alone is flat, without a border.
inline constexpr const char* top_sheet = "QMenu { border: 0px; }";

}  // namespace commands::menu_table
