/*
 * Lets the base style answer first, then raises indicator sizes and label spacings to a share of
 * the font's height, so no result falls below the base value.
 */
#include "app/scaled_indicators.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

// Built from the style's name, so the proxy gets a base of its own and does not take over the
// application's style object.
ScaledIndicators::ScaledIndicators() : QProxyStyle(QApplication::style()->name()) {}

int ScaledIndicators::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  const int base = QProxyStyle::pixelMetric(metric, option, widget);
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: {
      const QFontMetrics metrics = widget ? widget->fontMetrics() : option ? option->fontMetrics : QFontMetrics(QApplication::font());
      // A height of 30 gives 24; at 15 the share is 12, so a base of 13 stays.
      return std::max(base, metrics.height() * 4 / 5);
    }
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing: {
      const QFontMetrics metrics = widget ? widget->fontMetrics() : option ? option->fontMetrics : QFontMetrics(QApplication::font());
      return std::max(base, metrics.height() / 4);
    }
    default:
      return base;
  }
}
