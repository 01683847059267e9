#pragma once

#include "app/fonts.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <string>

// The named styles of the result view: one per part tag, one per row kind
// with its own paragraph layout. Distances are pixels.
class TextStyles {
 public:
  // Every styled fragment carries its tag, so a size change can restyle it.
  static constexpr int TAG_PROPERTY = QTextFormat::UserProperty + 1;

  struct LineSpace {
    int above = 0;
    int below = 0;
  };

  explicit TextStyles(const AppFonts& fonts) : _fonts(fonts) {}

  // Unknown tags get the body font and the default colour.
  QTextCharFormat part(const std::string& tag) const;
  // Space that a tag puts around the line it starts.
  static LineSpace tag_space(const std::string& tag);

  // Margins of a row kind; kinds without a style (head, gap) give none.
  static QTextBlockFormat row(const std::string& kind);
  static LineSpace row_space(const std::string& kind);

  const AppFonts& fonts() const { return _fonts; }

 private:
  AppFonts _fonts;
};
