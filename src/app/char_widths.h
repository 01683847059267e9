#pragma once

class QComboBox;
class QFont;
class QLineEdit;
class QPushButton;

// Widths given in characters: n times the width of "0" in the font, plus the
// frame and margins that the style puts around the text.
int line_edit_width(const QLineEdit* edit, const QFont& font, int chars);
int combo_box_width(const QComboBox* combo, const QFont& font, int chars);
int push_button_width(const QPushButton* button, const QFont& font, int chars);
