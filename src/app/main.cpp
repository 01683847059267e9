#include "app/main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Names the desktop entry that an install puts in place.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmori_uk"));
  // Built in: a theme's copy may be an SVG that no icon engine here can draw.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmori_uk.png")));
  MainWindow window;
  window.show();
  return app.exec();
}
