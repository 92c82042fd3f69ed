#pragma once

// The custom time dialog's texts, sizes and colours.
namespace commands::dialog_style {

inline constexpr const char* title = "시간 입력";
inline constexpr int width = 300;
inline constexpr int height = 120;
inline constexpr const char* initial_text = "0";
inline constexpr const char* start_text = "▶";
inline constexpr const char* unit_family = "맑은 고딕";
inline constexpr int unit_points = 10;
inline constexpr const char* field_family = "Consolas";
inline constexpr int field_points = 20;
inline constexpr int field_chars = 3;
inline constexpr int button_points = 14;
inline constexpr int button_chars = 3;

// Background "#1e1e2e"; unit labels "#aaa"; fields "#00ff88" on "#2a2a3e", the text cursor in
// the text's colour; colons "#555"; the start button white on "#10b981".
inline constexpr const char* sheet =
    "QWidget#custom_input, QWidget#box, QWidget#cell { background: #1e1e2e; }"
    "QLabel#unit { color: #aaa; background: #1e1e2e; }"
    "QLabel#colon { color: #555; background: #1e1e2e; }"
    "QLineEdit { color: #00ff88; background: #2a2a3e; border: none;"
    " selection-background-color: #00ff88; selection-color: #2a2a3e; }"
    "QPushButton#start { color: white; background: #10b981; border: none; padding: 2px; }";

}  // namespace commands::dialog_style
