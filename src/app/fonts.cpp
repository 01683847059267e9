#include "app/fonts.h"

#include <QString>

namespace {

constexpr int HEADWORD_EXTRA = 4;

QFont family_font(const std::string& family) {
  QFont font(QString::fromStdString(family));
  // Keep our family first, but let the platform fill in missing characters.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// Latin and Cyrillic read the same without shaping, which adds only kerning and ligatures
// to them and is much of the time of laying out a view of thousands of rows. Japanese keeps
// it: ideographic variation sequences need it.
QFont latin_font(const std::string& family) {
  QFont font = family_font(family);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

}  // namespace

AppFonts AppFonts::make(const platform::FontFamilies& families, int size) {
  AppFonts fonts;
  fonts.body = latin_font(families.latin);
  fonts.pos = latin_font(families.latin);
  fonts.pos.setItalic(true);
  fonts.japanese = family_font(families.japanese);
  fonts.head = family_font(families.japanese);
  fonts.head.setBold(true);
  fonts.search = family_font(families.japanese);
  fonts.set_size(size);
  return fonts;
}

void AppFonts::set_size(int size) {
  // QFont refuses sizes below 1; the size controls keep the size far above that.
  const int points = size > 0 ? size : 1;
  body.setPointSize(points);
  pos.setPointSize(points);
  japanese.setPointSize(points);
  search.setPointSize(points);
  head.setPointSize(points + HEADWORD_EXTRA);
}
