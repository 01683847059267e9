#pragma once

#include <QProxyStyle>

// The style of check boxes and radio buttons whose box grows with their text: the
// platform's fixed size at small text, about four fifths of the text's height above it.
class ScaledIndicators : public QProxyStyle {
 public:
  ScaledIndicators();
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};
