/*
 * Looks up a tag or row-kind name in two constant tables and turns the match into Qt formats and
 * spacing. Characters get their font and colour from part(), paragraphs their margins from row().
 * The vertical distances come back separately, through tag_space() and row_space(), and are not
 * set in the block format. Only part() depends on the object, through its fonts.
 */
#include "app/text_styles.h"

#include <QColor>

namespace {

enum class FontRole { Body, Pos, Japanese, Head };

struct TagStyle {
  const char* tag;
  FontRole font;
  const char* colour;  // nullptr: the view's own text colour
  int above;
  int below;
};

const TagStyle TAG_STYLES[] = {
    {"head", FontRole::Head, "#1f4e8c", 14, 2},
    {"jp", FontRole::Japanese, nullptr, 0, 0},
    {"punct", FontRole::Japanese, "#777777", 0, 0},  // a split text's punctuation, no link
    {"uk", FontRole::Body, "#0b6b3a", 0, 0},
    {"pos", FontRole::Pos, "#666666", 0, 0},
    {"note", FontRole::Body, "#777777", 0, 0},
    {"en", FontRole::Body, "#999999", 0, 0},
};

struct RowStyle {
  const char* kind;
  // Measured from the same left edge as wrapped_line_margin, not relative to it.
  int first_line_margin;
  int wrapped_line_margin;
  int above;
  int below;
};

const RowStyle ROW_STYLES[] = {
    {"sense", 24, 48, 3, 0},
    {"sub", 24, 24, 0, 0},
    {"found", 24, 24, 2, 0},
    {"split", 0, 0, 0, 4},
    {"ex_jp", 48, 48, 4, 0},
    {"ex_uk", 48, 48, 0, 4},
    {"kanji_info", 24, 48, 2, 0},
};

// Null for an unknown tag, which callers must check; otherwise a pointer into the constant table,
// not to be freed.
const TagStyle* find_tag(const std::string& tag) {
  for (const auto& style : TAG_STYLES) {
    if (tag == style.tag) return &style;
  }
  return nullptr;
}

const RowStyle* find_row(const std::string& kind) {
  for (const auto& style : ROW_STYLES) {
    if (kind == style.kind) return &style;
  }
  return nullptr;
}

}  // namespace

QTextCharFormat TextStyles::part(const std::string& tag) const {
  const TagStyle* style = find_tag(tag);
  QTextCharFormat format;
  const FontRole role = style ? style->font : FontRole::Body;
  switch (role) {
    case FontRole::Body:
      // FontPropertiesAll copies even the properties the font never set explicitly, so none is
      // left to the document's default font.
      format.setFont(_fonts.body, QTextCharFormat::FontPropertiesAll);
      break;
    case FontRole::Pos:
      format.setFont(_fonts.pos, QTextCharFormat::FontPropertiesAll);
      break;
    case FontRole::Japanese:
      format.setFont(_fonts.japanese, QTextCharFormat::FontPropertiesAll);
      break;
    case FontRole::Head:
      format.setFont(_fonts.head, QTextCharFormat::FontPropertiesAll);
      break;
  }
  if (style && style->colour) format.setForeground(QColor(style->colour));
  // Stored for unknown tags too, exactly as passed in.
  format.setProperty(TAG_PROPERTY, QString::fromStdString(tag));
  return format;
}

TextStyles::LineSpace TextStyles::tag_space(const std::string& tag) {
  const TagStyle* style = find_tag(tag);
  return style ? LineSpace{style->above, style->below} : LineSpace{};
}

QTextBlockFormat TextStyles::row(const std::string& kind) {
  QTextBlockFormat format;
  if (const RowStyle* style = find_row(kind)) {
    // Wrapped lines hang at the left margin; the indent moves the first line.
    format.setLeftMargin(style->wrapped_line_margin);
    // For "sense" this is 24 - 48 = -24: the first line starts at 24, wrapped lines at 48.
    format.setTextIndent(style->first_line_margin - style->wrapped_line_margin);
  }
  return format;
}

TextStyles::LineSpace TextStyles::row_space(const std::string& kind) {
  const RowStyle* style = find_row(kind);
  return style ? LineSpace{style->above, style->below} : LineSpace{};
}
