#pragma once

#include "common/platform.h"

#include <QFont>

// The five named fonts of the window. Every one follows the one text size.
struct AppFonts {
  QFont body;      // Latin family
  QFont pos;       // Latin family, italic
  QFont japanese;  // Japanese family
  QFont head;      // Japanese family, 4 points larger, bold
  QFont search;    // Japanese family, the search field alone

  static AppFonts make(const platform::FontFamilies& families, int size);
  void set_size(int size);
};
